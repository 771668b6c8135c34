#include <exception>

#include "app/commands.hpp"
#include "base/paths.hpp"
#include "documents/pdf_text.hpp"
#include "metadata/companion_files.hpp"
#include "metadata/masking.hpp"
#include "metadata/metadata_document.hpp"

namespace orvessa::app {

void run_unmasking(feedback& context, const std::string& path) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  // Started on the source PDF, the command still restores the masked one when it is there.
  const std::string source = base::path_exists(paths.masked_pdf) ? paths.masked_pdf : path;
  if (!base::path_exists(paths.json_path)) {
    show_warning(context, "Hata",
                 "Geri yükleme işlemi için JSON dosyası bulunamadı!\n(" +
                     metadata::file_name_part(paths.json_path) + ")");
    return;
  }
  progress_window progress = show_progress_window(context, "Geri Yükleniyor",
                                                  "Metin orijinal haline çevriliyor, lütfen bekleyin...");
  try {
    const metadata::metadata_document document = metadata::read_metadata_file(paths.json_path);
    const std::string masked_text = documents::extract_pdf_text(base::path_from_utf8(source));
    const std::string restored_text = metadata::restore_masks_from_json(masked_text, document);
    documents::write_text_pdf(base::path_from_utf8(paths.unmasked_pdf), restored_text);
    progress.close();
    show_information(context, "Başarılı",
                     "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\n" +
                         metadata::file_name_part(paths.unmasked_pdf));
  } catch (const std::exception& error) {
    progress.close();
    console_line(error.what());
    show_error(context, "Hata", std::string("Geri yükleme sırasında hata oluştu:\n") + error.what());
  }
}

}  // namespace orvessa::app
