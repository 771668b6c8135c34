#include "app/feedback/feedback.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "app_test_support.hpp"

namespace orvessa::app {
namespace {

using testing::message_box_answerer;
using testing::qt_application;

struct windows_context {
  feedback context;
  std::unique_ptr<QWidget> main_window_owner;
  QWidget& main_window;
  windows_context()
      : context(make_context()),
        main_window_owner(create_main_window(context)),
        main_window(*main_window_owner) {}
  static feedback make_context() {
    feedback context;
    context.mode = feedback_mode::windows;
    context.icon_file = std::filesystem::path(ORVESSA_SOURCE_DIR) / "resources" / "app_icon.ico";
    return context;
  }
};

TEST(CentredPosition, HalvesTheScreenAndTruncatesTowardZero) {
  struct row {
    int screen_width, screen_height, window_width, window_height, x, y;
  };
  const row rows[] = {
      {800, 600, 350, 120, 225, 240},  // the progress window on an 800 px wide screen
      {1920, 1080, 350, 120, 785, 480},
      {801, 601, 350, 120, 225, 240},   // 225.5 and 240.5 are cut, not rounded
      {1366, 768, 300, 150, 533, 309},  // the setup dialog's size
      {349, 119, 350, 120, 0, 0},       // -0.5 truncates to 0, not to -1
      {200, 100, 350, 120, -75, -10},
  };
  for (const row& r : rows) {
    const window_position position =
        centred_position(r.screen_width, r.screen_height, r.window_width, r.window_height);
    EXPECT_EQ(position.x, r.x) << r.screen_width;
    EXPECT_EQ(position.y, r.y) << r.screen_height;
  }
}

TEST(ProgressWindow, HasTheFixedSizePositionFlagsAndLabel) {
  qt_application();
  windows_context windows;
  const std::string message =
      "Yapay Zeka modeli yükleniyor ve metin analiz ediliyor...\nBu işlem uzun sürebilir.";
  progress_window progress = show_progress_window(windows.context, "AI İçin Hazırlanıyor", message);
  QWidget* window = progress.widget();
  ASSERT_NE(window, nullptr);

  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), &windows.main_window);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(window->windowTitle(), QString("AI İçin Hazırlanıyor"));
  EXPECT_FALSE(window->windowIcon().isNull());
  // Taller than the message alone: the file, the stage, the bar and "İptal" sit below it.
  EXPECT_EQ(window->size(), QSize(350, 230));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const window_position expected = centred_position(screen.width(), screen.height(), 350, 230);
  EXPECT_EQ(window->pos(), QPoint(expected.x, expected.y));

  const QLabel* label = window->findChild<QLabel*>(QStringLiteral("message"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QString::fromStdString(message));
  EXPECT_EQ(label->font().family(), QString("Arial"));
  EXPECT_EQ(label->font().pointSize(), 11);
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);
  EXPECT_EQ(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(label->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(window->layout()->contentsMargins(), QMargins(20, 20, 20, 20));
  EXPECT_EQ(label->contentsRect().width(), 300);  // the wrapping width

  const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.front()->text(), QString("İptal"));
  EXPECT_NE(window->findChild<QProgressBar*>(), nullptr);
}

TEST(ProgressWindow, ShowsTheFileNameAndTheStageWithItsCount) {
  qt_application();
  windows_context windows;
  progress_window progress =
      show_progress_window(windows.context, "AI İçin Hazırlanıyor", "bekleyin", "Dava.pdf");
  QWidget* window = progress.widget();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("file"))->text(), QString("Dava.pdf"));
  progress.show_stage("Metin okunuyor: sayfa 2/5", 2, 5);
  QCoreApplication::processEvents();  // the stage is queued to the window's thread
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("stage"))->text(),
            QString("Metin okunuyor: sayfa 2/5"));
  const QProgressBar* bar = window->findChild<QProgressBar*>();
  EXPECT_EQ(bar->maximum(), 5);
  EXPECT_EQ(bar->value(), 2);
  ASSERT_NE(progress.cancel_flag(), nullptr);
  EXPECT_FALSE(progress.cancel_flag()->load());
  window->findChild<QPushButton*>()->click();
  EXPECT_TRUE(progress.cancel_flag()->load());
  EXPECT_FALSE(window->findChild<QPushButton*>()->isEnabled());
}

TEST(Translations, StandardButtonsReadTurkish) {
  QApplication& application = qt_application();
  ASSERT_TRUE(install_qt_translations(application))
      << "qtbase_tr.qm not found (Debian: qt6-translations-l10n)";
  QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), QString("Tamam"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString("İptal"));
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QString("Evet"));
}

TEST(ProgressWindow, ClosesOnDestructionAndOnExplicitClose) {
  qt_application();
  windows_context windows;
  {
    progress_window progress = show_progress_window(windows.context, "Geri Yükleniyor", "bekleyin");
    ASSERT_NE(progress.widget(), nullptr);
  }
  EXPECT_TRUE(windows.main_window.findChildren<QWidget*>().isEmpty());

  progress_window progress = show_progress_window(windows.context, "Geri Yükleniyor", "bekleyin");
  progress.close();
  progress.close();
  EXPECT_EQ(progress.widget(), nullptr);
  EXPECT_TRUE(windows.main_window.findChildren<QWidget*>().isEmpty());
}

TEST(MessageBoxes, AreModalOwnedByTheMainWindowWithTheirKindAndTexts) {
  qt_application();
  windows_context windows;
  message_box_answerer answerer;
  show_information(windows.context, "Başarılı", "Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: a_masked.pdf");
  EXPECT_FALSE(windows.context.failure_reported);
  show_warning(windows.context, "Gizlilik Raporu", "Metadata JSON bulunamadı!");
  show_error(windows.context, "Hata", "'x.pdf' bulunamadı!");
  EXPECT_TRUE(windows.context.failure_reported);

  ASSERT_EQ(answerer.boxes.size(), 3u);
  const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
  const char* titles[] = {"Başarılı", "Gizlilik Raporu", "Hata"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(answerer.boxes[i].icon, icons[i]);
    EXPECT_EQ(answerer.boxes[i].title, QString(titles[i]));
    EXPECT_EQ(answerer.boxes[i].parent, &windows.main_window);
    EXPECT_TRUE(answerer.boxes[i].modal);
  }
  EXPECT_EQ(answerer.boxes[0].text, QString("Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: a_masked.pdf"));

  // The hidden owner covers the screen, so the boxes stand in its middle, not in a corner.
  EXPECT_FALSE(windows.main_window.isVisible());
  const QPoint screen_centre = QGuiApplication::primaryScreen()->geometry().center();
  for (const auto& box : answerer.boxes) {
    EXPECT_LE((box.geometry.center() - screen_centre).manhattanLength(), 4) << box.title.toStdString();
  }
}

TEST(WindowIcon, IsSetFromTheIconFileAndAMissingFileIsIgnored) {
  qt_application();
  windows_context windows;
  QWidget with_icon;
  set_window_icon(windows.context, with_icon);
  EXPECT_FALSE(with_icon.windowIcon().isNull());
  EXPECT_FALSE(with_icon.windowIcon().availableSizes().isEmpty());

  windows.context.icon_file = "does-not-exist/app_icon.ico";
  QWidget without_icon;
  set_window_icon(windows.context, without_icon);
  EXPECT_TRUE(without_icon.windowIcon().availableSizes().isEmpty());
}

TEST(ConsoleMode, WritesInformationToStandardOutputAndProblemsToStandardError) {
  feedback context;  // console mode: no GUI objects are needed at all
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  show_information(context, "Başarılı",
                   "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\nr_unmasked.pdf");
  const bool failed_after_information = context.failure_reported;
  {
    progress_window progress =
        show_progress_window(context, "Geri Yükleniyor", "Metin orijinal haline çevriliyor");
    EXPECT_EQ(progress.widget(), nullptr);
  }
  show_error(context, "Hata", "Geri yükleme sırasında hata oluştu:\nbozuk");
  console_line("bozuk");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(failed_after_information);
  EXPECT_TRUE(context.failure_reported);
  EXPECT_EQ(out,
            "Başarılı\nKimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\nr_unmasked.pdf\nbozuk\n");
  EXPECT_EQ(err,
            "Geri Yükleniyor: Metin orijinal haline çevriliyor\n"
            "Hata\nGeri yükleme sırasında hata oluştu:\nbozuk\n");
}

TEST(ConsoleMode, IsChosenExactlyWhenNoDisplayIsSet) {
  const auto saved_display =
      std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
  const auto saved_wayland = std::getenv("WAYLAND_DISPLAY")
                                 ? std::optional<std::string>(std::getenv("WAYLAND_DISPLAY"))
                                 : std::nullopt;
  struct row {
    const char* display;
    const char* wayland;
    feedback_mode mode;
  };
  const row rows[] = {{nullptr, nullptr, feedback_mode::console},
                      {"", "", feedback_mode::console},
                      {":0", nullptr, feedback_mode::windows},
                      {nullptr, "wayland-0", feedback_mode::windows}};
  for (const row& r : rows) {
    r.display ? ::setenv("DISPLAY", r.display, 1) : ::unsetenv("DISPLAY");
    r.wayland ? ::setenv("WAYLAND_DISPLAY", r.wayland, 1) : ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(detect_feedback_mode(), r.mode)
        << (r.display ? r.display : "-") << (r.wayland ? r.wayland : "-");
  }
  saved_display ? ::setenv("DISPLAY", saved_display->c_str(), 1) : ::unsetenv("DISPLAY");
  saved_wayland ? ::setenv("WAYLAND_DISPLAY", saved_wayland->c_str(), 1) : ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace orvessa::app
