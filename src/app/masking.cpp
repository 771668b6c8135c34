#include "app/masking.hpp"

#include <ctime>
#include <exception>
#include <map>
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
    const fs::path log_path = base::folder_of(path) / error_log_name;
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

namespace {

std::string stage_text(pipeline::job_stage stage, std::size_t done, std::size_t total) {
  const std::string count = std::to_string(done) + "/" + std::to_string(total);
  switch (stage) {
    case pipeline::job_stage::loading_model:
      return "Yapay zeka modeli yükleniyor...";
    case pipeline::job_stage::extracting_text:
      return total > 0 ? "Metin okunuyor: sayfa " + count : "Metin okunuyor...";
    case pipeline::job_stage::reading_scanned_page:
      return "Sayfa " + count + ": taranmış sayfa, metin tanıma (OCR) ile okunuyor...";
    case pipeline::job_stage::detecting:
      return total > 0 ? "Kişisel veriler aranıyor: bölüm " + count : "Kişisel veriler aranıyor...";
    case pipeline::job_stage::grouping:
      return "Bulunanlar gruplanıyor...";
    case pipeline::job_stage::masking:
      return "Maskeleme uygulanıyor...";
    case pipeline::job_stage::writing:
      return "Dosyalar yazılıyor...";
  }
  return {};
}

// A category as the user reads it, with the word of its mask codes ("Kişi (KISI)").
std::string category_name(const std::string& category) {
  static const std::map<std::string, std::string> names = {
      {"KISI", "Kişi"},       {"KURUM_VEYA_ADRES", "Kurum / adres"},
      {"TARIH", "Tarih"},     {"EPOSTA", "E-posta"},
      {"TELEFON", "Telefon"}, {"TCKN", "T.C. kimlik no"},
      {"VKN", "Vergi no"},    {"IBAN", "IBAN"},
      {"KART", "Kart no"},    {"PLAKA", "Araç plakası"},
      {"WEB", "Web adresi"}};
  const auto found = names.find(category);
  return found == names.end() ? category : found->second + " (" + category + ")";
}

std::string outcome_text(const pipeline::mask_result& result) {
  std::string text =
      "Maskeleme işlemi tamamlandı!\n\nMaskeli PDF: " + metadata::file_name_part(result.masked_pdf) +
      "\nMetadata JSON: " + metadata::file_name_part(result.json_path);
  text += "\n\nKlasör: " + base::path_to_utf8(base::folder_of(result.masked_pdf));
  text += "\n\nMaskelenen gruplar:";
  std::size_t total = 0;
  for (const auto& [category, count] : result.groups_per_category) {
    if (count == 0) continue;
    text += "\n  " + category_name(category) + ": " + std::to_string(count);
    total += count;
  }
  if (total == 0) text += "\n  (kişisel veri bulunamadı)";
  if (!result.warnings.empty()) {
    text += "\n\nUyarılar:";
    for (const std::string& warning : result.warnings) text += "\n  - " + warning;
  }
  text += "\n\n" + metadata_notice(metadata::file_name_part(result.json_path));
  return text;
}

}  // namespace

std::string metadata_notice(const std::string& json_name) {
  return "Önemli: " + json_name +
         " gerçek kimlikleri içerir ve bu bilgisayarda kalır; yapay zekaya yalnızca maskeli PDF'yi "
         "yükleyin, bu dosyayı asla yüklemeyin.";
}

std::string failure_advice(const base::failure_description& failure) {
  const auto happened_in = [&](std::string_view step) {
    for (const std::string& entry : failure.steps)
      if (entry.find(step) != std::string::npos) return true;
    return false;
  };
  if (happened_in("loading the named-entity model"))
    return "Ne yapmalı: Yapay zeka modeli yüklenemedi. Orvessa'yı yeniden kurun; sorun sürerse "
           "hata kaydını destek ekibine gönderin.";
  if (happened_in("checking that the text is readable"))
    return "Ne yapmalı: Belgeyi daha net taratın ya da metni seçilebilen bir PDF kullanın.";
  if (happened_in("extracting the text of the PDF"))
    return "Ne yapmalı: PDF okunamadı; bozuk ya da parola korumalı olabilir. Dosyayı bir PDF "
           "okuyucuda açıp \"PDF olarak yazdır\" ile yeniden kaydedin ve tekrar deneyin.";
  if (happened_in("checking the masked text"))
    return "Ne yapmalı: Maskeli metinde gerçek bir değer hâlâ okunabildiği için belge yazılmadı. "
           "Belgeyi bu haliyle yapay zekaya göndermeyin; hata kaydını destek ekibine iletin.";
  if (happened_in("writing") || happened_in("replacing"))
    return "Ne yapmalı: Dosyalar yazılamadı. Klasöre yazma izniniz ve diskte yer olduğundan emin "
           "olun; maskeli PDF başka bir programda açıksa kapatıp tekrar deneyin.";
  return "Ne yapmalı: Tekrar deneyin; sorun sürerse hata kaydını destek ekibine gönderin.";
}

bool is_cancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const pipeline::job_cancelled&) {
    return true;
  } catch (const std::nested_exception& nested) {
    return nested.nested_ptr() && is_cancellation(nested.nested_ptr());
  } catch (...) {
    return false;
  }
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
                           "boyutuna göre uzun sürebilir.",
                           metadata::file_name_part(path));
  std::string model_description;
  try {
    pipeline::job_control control;
    control.cancel = progress.cancel_flag();
    // Called on the job's thread: it only writes the string, read once the job has ended.
    control.model_loaded = [&](const std::string& description) { model_description = description; };
    control.progress = [&](pipeline::job_stage stage, std::size_t done, std::size_t total) {
      if (context.mode == feedback_mode::windows) {
        progress.show_stage(stage_text(stage, done, total), done, total);
        return;
      }
      // Scanned pages take seconds each: the console names the page being recognized.
      if (stage == pipeline::job_stage::reading_scanned_page)
        show_progress_message(context, progress, stage_text(stage, done, total));
    };
    pipeline::mask_result result;
    run_with_progress(progress, [&] {
      result = base::run_step("masking '" + path + "'",
                              [&] { return pipeline::mask_document(path, steps, control); });
    });
    progress.close();
    show_outcome(context, "Başarılı", outcome_text(result), base::folder_of(result.masked_pdf));
  } catch (...) {
    progress.close();
    if (const std::optional<std::string> refusal = refusal_message(std::current_exception())) {
      // Not a failure of the program: nothing was written, and no log either.
      show_error(context, "Hata", *refusal);
      return;
    }
    if (is_cancellation(std::current_exception())) {
      note_failure(context);
      show_information(context, "İptal Edildi",
                       "İşlem iptal edildi. Yeni dosya yazılmadı; önceki dosyalar olduğu gibi duruyor.");
      return;
    }
    const base::failure_description failure = base::describe_failure(std::current_exception());
    const std::string log_path = write_error_log(path, diagnostic_text(failure, path, model_description));
    show_error(context, "Hata",
               "İşlem sırasında hata oluştu:\n" + failure.kind + ": " + failure.message +
                   "\n\nAyrıntılı hata kaydı:\n" + log_path + "\n\n" + failure_advice(failure));
  }
}

}  // namespace orvessa::app
