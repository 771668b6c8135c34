#include <exception>
#include <string>

#include "app/commands.hpp"
#include "base/paths.hpp"
#include "metadata/companion_files.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::app {
namespace {

const std::string report_title = "Gizlilik Raporu";
const std::string rule(41, '-');

}  // namespace

std::string privacy_summary(const std::string& file_name, std::size_t entities, std::size_t dates,
                            std::size_t indirect_identifiers) {
  const std::size_t total = entities + dates + indirect_identifiers;
  return "Gizlilik Raporu Özeti\n" + rule + "\n" + "\xF0\x9F\x93\x84 Dosya: " + file_name + "\n" + rule +
         "\n" + "Kişi / Kurum / Adres : " + std::to_string(entities) + "\n" +
         "Tarih                : " + std::to_string(dates) + "\n" +
         "Dolaylı Bilgiler     : " + std::to_string(indirect_identifiers) + "\n" + rule + "\n" +
         "Toplam Maskelenecek Öğe: " + std::to_string(total);
}

void run_report(feedback& context, const std::string& path) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  const std::string& json_path = paths.json_path;
  if (!base::path_exists(json_path)) {
    show_warning(context, report_title,
                 "Metadata JSON bulunamadı!\n(" + metadata::file_name_part(json_path) +
                     ")\n\nLütfen önce 'AI için hazırla' seçeneğini çalıştırın.");
    return;
  }
  progress_window progress =
      show_progress_window(context, "Rapor Hazırlanıyor", "Gizlilik raporu oluşturuluyor, lütfen bekleyin...",
                           metadata::file_name_part(path));
  try {
    pipeline::group_counts counts;
    // Reading a large metadata file and fingerprinting its PDF run off the window's thread.
    run_with_progress(progress, [&] { counts = pipeline::count_groups(json_path, paths.masked_pdf); });
    const std::string summary = privacy_summary(metadata::file_name_part(path), counts.entities, counts.dates,
                                                counts.indirect_identifiers);
    progress.close();
    show_information(context, report_title, summary);
  } catch (const std::exception& error) {
    progress.close();
    console_line(error.what());
    show_error(context, "Hata", std::string("Rapor oluşturulurken hata oluştu:\n") + error.what());
  }
}

}  // namespace orvessa::app
