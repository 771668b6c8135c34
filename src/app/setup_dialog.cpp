#include "app/setup_dialog.hpp"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "app/commands.hpp"
#include "ner/model_store.hpp"
#include "shell/context_menu.hpp"

namespace orvessa::app {
namespace {

constexpr int dialog_width = 460;
constexpr int button_width_in_characters = 25;

enum class setup_choice { none, install, uninstall };

QString text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The local PDF files among dropped or chosen entries, as UTF-8 paths.
std::vector<std::string> pdf_paths(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty() && path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
      paths.push_back(path.toStdString());
  }
  return paths;
}

// The dialog that takes dropped PDFs.
struct drop_dialog : QDialog {
  explicit drop_dialog(QWidget* parent) : QDialog(parent) { setAcceptDrops(true); }
  std::function<void(const std::vector<std::string>&)> on_drop;

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls() && !pdf_paths(event->mimeData()->urls()).empty())
      event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    const std::vector<std::string> paths = pdf_paths(event->mimeData()->urls());
    if (paths.empty()) return;
    event->acceptProposedAction();
    if (on_drop) on_drop(paths);
  }
};

QPushButton* coloured_button(QDialog& dialog, const char* label, const char* colour) {
  auto* button = new QPushButton(text(label), &dialog);
  QFont font("Arial", 9);
  font.setBold(true);
  button->setFont(font);
  // A width of 25 characters of the button's font, measured like the classic toolkits do: by "0".
  const QFontMetrics metrics(font);
  button->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * button_width_in_characters +
                        2 * metrics.horizontalAdvance(QLatin1Char(' ')));
  button->setStyleSheet(
      QString("QPushButton { background-color: %1; color: white; border: none; padding: 4px; }"
              "QPushButton:disabled { background-color: #bdbdbd; }")
          .arg(QString::fromLatin1(colour)));
  button->setAutoDefault(false);
  return button;
}

QLabel* wrapped_label(QDialog& dialog, const QString& content) {
  auto* label = new QLabel(content, &dialog);
  label->setWordWrap(true);
  label->setFont(QFont("Arial", 10));
  return label;
}

}  // namespace

std::string model_line() {
  try {
    const ner::model_location model = ner::locate_model(ner::current_store_environment());
    if (model.dir.filename() == std::string(ner::compact_model_name))
      return "Çalışacak model: programla gelen küçük model (" + std::string(ner::compact_model_name) + ").";
    return "Çalışacak model: bu bilgisayardaki tam model (" + std::string(ner::ner_model_id) + ").";
  } catch (const std::exception&) {
    return "Çalışacak model: bulunamadı. Orvessa'yı yeniden kurun.";
  }
}

void show_setup_dialog(feedback& ui, const mask_files_command& mask_files) {
  if (ui.mode == feedback_mode::console) {
    console_line(
        "Orvessa Kurulumu: menuyu eklemek icin \"orvessa install\", kaldirmak icin "
        "\"orvessa uninstall\" calistirin.");
    return;
  }

  setup_choice choice = setup_choice::none;
  {
    drop_dialog dialog(ui.main_window);
    dialog.setWindowTitle(text("Orvessa Kurulumu"));
    set_window_icon(ui, dialog);
    dialog.setFixedWidth(dialog_width);

    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(8);
    layout->addWidget(wrapped_label(
        dialog, text("Orvessa, PDF belgelerinizdeki kişi, kurum, adres, tarih, T.C. kimlik numarası, IBAN, "
                     "e-posta ve telefon gibi kişisel verileri bu bilgisayarda bulur ve maskeli bir kopya "
                     "hazırlar; yapay zekaya yalnızca bu kopyayı gönderirsiniz. Yapay zekanın yanıtındaki "
                     "maske kodları, bilgisayarınızda kalan metadata dosyasıyla gerçek kimliklere geri "
                     "çevrilir.")));

    const bool installed = shell::context_menu_installed();
    auto* status = wrapped_label(
        dialog, installed ? text("Sağ tık menüsü: kurulu.") : text("Sağ tık menüsü: kurulu değil."));
    status->setObjectName(QStringLiteral("menu_status"));
    layout->addWidget(status);
    auto* model = wrapped_label(dialog, QString::fromStdString(model_line()));
    model->setObjectName(QStringLiteral("model"));
    layout->addWidget(model);

    auto* prompt = new QLabel(text("Lütfen yapmak istediğiniz işlemi seçin:"), &dialog);
    prompt->setFont(QFont("Arial", 10));
    prompt->setAlignment(Qt::AlignCenter);
    layout->addSpacing(6);
    layout->addWidget(prompt);

    QPushButton* install = coloured_button(dialog, "Sağ Tık Menüsüne Ekle (Kur)", "#4CAF50");
    QPushButton* uninstall = coloured_button(dialog, "Sağ Tık Menüsünden Kaldır", "#f44336");
    install->setEnabled(!installed);
    uninstall->setEnabled(installed);
    layout->addWidget(install, 0, Qt::AlignHCenter);
    layout->addWidget(uninstall, 0, Qt::AlignHCenter);

    auto* drop_hint = wrapped_label(dialog, text("Maskelemek için PDF dosyalarını bu pencereye sürükleyip "
                                                 "bırakabilir ya da seçebilirsiniz."));
    drop_hint->setAlignment(Qt::AlignCenter);
    layout->addSpacing(6);
    layout->addWidget(drop_hint);

    auto* row = new QHBoxLayout;
    auto* choose = new QPushButton(text("PDF Seç…"), &dialog);
    auto* close = new QPushButton(text("Kapat"), &dialog);
    choose->setAutoDefault(false);
    close->setAutoDefault(false);
    row->addWidget(choose);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);

    // Wrapped labels need the height that fits the fixed width.
    dialog.setFixedHeight(layout->totalHeightForWidth(dialog_width));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      const window_position position =
          centred_position(area.width(), area.height(), dialog.width(), dialog.height());
      dialog.move(position.x, position.y);
    }

    // The chosen files are masked while the window stays open: several files are one batch.
    const auto mask = [&](const std::vector<std::string>& paths) {
      if (!paths.empty()) mask_files(ui, paths);
    };
    dialog.on_drop = mask;
    QObject::connect(choose, &QPushButton::clicked, &dialog, [&] {
      const QStringList chosen =
          QFileDialog::getOpenFileNames(&dialog, text("Maskelenecek PDF dosyalarını seçin"), QString(),
                                        text("PDF dosyaları (*.pdf *.PDF)"));
      std::vector<std::string> paths;
      for (const QString& path : chosen) paths.push_back(path.toStdString());
      mask(paths);
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Each menu button closes the dialog first; its action runs once the window is gone.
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

}  // namespace orvessa::app
