#include "app/masking.hpp"

#include <ctime>
#include <exception>
#include <optional>
#include <sstream>

#include "app/commands.hpp"
#include "base/failure_chain.hpp"
#include "base/files.hpp"
#include "base/paths.hpp"
#include "metadata/companion_files.hpp"

namespace orvessa::app {
namespace {

namespace fs = std::filesystem;

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  return text;
}

std::string diagnostic_text(const base::failure_description& failure, const std::string& path,
                            const std::string& model_description) {
  std::ostringstream log;
  log << "Orvessa mask command failed\n"
      << "Time: " << utc_timestamp() << "\n"
      << "File: " << path << "\n"
      << "Model: " << (model_description.empty() ? "(not loaded)" : model_description) << "\n"
      << "Error kind: " << failure.kind << "\n"
      << "Message: " << failure.message << "\n"
      << "Steps, outermost first:\n";
  for (const std::string& step : failure.steps) log << "  - " << step << "\n";
  return log.str();
}

// Writes the log and returns its full path, or the placeholder when it cannot be written.
std::string write_error_log(const std::string& path, const std::string& text) {
  try {
    const fs::path log_path = fs::absolute(base::path_from_utf8(path)).parent_path() / error_log_name;
    // Replaced, never written through: a link at the log's name cannot redirect the write.
    base::write_file_atomically(log_path, text);
    return base::path_to_utf8(log_path);
  } catch (...) {
    return "(log dosyası yazılamadı)";
  }
}

// The message of a refusal to mask, which arrives wrapped in the steps it passed through.
std::optional<std::string> refusal_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const pipeline::mask_refused& refusal) {
    return refusal.what();
  } catch (const std::nested_exception& nested) {
    if (!nested.nested_ptr()) return std::nullopt;
    return refusal_message(nested.nested_ptr());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void run_masking(feedback& context, const std::string& path) {
  run_masking(context, path, pipeline::default_masking_steps());
}

void run_masking(feedback& context, const std::string& path, const pipeline::masking_steps& steps) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  if (!base::path_exists(path)) {
    show_error(context, "Hata", "'" + path + "' bulunamadı!");
    return;
  }
  progress_window progress =
      show_progress_window(context, "AI İçin Hazırlanıyor",
                           "Yapay Zeka modeli yükleniyor ve metin analiz ediliyor...\nBu işlem dosya "
                           "boyutuna göre uzun sürebilir.");
  std::string model_description;
  try {
    pipeline::job_control control;
    control.model_loaded = [&](const std::string& description) { model_description = description; };
    // Scanned pages take seconds each: the progress window names the page being recognized.
    control.progress = [&](pipeline::job_stage stage, std::size_t done, std::size_t total) {
      if (stage != pipeline::job_stage::reading_scanned_page) return;
      show_progress_message(context, progress,
                            "Sayfa " + std::to_string(done) + "/" + std::to_string(total) +
                                ": taranmış sayfa, metin tanıma (OCR) ile okunuyor...");
    };
    const pipeline::mask_result result = base::run_step(
        "masking '" + path + "'", [&] { return pipeline::mask_document(path, steps, control); });
    progress.close();
    show_information(
        context, "Başarılı",
        "Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: " + metadata::file_name_part(result.masked_pdf) +
            "\nMetadata JSON: " + metadata::file_name_part(result.json_path));
  } catch (...) {
    if (const std::optional<std::string> refusal = refusal_message(std::current_exception())) {
      // Not a failure of the program: nothing was written, and no log either.
      progress.close();
      show_error(context, "Hata", *refusal);
      return;
    }
    const base::failure_description failure = base::describe_failure(std::current_exception());
    const std::string log_path = write_error_log(path, diagnostic_text(failure, path, model_description));
    progress.close();
    show_error(context, "Hata",
               "İşlem sırasında hata oluştu:\n" + failure.kind + ": " + failure.message +
                   "\n\nAyrıntılı hata kaydı:\n" + log_path);
  }
}

}  // namespace orvessa::app
