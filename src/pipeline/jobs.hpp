#pragma once
// The document jobs without any window: masking a PDF, restoring a masked one, counting the
// groups of a metadata file. A job reports its progress through a callback, stops at the next
// check once its cancel flag is set, and returns what it did. Failures are raised; a cancelled
// job raises job_cancelled and leaves no new file and the earlier outputs untouched.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/draft_collection.hpp"
#include "documents/pdf_text.hpp"
#include "metadata/metadata_document.hpp"

namespace orvessa::pipeline {

struct loaded_engine {
  analysis::ner_pipeline pipeline;
  std::string description;  // which model runs, and from where (for the diagnostic log)
};

// Loads the named-entity engine from `model_dir`, or from the local model store (local files only).
loaded_engine load_engine(const std::optional<std::filesystem::path>& model_dir = std::nullopt);

// The heavy steps of the jobs, replaceable in tests.
// Every detector over a text, as the masking job runs them before grouping: the engine and the
// patterns, the engine again on the runs of capitals in title case (second_reading; none when
// empty), and the rules beside the engine. Draft entries, "text (LABEL)".
std::vector<std::string> detect_drafts(const std::string& text, const analysis::ner_pipeline& engine,
                                       const analysis::ner_pipeline& second_reading);

struct masking_steps {
  // Loads the named-entity engine (from local files only).
  std::function<loaded_engine()> load_engine;
  // Reads the PDF's text, telling `progress` of each page it reads.
  std::function<std::string(const std::filesystem::path&, const documents::page_progress_callback& progress)>
      extract_text;
  // Writes a new PDF file at a path that does not exist yet.
  std::function<void(const std::filesystem::path&, std::string_view)> write_pdf_file;
};

masking_steps default_masking_steps();

// reading_scanned_page: a page without a text layer is being read by text recognition (done is
// the page's number, total the page count); it takes seconds, so windows name the page.
enum class job_stage {
  loading_model,
  extracting_text,
  reading_scanned_page,
  detecting,
  grouping,
  masking,
  writing
};

// A short English name of the stage, for logs and the console.
std::string_view stage_name(job_stage stage);

struct job_control {
  // Called at the start of each stage (done 0) and after each unit of work in it: while
  // detecting, after each chunk the engine read (total = the number of chunks). May be empty.
  std::function<void(job_stage stage, std::size_t done, std::size_t total)> progress;
  // Checked between stages and between engine chunks; may be null.
  const std::atomic<bool>* cancel = nullptr;
  // Told which model runs as soon as it is loaded (the failure log names it). May be empty.
  std::function<void(const std::string& model_description)> model_loaded;
};

struct job_cancelled : std::runtime_error {
  job_cancelled() : std::runtime_error("İşlem iptal edildi.") {}
};

// Masking would overwrite the metadata file that holds the only key to a masked text's identities:
// the file chosen is a masked PDF, or its text already holds mask codes of the metadata file beside
// it. The message names the file to mask instead; nothing was written.
struct mask_refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct mask_result {
  std::string masked_pdf;  // the files written, UTF-8 paths
  std::string json_path;
  std::map<std::string, std::size_t> groups_per_category;  // e.g. "KISI" -> 2
  std::vector<std::string> warnings;
  std::string model_description;
};

// Masks the PDF at `path` (UTF-8): reads its text, finds and groups the personal data, and
// replaces the masked PDF and the metadata file beside it, both or neither. Each step runs in
// base::run_step, so a failure carries the step it happened in. Raises mask_refused, before any
// file is written, for a masked PDF or a text that holds the codes of its own metadata file.
mask_result mask_document(const std::string& path, const masking_steps& steps, const job_control& control);

struct unmask_result {
  std::string source_pdf;    // the PDF read: the masked PDF when it exists, else `path`
  std::string restored_pdf;  // the file written
  std::vector<std::string> warnings;
};

// Restores the identities of the masked PDF that belongs to `path` from its metadata file and
// writes the restored PDF, replacing an earlier one only once the new one is complete. Failures
// keep their own message.
unmask_result unmask_document(const std::string& path, const masking_steps& steps,
                              const job_control& control);

// Restores a file the user chose with a metadata file the user chose: a masked PDF or an AI's
// answer saved as PDF, TXT, Markdown or DOCX. The file itself is read (for a PDF, not the masked
// companion) and FILE_unmasked with its own extension written beside it (get_answer_companions),
// replacing an earlier one only once the new one is complete; a DOCX keeps its formatting.
// Raises std::runtime_error for another kind of file.
unmask_result unmask_file(const std::string& path, const std::string& json_path, const masking_steps& steps,
                          const job_control& control);

struct group_counts {
  std::size_t entities = 0;
  std::size_t dates = 0;
  std::size_t indirect_identifiers = 0;
  std::size_t total() const { return entities + dates + indirect_identifiers; }
};

// The number of groups in each section of the metadata file at `json_path` (a missing section
// counts 0). When `masked_pdf` names an existing file, it must be the metadata's own partner
// (see require_matching_pair).
group_counts count_groups(const std::string& json_path, const std::string& masked_pdf = {});

// Raises std::runtime_error, in Turkish, when the metadata names another masked PDF than the
// file at `masked_pdf` (a run interrupted between replacing the two files, or a file changed
// since). A metadata file that names none is accepted.
void require_matching_pair(const std::string& masked_pdf, const metadata::metadata_document& document);

// The groups whose codes stand in a masked PDF: per category, in the order the categories first
// occur in the metadata, every category of the metadata listed (0 where none of its codes stands).
struct applied_groups {
  std::string masked_pdf;  // the PDF read
  std::vector<std::pair<std::string, std::size_t>> per_category;
  std::size_t total = 0;
};

// Reads the masked PDF that belongs to `path` and counts the groups of the metadata file at
// `json_path` whose codes it holds (codes rewritten by hand or by an AI count as well); nullopt
// when there is no masked PDF.
std::optional<applied_groups> count_applied_groups(const std::string& path, const std::string& json_path,
                                                   const masking_steps& steps);

// Refuses a text in which nothing can be read (no letter, no digit): masking it would report
// success on an empty result while the document itself, a scan text recognition could not read,
// stays unmasked.
void require_readable_text(std::string_view text);

}  // namespace orvessa::pipeline
