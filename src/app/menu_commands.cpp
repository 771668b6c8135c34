#include <exception>
#include <string>

#include "app/commands.hpp"
#include "shell/context_menu.hpp"

namespace orvessa::app {
namespace {

// Consoles started by installers may not show Turkish letters.
void console_text(const std::string& text) {
  console_line(shell::without_turkish_letters(text));
}

}  // namespace

void install_context_menu(feedback& ui, bool show_gui) {
  try {
    shell::install_menu();
    if (show_gui)
      show_information(ui, "Kurulum Başarılı",
                       "Orvessa menüsü PDF dosyaları için başarıyla eklendi!\n"
                       "Artık bir PDF dosyasına sağ tıklayabilirsiniz.");
    else
      console_text("Kurulum Basarili: Registry kayitlari olusturuldu.");
  } catch (const std::exception& error) {
    // What was written before the failure stays; a second install overwrites it.
    if (show_gui) {
      console_text(error.what());
      show_error(ui, "Hata", std::string("Kurulum sırasında hata oluştu: ") + error.what());
    } else {
      console_text(std::string("Hata: Kurulum sirasinda hata olustu: ") + error.what());
      note_failure(ui);
    }
  }
}

void uninstall_context_menu(feedback& ui, bool show_gui) {
  try {
    shell::uninstall_menu();
    if (show_gui)
      show_information(ui, "Kaldırıldı", "Orvessa sağ tık menüsü başarıyla silindi.");
    else
      console_text("Kaldirildi: Registry kayitlari silindi.");
  } catch (const std::exception& error) {
    // A menu that could not be removed is reported, never announced as removed.
    if (show_gui) {
      console_text(error.what());
      show_error(ui, "Hata", std::string("Kaldırma sırasında hata oluştu: ") + error.what());
    } else {
      console_text(std::string("Hata: Kaldirma sirasinda hata olustu: ") + error.what());
      note_failure(ui);
    }
  }
}

}  // namespace orvessa::app
