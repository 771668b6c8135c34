// The setup window, shown offscreen: what it says, the buttons that fit the menu's state, what each
// way of leaving it does, and PDFs chosen or dropped on it going to the mask command.
#include "app/setup_dialog.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include "app_test_support.hpp"
#include "shell/test_support.hpp"

namespace orvessa::app {
namespace {

namespace fs = std::filesystem;
using shell::testing::isolated_home;

const fs::path kde_file = "kio/servicemenus/orvessa.desktop";
using box = std::pair<std::string, std::string>;

QPushButton* button(QWidget& dialog, const char* label) {
  for (QPushButton* candidate : dialog.findChildren<QPushButton*>())
    if (candidate->text() == QString::fromUtf8(label)) return candidate;
  ADD_FAILURE() << "no button " << label;
  return nullptr;
}

QString all_text(QWidget& dialog) {
  QString joined;
  for (QLabel* label : dialog.findChildren<QLabel*>()) joined += label->text() + "\n";
  return joined;
}

struct dialog_run {
  std::vector<box> boxes;
  std::vector<std::vector<std::string>> masked;
};

// Runs the dialog; `leave` is called with the dialog once it shows, later modal windows (message
// boxes) are recorded and closed.
dialog_run run_dialog(feedback& ui, const std::function<void(QDialog&)>& leave) {
  dialog_run run;
  bool dialog_seen = false;
  shell::testing::modal_watcher watcher([&](QWidget& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window);
        dialog != nullptr && !dialog_seen && window.windowTitle() == "Orvessa Kurulumu") {
      dialog_seen = true;
      leave(*dialog);
      return;
    }
    run.boxes.push_back(shell::testing::box_texts(window));
    window.close();
  });
  show_setup_dialog(ui,
                    [&](feedback&, const std::vector<std::string>& paths) { run.masked.push_back(paths); });
  EXPECT_TRUE(dialog_seen);
  return run;
}

feedback windows_feedback() {
  testing::qt_application();
  feedback ui;
  ui.mode = feedback_mode::windows;
  return ui;
}

TEST(SetupDialog, SaysWhatOrvessaDoesTheMenuStateAndTheModel) {
  for (const bool installed : {false, true}) {
    isolated_home home;
    if (installed) shell::testing::write_file(home.data_home / kde_file, "installed");
    feedback ui = windows_feedback();
    run_dialog(ui, [&](QDialog& dialog) {
      const QString text = all_text(dialog);
      EXPECT_TRUE(text.contains("kişisel verileri bu bilgisayarda bulur")) << text.toStdString();
      EXPECT_TRUE(text.contains("Lütfen yapmak istediğiniz işlemi seçin:"));
      EXPECT_EQ(dialog.findChild<QLabel*>("menu_status")->text().toStdString(),
                installed ? "Sağ tık menüsü: kurulu." : "Sağ tık menüsü: kurulu değil.");
      EXPECT_EQ(dialog.findChild<QLabel*>("model")->text().toStdString(), model_line());
      EXPECT_EQ(model_line().rfind("Çalışacak model: ", 0), 0u);
      EXPECT_EQ(button(dialog, "Sağ Tık Menüsüne Ekle (Kur)")->isEnabled(), !installed);
      EXPECT_EQ(button(dialog, "Sağ Tık Menüsünden Kaldır")->isEnabled(), installed);
      EXPECT_NE(button(dialog, "PDF Seç…"), nullptr);
      button(dialog, "Kapat")->click();
    });
  }
}

TEST(SetupDialog, InstallButtonClosesTheDialogThenInstallsWithMessageBox) {
  isolated_home home;
  feedback ui = windows_feedback();
  const dialog_run run =
      run_dialog(ui, [](QDialog& dialog) { button(dialog, "Sağ Tık Menüsüne Ekle (Kur)")->click(); });
  EXPECT_EQ(run.boxes, (std::vector<box>{{"Kurulum Başarılı",
                                          "Orvessa menüsü PDF dosyaları için başarıyla eklendi!\n"
                                          "Artık bir PDF dosyasına sağ tıklayabilirsiniz."}}));
  EXPECT_TRUE(fs::exists(home.data_home / kde_file));
}

TEST(SetupDialog, UninstallButtonClosesTheDialogThenRemovesWithMessageBox) {
  isolated_home home;
  feedback ui = windows_feedback();
  shell::testing::write_file(home.data_home / kde_file, "an earlier installation");
  const dialog_run run =
      run_dialog(ui, [](QDialog& dialog) { button(dialog, "Sağ Tık Menüsünden Kaldır")->click(); });
  EXPECT_EQ(run.boxes, (std::vector<box>{{"Kaldırıldı", "Orvessa sağ tık menüsü başarıyla silindi."}}));
  EXPECT_FALSE(fs::exists(home.data_home / kde_file));
}

TEST(SetupDialog, ClosingTheWindowDoesNothingElse) {
  isolated_home home;
  feedback ui = windows_feedback();
  shell::testing::write_file(home.data_home / kde_file, "an earlier installation");
  const dialog_run run = run_dialog(ui, [](QDialog& dialog) { dialog.close(); });
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_TRUE(run.masked.empty());
  EXPECT_EQ(shell::testing::read_file(home.data_home / kde_file), "an earlier installation");
}

TEST(SetupDialog, DroppedPdfsAreMaskedAsOneBatchAndOtherFilesIgnored) {
  isolated_home home;
  feedback ui = windows_feedback();
  const dialog_run run = run_dialog(ui, [](QDialog& dialog) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/belgeler/a.pdf"), QUrl::fromLocalFile("/belgeler/not.txt"),
                  QUrl::fromLocalFile("/belgeler/B.PDF")});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(dialog).event(&drop);  // straight to the window, as a drop delivers it
    QMimeData text_only;
    text_only.setUrls({QUrl::fromLocalFile("/belgeler/not.txt")});
    QDropEvent ignored(QPointF(10, 10), Qt::CopyAction, &text_only, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(dialog).event(&ignored);
    EXPECT_TRUE(dialog.isVisible()) << "the window stays open for more";
    dialog.close();
  });
  EXPECT_EQ(run.masked, (std::vector<std::vector<std::string>>{{"/belgeler/a.pdf", "/belgeler/B.PDF"}}));
}

TEST(SetupDialog, WithoutADisplayItNamesTheConsoleActions) {
  isolated_home home;
  feedback ui;  // console mode
  ::testing::internal::CaptureStdout();
  show_setup_dialog(ui, {});
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("orvessa install"), std::string::npos) << output;
  EXPECT_NE(output.find("orvessa uninstall"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(home.data_home));
}

}  // namespace
}  // namespace orvessa::app
