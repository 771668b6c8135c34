#include <exception>
#include <optional>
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

std::string applied_summary(const std::string& masked_name,
                            const std::vector<std::pair<std::string, std::size_t>>& per_category,
                            std::size_t total) {
  std::string text = "Maskeli PDF'te uygulanan gruplar (" + masked_name + "):";
  for (const auto& [category, count] : per_category) {
    std::string label = category.empty() ? "BILINMEYEN" : category;
    if (label.size() < 21) label.resize(21, ' ');
    text += "\n" + label + ": " + std::to_string(count);
  }
  return text + "\nToplam Uygulanan Öğe: " + std::to_string(total);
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
    std::optional<pipeline::applied_groups> applied;
    std::string applied_failure;
    // Reading a large metadata file, fingerprinting its PDF and reading the masked PDF run off
    // the window's thread.
    run_with_progress(progress, [&] {
      counts = pipeline::count_groups(json_path, paths.masked_pdf);
      try {
        applied = pipeline::count_applied_groups(path, json_path, pipeline::default_masking_steps());
      } catch (const std::exception& error) {
        applied_failure = error.what();
      }
    });
    std::string summary = privacy_summary(metadata::file_name_part(path), counts.entities, counts.dates,
                                          counts.indirect_identifiers);
    // What the masked PDF holds, after the metadata's own counts: a group found but never
    // applied is listed in the metadata and missing here.
    if (applied)
      summary += "\n\n" + applied_summary(metadata::file_name_part(applied->masked_pdf),
                                          applied->per_category, applied->total);
    else if (!applied_failure.empty())
      summary += "\n\nMaskeli PDF okunamadı: " + applied_failure;
    progress.close();
    show_information(context, report_title, summary);
  } catch (const std::exception& error) {
    progress.close();
    console_line(error.what());
    show_error(context, "Hata", std::string("Rapor oluşturulurken hata oluştu:\n") + error.what());
  }
}

}  // namespace orvessa::app
