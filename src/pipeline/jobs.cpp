#include "pipeline/jobs.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "analysis/grouping.hpp"
#include "analysis/name_context.hpp"
#include "analysis/name_parts.hpp"
#include "analysis/organisations.hpp"
#include "analysis/places.hpp"
#include "analysis/text_rules.hpp"
#include "analysis/title_case.hpp"
#include "analysis/word_alignment.hpp"
#include "base/failure_chain.hpp"
#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "documents/docx.hpp"
#include "documents/pdf_text.hpp"
#include "metadata/assignment.hpp"
#include "metadata/companion_files.hpp"
#include "metadata/masking.hpp"
#include "metadata/metadata_document.hpp"
#include "metadata/restoring.hpp"
#include "ner/engine.hpp"
#include "pipeline/leak_guard.hpp"

namespace orvessa::pipeline {
namespace {

namespace fs = std::filesystem;
using base::run_step;

void stop_if_cancelled(const job_control& control) {
  if (control.cancel != nullptr && control.cancel->load()) throw job_cancelled();
}

// A stage begins: the job stops here when it was cancelled, else the stage is announced.
void begin_stage(const job_control& control, job_stage stage, std::size_t total = 1) {
  stop_if_cancelled(control);
  if (control.progress) control.progress(stage, 0, total);
}

// The engine as the job runs it: cancellable before each chunk, with progress after each.
analysis::ner_pipeline watched_engine(const analysis::ner_pipeline& engine, const job_control& control,
                                      std::size_t chunk_count) {
  auto done = std::make_shared<std::size_t>(0);
  return [&engine, &control, chunk_count, done](const std::string& chunk) {
    stop_if_cancelled(control);
    std::vector<analysis::detection> results = engine(chunk);
    if (control.progress) control.progress(job_stage::detecting, ++*done, chunk_count);
    return results;
  };
}

// What the engine found in each chunk it read, so that a chunk is read once in a job: the leak
// guard's masked text repeats every chunk that holds nothing masked, and a later round's masked
// text differs from the previous one only where something new was masked.
using engine_memory = std::map<std::string, std::vector<analysis::detection>>;

analysis::ner_pipeline remembering_engine(const analysis::ner_pipeline& engine,
                                          const std::shared_ptr<engine_memory>& known) {
  return [&engine, known](const std::string& chunk) {
    const auto found = known->find(chunk);
    if (found != known->end()) return found->second;
    return known->emplace(chunk, engine(chunk)).first->second;
  };
}

// The engine as the leak guard and the second reading run it: cancellable before each chunk,
// without progress.
analysis::ner_pipeline cancellable_engine(const analysis::ner_pipeline& engine, const job_control& control) {
  return [engine, &control](const std::string& chunk) {
    stop_if_cancelled(control);
    return engine(chunk);
  };
}

}  // namespace

// Every detector over a text, as draft entries: the engine and the patterns, the engine again
// on the text's runs of capitals in title case (second_reading: the engine without progress;
// none when empty), known names in running text that the engine read as nothing else, the other
// rules that read the text alone (text_rules.hpp), the engine's findings cut to whole words, and
// the ordinary words of found names standing alone as a name ("Değirmenci’nin"), short forms
// of found organisations ("Denge Denetim’in"), and addresses joined with the places that overlap
// them.
std::vector<std::string> detect_drafts(const std::string& text, const analysis::ner_pipeline& engine,
                                       const analysis::ner_pipeline& second_reading) {
  std::vector<analysis::finding> findings = analysis::collect_findings(text, engine);
  if (second_reading)
    for (analysis::finding& found : analysis::collect_title_case_findings(text, second_reading))
      findings.push_back(std::move(found));
  for (analysis::finding& found : analysis::find_names_in_prose(text, findings))
    findings.push_back(std::move(found));
  for (analysis::finding& found : analysis::find_by_text_rules(text)) findings.push_back(std::move(found));
  // Grouping reads the draft texts "word (LABEL)": they are made from the findings here, once
  // the engine's findings are cut to whole words (a name cut inside a word would mask nothing).
  std::vector<analysis::finding> aligned = analysis::align_to_words(text, std::move(findings));
  analysis::read_people_taken_for_places(aligned);
  std::vector<analysis::finding> more = analysis::find_ordinary_name_parts_with_suffix(text, aligned);
  for (analysis::finding& found : analysis::find_organisation_short_forms(text, aligned))
    more.push_back(std::move(found));
  for (analysis::finding& found : analysis::join_addresses_with_places(text, aligned))
    more.push_back(std::move(found));
  for (analysis::finding& found : more) aligned.push_back(std::move(found));
  return analysis::draft_entries(aligned);
}

namespace {

// The metadata document of a list of drafts: grouped, the parts of each name added, numbered.
metadata::metadata_document document_from(const std::vector<std::string>& drafts,
                                          const std::string& document_id) {
  analysis::grouped_entities groups = analysis::deterministic_grouping_to_json(drafts);
  analysis::add_name_parts(groups);
  return metadata::format_and_assign_ids(groups, document_id);
}

// The extraction's page reports as the job's progress: each page read, and each scanned page
// before text recognition reads it.
documents::page_progress_callback page_progress(const job_control& control) {
  return [&control](const documents::page_progress& page) {
    if (!control.progress) return;
    control.progress(page.ocr ? job_stage::reading_scanned_page : job_stage::extracting_text,
                     static_cast<std::size_t>(page.page), static_cast<std::size_t>(page.pages));
  };
}

// Whether a failure, or the failure nested innermost in it, is the job's cancellation.
bool is_cancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const job_cancelled&) {
    return true;
  } catch (const std::nested_exception& nested) {
    return nested.nested_ptr() && is_cancellation(nested.nested_ptr());
  } catch (...) {
    return false;
  }
}

// Masking a masked PDF would write its metadata file anew from mask codes and lose the identities.
void refuse_masked_pdf(const std::string& path, const metadata::companion_paths& paths) {
  if (!metadata::is_masked_pdf_name(path)) return;
  throw mask_refused("'" + metadata::file_name_part(path) +
                     "' maskelenmiş bir dosya; yeniden maskelenmedi ve hiçbir dosya yazılmadı. Yeniden "
                     "maskelemek, kimliklerin tek anahtarı olan '" +
                     metadata::file_name_part(paths.json_path) +
                     "' dosyasının üzerine yazardı.\nMaskelemek için özgün dosyayı seçin: '" +
                     metadata::file_name_part(paths.original_pdf) + "'");
}

// A text that already holds codes of the metadata file beside it is a masked text under another
// name (a copy, or an AI's answer): masking it would replace that file. A metadata file that
// cannot be read holds no key to keep.
void refuse_text_with_own_codes(const std::string& path, const metadata::companion_paths& paths,
                                std::string_view text) {
  if (!base::path_exists(paths.json_path)) return;
  metadata::metadata_document document;
  try {
    document = metadata::read_metadata_file(paths.json_path);
  } catch (const std::exception&) {
    return;
  }
  const std::vector<metadata::found_code> codes = metadata::find_mask_codes(text, document);
  if (codes.empty()) return;
  throw mask_refused("'" + metadata::file_name_part(path) + "' metni '" +
                     metadata::file_name_part(paths.json_path) + "' dosyasının maske kodlarını içeriyor (" +
                     std::string(text.substr(codes.front().begin, codes.front().end - codes.front().begin)) +
                     "): zaten maskelenmiş bir metin. Maskelenmedi ve hiçbir dosya yazılmadı; yeniden "
                     "maskelemek, kimliklerin tek anahtarı olan bu dosyanın üzerine yazardı.\nMaskelemek "
                     "için bu metadata dosyasını oluşturan özgün, maskelenmemiş belgeyi seçin.");
}

std::map<std::string, std::size_t> count_per_category(const metadata::metadata_document& document) {
  std::map<std::string, std::size_t> counts;
  for (const auto* section : {&document.entities, &document.date_entities, &document.indirect_identifiers})
    for (const metadata::metadata_item& item : *section) ++counts[item.category];
  return counts;
}

}  // namespace

std::string_view stage_name(job_stage stage) {
  switch (stage) {
    case job_stage::loading_model:
      return "loading the model";
    case job_stage::extracting_text:
      return "extracting the text";
    case job_stage::reading_scanned_page:
      return "reading a scanned page";
    case job_stage::detecting:
      return "detecting";
    case job_stage::grouping:
      return "grouping";
    case job_stage::masking:
      return "masking";
    case job_stage::writing:
      return "writing";
  }
  return "";
}

loaded_engine load_engine(const std::optional<fs::path>& model_dir) {
  auto engine = std::make_shared<const ner::ner_engine>(ner::load_ner_engine(model_dir));
  return {[engine](const std::string& chunk) { return ner::run_ner(*engine, chunk); },
          ner::describe_model(*engine)};
}

masking_steps default_masking_steps() {
  masking_steps steps;
  steps.load_engine = [] { return load_engine(); };
  steps.extract_text = [](const fs::path& pdf, const documents::page_progress_callback& progress) {
    return documents::extract_pdf_text(pdf, progress);
  };
  steps.write_pdf_file = [](const fs::path& pdf, std::string_view text) {
    documents::write_text_pdf_file(pdf, text);
  };
  return steps;
}

namespace {

// The masking job's stages; mask_document runs them and tells a cancellation from a failure.
mask_result run_mask_stages(const std::string& path, const masking_steps& steps, const job_control& control) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  refuse_masked_pdf(path, paths);
  mask_result result;

  begin_stage(control, job_stage::loading_model);
  const loaded_engine loaded = run_step("loading the named-entity model", steps.load_engine);
  result.model_description = loaded.description;
  if (control.model_loaded) control.model_loaded(loaded.description);

  begin_stage(control, job_stage::extracting_text);
  const std::string text = run_step("extracting the text of the PDF", [&] {
    return steps.extract_text(base::path_from_utf8(path), page_progress(control));
  });
  run_step("checking that the text is readable", [&] { require_readable_text(text); });
  refuse_text_with_own_codes(path, paths, text);

  const std::size_t chunk_count = analysis::split_into_chunks(text).size();
  begin_stage(control, job_stage::detecting, chunk_count);
  const analysis::ner_pipeline engine =
      remembering_engine(loaded.pipeline, std::make_shared<engine_memory>());
  std::vector<std::string> drafts = run_step("collecting draft entities", [&] {
    return detect_drafts(text, watched_engine(engine, control, chunk_count),
                         cancellable_engine(engine, control));
  });

  begin_stage(control, job_stage::grouping);
  const std::string document_id = metadata::make_document_id(paths.original_pdf);
  metadata::metadata_document document =
      run_step("grouping the entities", [&] { return document_from(drafts, document_id); });

  begin_stage(control, job_stage::masking);
  metadata::masked_text masked =
      run_step("masking the text", [&] { return metadata::apply_masking_with_record(text, document); });
  // The leak guard: what the detectors still find in the masked text is added and masked, and
  // a value still readable stops the job before anything is written. The guard's engine does not
  // read the title-cased copy again: on a 10-page document that second reading costs two thirds
  // more time (1.0 s to 1.7 s) for about one name in a hundred.
  run_step("checking the masked text", [&] {
    const analysis::ner_pipeline guard_engine = cancellable_engine(engine, control);
    for (int round = 0; round < leak_guard_rounds; ++round) {
      const std::vector<std::string> fresh = new_drafts(detect_drafts(masked.text, guard_engine, {}), drafts);
      if (fresh.empty()) break;
      drafts.insert(drafts.end(), fresh.begin(), fresh.end());
      document = document_from(drafts, document_id);
      masked = metadata::apply_masking_with_record(text, document);
    }
    refuse_readable_aliases(masked.text, document);
  });
  // What each code replaced goes into the metadata, so that restoring gives the text back exactly.
  metadata::record_occurrences(document, masked.occurrences);
  const std::string& masked_text = masked.text;

  // Both files are written completely before either replaces its predecessor, so that a failure
  // never leaves new mask codes beside an old masked PDF (or the reverse).
  begin_stage(control, job_stage::writing);
  const fs::path json_path = base::path_from_utf8(paths.json_path);
  const fs::path masked_pdf = base::path_from_utf8(paths.masked_pdf);
  base::remove_stale_temporary_files(masked_pdf.parent_path());
  base::temporary_file new_json(json_path);
  base::temporary_file new_pdf(masked_pdf);
  run_step("writing the masked PDF", [&] {
    steps.write_pdf_file(new_pdf.path, masked_text);
    base::copy_permission_bits(base::path_from_utf8(path), new_pdf.path);
  });
  // The metadata names the masked PDF it belongs to, so that the pair can never be mismatched.
  document.masked_pdf_sha256 =
      run_step("fingerprinting the masked PDF", [&] { return documents::file_sha256(new_pdf.path); });
  const std::string metadata_text =
      run_step("formatting the metadata", [&] { return metadata::metadata_document_to_text(document); });
  // Created readable by its owner only, and it stays so: it holds the real identities.
  run_step("writing the metadata file", [&] { base::write_file(new_json.path, metadata_text); });
  stop_if_cancelled(control);  // the last moment at which nothing has changed yet
  run_step("replacing the masked PDF and the metadata file",
           [&] { base::replace_file_pair(new_pdf.path, masked_pdf, new_json.path, json_path); });

  result.masked_pdf = paths.masked_pdf;
  result.json_path = paths.json_path;
  result.groups_per_category = count_per_category(document);
  return result;
}

}  // namespace

mask_result mask_document(const std::string& path, const masking_steps& steps, const job_control& control) {
  try {
    return run_mask_stages(path, steps, control);
  } catch (...) {
    // A cancellation inside a step arrives wrapped in the step's failure: it is no failure.
    if (is_cancellation(std::current_exception())) throw job_cancelled();
    throw;
  }
}

unmask_result unmask_document(const std::string& path, const masking_steps& steps,
                              const job_control& control) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  unmask_result result;
  // Started on the source PDF, the job still restores the masked one when it is there.
  result.source_pdf = base::path_exists(paths.masked_pdf) ? paths.masked_pdf : path;
  result.restored_pdf = paths.unmasked_pdf;

  begin_stage(control, job_stage::extracting_text);
  const metadata::metadata_document document = metadata::read_metadata_file(paths.json_path);
  require_matching_pair(result.source_pdf, document);
  const std::string masked_text =
      steps.extract_text(base::path_from_utf8(result.source_pdf), page_progress(control));

  begin_stage(control, job_stage::masking);
  const std::string restored_text = metadata::restore_masks_from_json(masked_text, document);

  begin_stage(control, job_stage::writing);
  const fs::path restored_pdf = base::path_from_utf8(paths.unmasked_pdf);
  base::remove_stale_temporary_files(restored_pdf.parent_path());
  base::temporary_file new_pdf(restored_pdf);
  steps.write_pdf_file(new_pdf.path, restored_text);
  base::copy_permission_bits(base::path_from_utf8(result.source_pdf), new_pdf.path);
  stop_if_cancelled(control);
  base::replace_file(new_pdf.path, restored_pdf);
  return result;
}

namespace {

enum class answer_format { pdf, text, docx, other };

answer_format format_of(const std::string& path) {
  const std::string extension = metadata::file_extension(path);
  if (extension == ".pdf") return answer_format::pdf;
  if (extension == ".txt" || extension == ".md" || extension == ".markdown") return answer_format::text;
  if (extension == ".docx") return answer_format::docx;
  return answer_format::other;
}

std::string read_text_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Dosya okunamadı: '" + base::path_to_utf8(path) + "'");
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw std::runtime_error("Dosya okunamadı: '" + base::path_to_utf8(path) + "'");
  if (!base::is_valid_utf8(text))
    throw std::runtime_error("Dosya UTF-8 metin değil: '" + base::path_to_utf8(path) + "'");
  return text;
}

}  // namespace

unmask_result unmask_file(const std::string& path, const std::string& json_path, const masking_steps& steps,
                          const job_control& control) {
  const answer_format format = format_of(path);
  if (format == answer_format::other)
    throw std::runtime_error("Bu dosya türü geri yüklenemez: '" + metadata::file_name_part(path) +
                             "' (PDF, TXT, Markdown veya DOCX olmalı).");
  unmask_result result;
  result.source_pdf = path;
  result.restored_pdf = metadata::get_answer_companions(path).unmasked;
  const fs::path source = base::path_from_utf8(path);
  const fs::path restored = base::path_from_utf8(result.restored_pdf);

  begin_stage(control, job_stage::extracting_text);
  const metadata::metadata_document document = metadata::read_metadata_file(json_path);
  base::remove_stale_temporary_files(restored.parent_path());
  base::temporary_file new_file(restored);
  if (format == answer_format::docx) {
    begin_stage(control, job_stage::masking);
    documents::rewrite_docx_text(source, new_file.path, [&](std::string_view text) {
      std::vector<documents::text_edit> edits;
      for (metadata::text_replacement& r : metadata::plan_restoring(text, document))
        edits.push_back({r.begin, r.end, std::move(r.text)});
      return edits;
    });
  } else {
    const std::string text = format == answer_format::pdf ? steps.extract_text(source, page_progress(control))
                                                          : read_text_file(source);
    begin_stage(control, job_stage::masking);
    const std::string restored_text = metadata::restore_masks_from_json(text, document);
    begin_stage(control, job_stage::writing);
    if (format == answer_format::pdf)
      steps.write_pdf_file(new_file.path, restored_text);
    else
      base::write_file(new_file.path, restored_text);
  }
  base::copy_permission_bits(source, new_file.path);
  stop_if_cancelled(control);
  base::replace_file(new_file.path, restored);
  return result;
}

group_counts count_groups(const std::string& json_path, const std::string& masked_pdf) {
  const metadata::metadata_document document = metadata::read_metadata_file(json_path);
  if (!masked_pdf.empty() && base::path_exists(masked_pdf)) require_matching_pair(masked_pdf, document);
  return {document.entities.size(), document.date_entities.size(), document.indirect_identifiers.size()};
}

void require_matching_pair(const std::string& masked_pdf, const metadata::metadata_document& document) {
  if (!document.masked_pdf_sha256) return;  // written before files named their partner
  if (documents::file_sha256(base::path_from_utf8(masked_pdf)) == *document.masked_pdf_sha256) return;
  throw std::runtime_error("Maskelenmiş PDF ile metadata dosyası birbirine ait değil: '" +
                           metadata::file_name_part(masked_pdf) +
                           "' başka bir maskeleme işleminden kalmış ya da sonradan değiştirilmiş. Yanlış "
                           "kimlikler geri yüklenmesin diye işlem durduruldu; belgeyi yeniden maskeleyin.");
}

std::optional<applied_groups> count_applied_groups(const std::string& path, const std::string& json_path,
                                                   const masking_steps& steps) {
  const metadata::companion_paths paths = metadata::get_base_name_and_paths(path);
  if (!base::path_exists(paths.masked_pdf)) return std::nullopt;
  const metadata::metadata_document document = metadata::read_metadata_file(json_path);
  const std::string text = steps.extract_text(base::path_from_utf8(paths.masked_pdf), {});
  std::set<std::string> present;
  for (const metadata::found_code& code : metadata::find_mask_codes(text, document))
    present.insert(code.mask);
  applied_groups applied;
  applied.masked_pdf = paths.masked_pdf;
  metadata::for_each_item(document, [&](const metadata::metadata_item& item) {
    auto found = std::find_if(applied.per_category.begin(), applied.per_category.end(),
                              [&](const auto& entry) { return entry.first == item.category; });
    if (found == applied.per_category.end())
      found = applied.per_category.insert(applied.per_category.end(), {item.category, 0});
    if (!item.mask.empty() && present.count(item.mask) > 0) {
      ++found->second;
      ++applied.total;
    }
  });
  return applied;
}

void require_readable_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (u_isalnum(static_cast<UChar32>(base::read_code_point(text, pos)))) return;
  throw std::runtime_error(
      "Belgede okunabilir metin bulunamadı. Taranmış bir belgeyse metin tanıma (OCR) da metin "
      "çıkaramadı; belge maskelenmedi.");
}

}  // namespace orvessa::pipeline
