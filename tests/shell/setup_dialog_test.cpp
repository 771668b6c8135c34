// The setup dialog, shown offscreen: its widgets, and what each way of leaving it does.
#include "shell/setup_dialog.hpp"

#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "shell/test_support.hpp"

namespace orvessa::shell {
namespace {

namespace fs = std::filesystem;
using testing::isolated_home;

const fs::path kde_file = "kio/servicemenus/orvessa.desktop";
using box = std::pair<std::string, std::string>;

std::vector<QPushButton*> buttons_top_to_bottom(QWidget& dialog) {
  std::vector<QPushButton*> buttons;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) buttons.push_back(button);
  std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  return buttons;
}

// Runs the dialog; `leave` is called with the dialog once it shows, later modal windows (message
// boxes) are recorded and closed. Returns their titles and texts.
std::vector<box> run_dialog(app::feedback& ui, const std::function<void(QDialog&)>& leave) {
  std::vector<box> boxes;
  bool dialog_seen = false;
  testing::modal_watcher watcher([&](QWidget& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window);
        dialog != nullptr && !dialog_seen && window.windowTitle() == "Orvessa Kurulumu") {
      dialog_seen = true;
      leave(*dialog);
      return;
    }
    // A message box comes only after the dialog has gone.
    for (QWidget* top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible() && top->windowTitle() == "Orvessa Kurulumu");
    boxes.push_back(testing::box_texts(window));
    window.close();
  });
  ask_install_uninstall(ui);
  EXPECT_TRUE(dialog_seen);
  return boxes;
}

app::feedback windows_feedback() {
  testing::application();
  app::feedback ui;
  ui.mode = app::feedback_mode::windows;
  return ui;
}

TEST(SetupDialog, LayoutSizesFontsAndColours) {
  isolated_home home;
  app::feedback ui = windows_feedback();
  run_dialog(ui, [](QDialog& dialog) {
    EXPECT_EQ(dialog.size(), QSize(300, 150));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the size is fixed";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(dialog.pos(), QPoint(screen.width() / 2 - 150, screen.height() / 2 - 75));

    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    const QLabel& label = *labels[0];
    EXPECT_EQ(label.text().toStdString(), "Lütfen yapmak istediğiniz işlemi seçin:");
    EXPECT_EQ(label.font().family(), "Arial");
    EXPECT_EQ(label.font().pointSize(), 10);
    EXPECT_EQ(label.geometry().top(), 15);

    const std::vector<QPushButton*> buttons = buttons_top_to_bottom(dialog);
    ASSERT_EQ(buttons.size(), 2u);
    const std::vector<std::pair<std::string, QColor>> expected = {
        {"Sağ Tık Menüsüne Ekle (Kur)", QColor("#4CAF50")}, {"Sağ Tık Menüsünden Kaldır", QColor("#f44336")}};
    for (size_t i = 0; i < buttons.size(); ++i) {
      QPushButton& button = *buttons[i];
      EXPECT_EQ(button.text().toStdString(), expected[i].first);
      EXPECT_EQ(button.font().family(), "Arial");
      EXPECT_EQ(button.font().pointSize(), 9);
      EXPECT_TRUE(button.font().bold());
      const int digit = QFontMetrics(button.font()).horizontalAdvance(QLatin1Char('0'));
      EXPECT_GE(button.width(), 25 * digit) << "25 characters wide";
      EXPECT_LE(button.width(), 27 * digit);
      EXPECT_NEAR(button.geometry().center().x(), 150, 1) << "centred";
      // The colours as drawn: the background at a corner, white text somewhere in the middle row.
      const QImage image = button.grab().toImage();
      EXPECT_EQ(image.pixelColor(2, 2), expected[i].second) << button.styleSheet().toStdString();
      bool white_text = false;
      for (int x = 0; x < image.width(); ++x)
        white_text |= image.pixelColor(x, image.height() / 2) == QColor(Qt::white);
      EXPECT_TRUE(white_text);
    }
    // 15 px below the label, then 5 px above and below each button.
    EXPECT_EQ(buttons[0]->geometry().top(), label.geometry().bottom() + 1 + 15 + 5);
    EXPECT_EQ(buttons[1]->geometry().top(), buttons[0]->geometry().bottom() + 1 + 5 + 5);
    dialog.close();
  });
}

TEST(SetupDialog, InstallButtonClosesTheDialogThenInstallsWithMessageBox) {
  isolated_home home;
  app::feedback ui = windows_feedback();
  const std::vector<box> boxes =
      run_dialog(ui, [](QDialog& dialog) { buttons_top_to_bottom(dialog)[0]->click(); });
  EXPECT_EQ(boxes, (std::vector<box>{{"Kurulum Başarılı",
                                      "Orvessa menüsü PDF dosyaları için başarıyla eklendi!\n"
                                      "Artık bir PDF dosyasına sağ tıklayabilirsiniz."}}));
  EXPECT_TRUE(fs::exists(home.data_home / kde_file));
}

TEST(SetupDialog, UninstallButtonClosesTheDialogThenRemovesWithMessageBox) {
  isolated_home home;
  app::feedback ui = windows_feedback();
  testing::write_file(home.data_home / kde_file, "an earlier installation");
  const std::vector<box> boxes =
      run_dialog(ui, [](QDialog& dialog) { buttons_top_to_bottom(dialog)[1]->click(); });
  EXPECT_EQ(boxes, (std::vector<box>{{"Kaldırıldı", "Orvessa sağ tık menüsü başarıyla silindi."}}));
  EXPECT_FALSE(fs::exists(home.data_home / kde_file));
}

TEST(SetupDialog, ClosingTheWindowDoesNothingElse) {
  isolated_home home;
  app::feedback ui = windows_feedback();
  testing::write_file(home.data_home / kde_file, "an earlier installation");
  const std::vector<box> boxes = run_dialog(ui, [](QDialog& dialog) { dialog.close(); });
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(testing::read_file(home.data_home / kde_file), "an earlier installation");
  EXPECT_EQ(
      std::distance(fs::recursive_directory_iterator(home.data_home), fs::recursive_directory_iterator()), 3);
}

TEST(SetupDialog, WithoutADisplayItNamesTheConsoleActions) {
  isolated_home home;
  app::feedback ui;  // console mode
  ::testing::internal::CaptureStdout();
  ask_install_uninstall(ui);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("orvessa install"), std::string::npos) << output;
  EXPECT_NE(output.find("orvessa uninstall"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(home.data_home));
}

}  // namespace
}  // namespace orvessa::shell
