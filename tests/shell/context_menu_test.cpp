// Installing and removing the menu as the commands do it: what they report in both modes, and the
// registry layout that Windows gets.
#include "shell/context_menu.hpp"

#include "app/commands.hpp"

#include <gtest/gtest.h>

#include "shell/registry_menu.hpp"
#include "shell/test_support.hpp"

namespace orvessa::shell {
namespace {

namespace fs = std::filesystem;
using testing::isolated_home;
using testing::write_file;

const fs::path kde_file = "kio/servicemenus/orvessa.desktop";

bool is_ascii(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string console_output_of(void (*action)(app::feedback&, bool), app::feedback& ui) {
  ::testing::internal::CaptureStdout();
  action(ui, false);
  return ::testing::internal::GetCapturedStdout();
}

TEST(ContextMenu, ConsoleReportsSuccessWithoutTurkishLetters) {
  isolated_home home;
  app::feedback ui;
  EXPECT_EQ(console_output_of(app::uninstall_context_menu, ui), "Kaldirildi: Registry kayitlari silindi.\n")
      << "removing a menu that was never installed still succeeds";
  EXPECT_EQ(console_output_of(app::install_context_menu, ui),
            "Kurulum Basarili: Registry kayitlari olusturuldu.\n");
  EXPECT_TRUE(fs::exists(home.data_home / kde_file));
  EXPECT_EQ(console_output_of(app::uninstall_context_menu, ui), "Kaldirildi: Registry kayitlari silindi.\n");
  EXPECT_FALSE(fs::exists(home.data_home / kde_file));
  EXPECT_FALSE(ui.failure_reported);
}

TEST(ContextMenu, ConsoleReportsFailuresWithoutTurkishLettersAndMarksThem) {
  isolated_home home;
  {
    // The data folder cannot be created below a file.
    write_file(home.folder.path / "blocker", "");
    testing::scoped_environment xdg("XDG_DATA_HOME", (home.folder.path / "blocker" / "data").string());
    app::feedback ui;
    const std::string output = console_output_of(app::install_context_menu, ui);
    EXPECT_EQ(output.rfind("Hata: Kurulum sirasinda hata olustu: Klasor olusturulamadi: ", 0), 0u) << output;
    EXPECT_TRUE(is_ascii(output)) << output;
    EXPECT_TRUE(ui.failure_reported);
  }
  {
    // A folder where the menu file should be cannot be removed as a file.
    write_file(home.data_home / kde_file / "something", "");
    app::feedback ui;
    const std::string output = console_output_of(app::uninstall_context_menu, ui);
    EXPECT_EQ(output.rfind("Hata: Kaldirma sirasinda hata olustu: ", 0), 0u) << output;
    EXPECT_TRUE(is_ascii(output)) << output;
    EXPECT_TRUE(ui.failure_reported);
  }
}

TEST(ContextMenu, TurkishLettersBecomePlainLatin) {
  EXPECT_EQ(without_turkish_letters("çÇğĞıİöÖşŞüÜ âÂîÎûÛ"), "cCgGiIoOsSuU aAiIuU");
  EXPECT_EQ(without_turkish_letters("Kaldırma sırasında hata oluştu: /ev/ş €"),
            "Kaldirma sirasinda hata olustu: /ev/s €");
}

TEST(ContextMenu, WindowsReportingShowsMessageBoxes) {
  testing::application();
  isolated_home home;
  app::feedback ui;
  ui.mode = app::feedback_mode::windows;
  std::vector<std::pair<std::string, std::string>> boxes;
  testing::modal_watcher watcher([&](QWidget& window) {
    boxes.push_back(testing::box_texts(window));
    window.close();
  });
  app::install_context_menu(ui);
  app::uninstall_context_menu(ui);
  using box = std::pair<std::string, std::string>;
  EXPECT_EQ(boxes, (std::vector<box>{
                       {"Kurulum Başarılı",
                        "Orvessa menüsü PDF dosyaları için başarıyla eklendi!\n"
                        "Artık bir PDF dosyasına sağ tıklayabilirsiniz."},
                       {"Kaldırıldı", "Orvessa sağ tık menüsü başarıyla silindi."},
                   }));

  boxes.clear();
  write_file(home.folder.path / "blocker", "");
  testing::scoped_environment xdg("XDG_DATA_HOME", (home.folder.path / "blocker" / "data").string());
  ::testing::internal::CaptureStdout();
  app::install_context_menu(ui);
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Hata");
  EXPECT_EQ(boxes[0].second.rfind("Kurulum sırasında hata oluştu: Klasör oluşturulamadı: ", 0), 0u)
      << boxes[0].second;
  EXPECT_EQ(console.rfind("Klasor olusturulamadi: ", 0), 0u)
      << "the failure also goes to the console: " << console;
  EXPECT_TRUE(ui.failure_reported);
}

TEST(RegistryMenu, LayoutForExplorer) {
  const std::string program = "C:\\Program Files\\Orvessa Ağ\\orvessa.exe";
  const std::string base = "Software\\Classes\\SystemFileAssociations\\.pdf\\shell\\Orvessa";
  const std::string quoted = "\"" + program + "\" ";
  const std::vector<registry_value> expected = {
      {base, "MUIVerb", "Orvessa"},
      {base, "SubCommands", ""},
      {base, "Icon", program},
      {base + "\\shell\\cmd1", "", "AI için hazırla"},
      {base + "\\shell\\cmd1", "Icon", program},
      {base + "\\shell\\cmd1\\command", "", quoted + "mask \"%1\""},
      {base + "\\shell\\cmd2", "", "Kimlikleri geri yükle"},
      {base + "\\shell\\cmd2", "Icon", program},
      {base + "\\shell\\cmd2\\command", "", quoted + "unmask \"%1\""},
      {base + "\\shell\\cmd3", "", "Gizlilik raporu al"},
      {base + "\\shell\\cmd3", "Icon", program},
      {base + "\\shell\\cmd3\\command", "", quoted + "report \"%1\""},
      {base + "\\shell\\cmd4", "", "Programı kaldır"},
      {base + "\\shell\\cmd4", "Icon", program},
      {base + "\\shell\\cmd4\\command", "", quoted + "uninstall \"%1\""},
  };
  const std::vector<registry_value> values = context_menu_registry_values(program);
  ASSERT_EQ(values.size(), expected.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].key, expected[i].key) << i;
    EXPECT_EQ(values[i].name, expected[i].name) << i;
    EXPECT_EQ(values[i].data, expected[i].data) << i;
  }
}

}  // namespace
}  // namespace orvessa::shell
