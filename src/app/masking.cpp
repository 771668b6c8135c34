#include "app/masking.hpp"

#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>

#include "analysis/grouping.hpp"
#include "app/commands.hpp"
#include "app/failure_chain.hpp"
#include "base/files.hpp"
#include "base/paths.hpp"
#include "documents/pdf_text.hpp"
#include "metadata/assignment.hpp"
#include "metadata/companion_files.hpp"
#include "metadata/masking.hpp"
#include "metadata/metadata_document.hpp"
#include "ner/engine.hpp"

namespace orvessa::app {
namespace {

namespace fs = std::filesystem;

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  char text[32] = "";
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  return text;
}

std::string diagnostic_text(const failure_description& failure, const std::string& path,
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
    base::write_file(log_path, text);
    return base::path_to_utf8(log_path);
  } catch (...) {
    return "(log dosyası yazılamadı)";
  }
}

void mask_document(const std::string& path, const metadata::companion_paths& paths,
                   const masking_steps& steps, std::string& model_description) {
  const loaded_engine loaded = run_step("loading the named-entity model", steps.load_engine);
  model_description = loaded.description;
  const analysis::ner_pipeline& engine = loaded.pipeline;
  const std::string text =
      run_step("extracting the text of the PDF", [&] { return steps.extract_text(base::path_from_utf8(path)); });
  const std::vector<std::string> drafts = run_step(
      "collecting draft entities", [&] { return analysis::get_draft_entities_hybrid(text, engine); });
  const analysis::grouped_entities groups =
      run_step("grouping the entities", [&] { return analysis::deterministic_grouping_to_json(drafts); });
  const metadata::metadata_document document = run_step("assigning identifiers and masks", [&] {
    return metadata::format_and_assign_ids(groups, metadata::make_document_id(paths.original_pdf));
  });
  const std::string metadata_text =
      run_step("formatting the metadata", [&] { return metadata::metadata_document_to_text(document); });
  const std::string masked_text =
      run_step("masking the text", [&] { return metadata::apply_masking_from_json(text, document); });

  // Both files are written completely before either replaces its predecessor, so that a failure
  // never leaves new mask codes beside an old masked PDF (or the reverse).
  const fs::path json_path = base::path_from_utf8(paths.json_path);
  const fs::path masked_pdf = base::path_from_utf8(paths.masked_pdf);
  base::temporary_file new_json(json_path);
  base::temporary_file new_pdf(masked_pdf);
  run_step("writing the metadata file", [&] { base::write_file(new_json.path, metadata_text); });
  run_step("writing the masked PDF", [&] { steps.write_pdf_file(new_pdf.path, masked_text); });
  run_step("replacing the masked PDF and the metadata file",
           [&] { base::replace_file_pair(new_pdf.path, masked_pdf, new_json.path, json_path); });
}

}  // namespace

masking_steps default_masking_steps() {
  masking_steps steps;
  steps.load_engine = [] {
    auto engine = std::make_shared<const ner::ner_engine>(ner::load_ner_engine());
    return loaded_engine{[engine](const std::string& chunk) { return ner::run_ner(*engine, chunk); },
                         ner::describe_model(*engine)};
  };
  steps.extract_text = [](const fs::path& pdf) { return documents::extract_pdf_text(pdf); };
  steps.write_pdf_file = [](const fs::path& pdf, std::string_view text) {
    documents::write_text_pdf_file(pdf, text);
  };
  return steps;
}

void run_masking(feedback& context, const std::string& path) {
  run_masking(context, path, default_masking_steps());
}

void run_masking(feedback& context, const std::string& path, const masking_steps& steps) {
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
    run_step("masking '" + path + "'", [&] { mask_document(path, paths, steps, model_description); });
    progress.close();
    show_information(
        context, "Başarılı",
        "Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: " + metadata::file_name_part(paths.masked_pdf) +
            "\nMetadata JSON: " + metadata::file_name_part(paths.json_path));
  } catch (...) {
    const failure_description failure = describe_failure(std::current_exception());
    const std::string log_path = write_error_log(path, diagnostic_text(failure, path, model_description));
    progress.close();
    show_error(context, "Hata",
               "İşlem sırasında hata oluştu:\n" + failure.kind + ": " + failure.message +
                   "\n\nAyrıntılı hata kaydı:\n" + log_path);
  }
}

}  // namespace orvessa::app
