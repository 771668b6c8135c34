#include <exception>
#include <filesystem>
#include <functional>

#include "app/commands.hpp"
#include "base/paths.hpp"
#include "metadata/companion_files.hpp"
#include "pipeline/jobs.hpp"

namespace orvessa::app {
namespace {

void warn_no_metadata(feedback& context, const std::string& json_path) {
  show_warning(
      context, "Hata",
      "Geri yükleme işlemi için JSON dosyası bulunamadı!\n(" + metadata::file_name_part(json_path) + ")");
}

// Runs an unmask job on a worker thread inside the command's progress window (which keeps
// answering and offers "İptal") and reports its outcome.
void run_unmask_job(feedback& context, const std::string& path,
                    const std::function<pipeline::unmask_result(const pipeline::job_control&)>& work) {
  progress_window progress =
      show_progress_window(context, "Geri Yükleniyor", "Metin orijinal haline çevriliyor, lütfen bekleyin...",
                           metadata::file_name_part(path));
  try {
    pipeline::job_control control;
    control.cancel = progress.cancel_flag();
    pipeline::unmask_result result;
    run_with_progress(progress, [&] { result = work(control); });
    progress.close();
    show_information(context, "Başarılı",
                     "Kimlikler başarıyla geri yüklendi!\n\nOluşturulan dosya:\n" +
                         metadata::file_name_part(result.restored_pdf));
  } catch (const pipeline::job_cancelled&) {
    progress.close();
    note_failure(context);
    show_information(context, "İptal Edildi",
                     "İşlem iptal edildi. Yeni dosya yazılmadı; önceki dosyalar olduğu gibi duruyor.");
  } catch (const std::exception& error) {
    progress.close();
    console_line(error.what());
    show_error(context, "Hata", std::string("Geri yükleme sırasında hata oluştu:\n") + error.what());
  }
}

}  // namespace

void run_unmasking(feedback& context, const std::string& path) {
  const std::string json_path = metadata::get_answer_companions(path).json_path;
  if (base::path_exists(json_path)) {
    // A PDF restores its masked companion when there is one; an answer restores itself.
    if (!metadata::is_answer_file(path))
      run_unmask_job(context, path, [&](const pipeline::job_control& control) {
        return pipeline::unmask_document(path, pipeline::default_masking_steps(), control);
      });
    else
      run_unmasking(context, path, json_path);
    return;
  }
  // An AI's answer saved anywhere has no metadata file beside it: the user points to it.
  const std::string folder = base::path_to_utf8(base::folder_of(path));
  const std::optional<std::string> chosen = ask_for_file(context, "Metadata JSON dosyasını seçin", folder,
                                                         "Metadata JSON (*.json);;Tüm dosyalar (*)");
  if (!chosen) {
    warn_no_metadata(context, json_path);
    return;
  }
  run_unmasking(context, path, *chosen);
}

void run_unmasking(feedback& context, const std::string& path, const std::string& json_path) {
  if (!base::path_exists(json_path)) {
    warn_no_metadata(context, json_path);
    return;
  }
  run_unmask_job(context, path, [&](const pipeline::job_control& control) {
    return pipeline::unmask_file(path, json_path, pipeline::default_masking_steps(), control);
  });
}

}  // namespace orvessa::app
