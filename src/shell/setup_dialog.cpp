#include "shell/setup_dialog.hpp"

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/context_menu.hpp"

namespace orvessa::shell {
namespace {

constexpr int dialog_width = 300;
constexpr int dialog_height = 150;
constexpr int label_spacing = 15;
constexpr int button_spacing = 5;
constexpr int button_width_in_characters = 25;

enum class setup_choice { none, install, uninstall };

QPushButton* add_button(QDialog& dialog, QVBoxLayout& layout, const char* text, const char* colour) {
  auto* button = new QPushButton(QString::fromUtf8(text), &dialog);
  QFont font("Arial", 9);
  font.setBold(true);
  button->setFont(font);
  // A width of 25 characters of the button's font, measured like the classic toolkits do: by "0".
  const QFontMetrics metrics(font);
  button->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * button_width_in_characters +
                        2 * metrics.horizontalAdvance(QLatin1Char(' ')));
  button->setStyleSheet(
      QString("QPushButton { background-color: %1; color: white; border: none; padding: 4px; }")
          .arg(QString::fromLatin1(colour)));
  button->setAutoDefault(false);
  layout.addSpacing(button_spacing);
  layout.addWidget(button, 0, Qt::AlignHCenter);
  layout.addSpacing(button_spacing);
  return button;
}

}  // namespace

void ask_install_uninstall(app::feedback& ui) {
  if (ui.mode == app::feedback_mode::console) {
    app::console_line(
        "Orvessa Kurulumu: menuyu eklemek icin \"orvessa install\", kaldirmak icin "
        "\"orvessa uninstall\" calistirin.");
    return;
  }

  setup_choice choice = setup_choice::none;
  {
    QDialog dialog(ui.main_window);
    dialog.setWindowTitle(QString::fromUtf8("Orvessa Kurulumu"));
    app::set_window_icon(ui, dialog);
    dialog.setFixedSize(dialog_width, dialog_height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      const app::window_position position =
          app::centred_position(area.width(), area.height(), dialog_width, dialog_height);
      dialog.move(position.x, position.y);
    }

    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(QString::fromUtf8("Lütfen yapmak istediğiniz işlemi seçin:"), &dialog);
    label->setFont(QFont("Arial", 10));
    label->setAlignment(Qt::AlignCenter);
    layout->addSpacing(label_spacing);
    layout->addWidget(label);
    layout->addSpacing(label_spacing);
    QPushButton* install = add_button(dialog, *layout, "Sağ Tık Menüsüne Ekle (Kur)", "#4CAF50");
    QPushButton* uninstall = add_button(dialog, *layout, "Sağ Tık Menüsünden Kaldır", "#f44336");
    layout->addStretch(1);

    // Each button closes the dialog first; its action runs once the window is gone.
    QObject::connect(install, &QPushButton::clicked, &dialog, [&] {
      choice = setup_choice::install;
      dialog.accept();
    });
    QObject::connect(uninstall, &QPushButton::clicked, &dialog, [&] {
      choice = setup_choice::uninstall;
      dialog.accept();
    });
    dialog.exec();
  }

  if (choice == setup_choice::install) install_context_menu(ui, true);
  if (choice == setup_choice::uninstall) uninstall_context_menu(ui, true);
}

}  // namespace orvessa::shell
