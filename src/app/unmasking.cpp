#include <exception>

#include "app/commands.hpp"
#include "base/paths.hpp"
#include "metadata/companion_files.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::app {

void run_unmasking(feedback& context, const std::string& path) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  if (!base::path_exists(paths.json_path)) {
    show_warning(context, "Hata",
                 "Geri yükleme işlemi için JSON dosyası bulunamadı!\n(" +
                     metadata::file_name_part(paths.json_path) + ")");
    return;
  }
  progress_window progress = show_progress_window(context, "Geri Yükleniyor",
                                                  "Metin orijinal haline çevriliyor, lütfen bekleyin...");
  try {
    const pipeline::unmask_result result =
        pipeline::unmask_document(path, pipeline::default_masking_steps(), pipeline::job_control{});
    progress.close();
    show_information(context, "Başarılı",
                     "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\n" +
                         metadata::file_name_part(result.restored_pdf));
  } catch (const std::exception& error) {
    progress.close();
    console_line(error.what());
    show_error(context, "Hata", std::string("Geri yükleme sırasında hata oluştu:\n") + error.what());
  }
}

}  // namespace orvessa::app
