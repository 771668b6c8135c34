#include "documents/docx.hpp"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "base/paths.hpp"

namespace orvessa::documents {

namespace {

namespace fs = std::filesystem;

// The largest part read: far beyond the text of any document, and a bound on what a damaged or
// hostile archive can make the program unpack.
constexpr zip_uint64_t part_size_limit = 256u << 20;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("DOCX dosyası okunamadı: " + what);
}

struct archive_closer {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using archive_handle = std::unique_ptr<zip_t, archive_closer>;

// The parts of a Word document that hold text the user reads.
bool is_text_part(const std::string& name) {
  static const std::regex parts(
      "word/(document|header[0-9]*|footer[0-9]*|footnotes|endnotes|comments)\\.xml");
  return std::regex_match(name, parts);
}

std::string read_part(zip_t* archive, zip_uint64_t index, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    fail("'" + name + "' okunamadı");
  if (stat.size > part_size_limit) fail("'" + name + "' çok büyük");
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, index, 0), zip_fclose);
  if (!file) fail("'" + name + "' açılamadı (" + zip_strerror(archive) + ")");
  std::string bytes(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_fread(file.get(), bytes.data(), stat.size);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) fail("'" + name + "' okunamadı");
  return bytes;
}

// One text run's text element and where its text begins in the joined text.
struct run_text {
  pugi::xml_node node;
  std::size_t begin;
  std::string text;
};

struct text_part {
  zip_uint64_t index;
  std::string name;
  pugi::xml_document xml;
  std::vector<run_text> runs;
};

pugi::xml_node paragraph_of(pugi::xml_node node) {
  for (pugi::xml_node n = node.parent(); n; n = n.parent())
    if (std::string_view(n.name()) == "w:p") return n;
  return {};
}

// Parses the text parts and joins their runs' text into one text.
std::vector<std::unique_ptr<text_part>> read_text_parts(zip_t* archive, std::string& text) {
  std::vector<std::unique_ptr<text_part>> parts;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr || !is_text_part(name)) continue;
    auto part = std::make_unique<text_part>();
    part->index = static_cast<zip_uint64_t>(i);
    part->name = name;
    const std::string bytes = read_part(archive, part->index, part->name);
    const pugi::xml_parse_result parsed = part->xml.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed) fail("'" + part->name + "' geçerli XML değil (" + parsed.description() + ")");
    pugi::xml_node paragraph;
    bool any = false;
    for (const pugi::xpath_node& found : part->xml.select_nodes("//w:t")) {
      const pugi::xml_node node = found.node();
      const pugi::xml_node this_paragraph = paragraph_of(node);
      if (any && this_paragraph != paragraph) text += '\n';
      paragraph = this_paragraph;
      any = true;
      std::string run = node.text().get();
      part->runs.push_back({node, text.size(), run});
      text += run;
    }
    if (any) text += '\n';
    parts.push_back(std::move(part));
  }
  return parts;
}

// Applies the edits to the runs; returns whether any run changed.
bool edit_runs(std::vector<run_text>& runs, std::string_view text, const std::vector<text_edit>& edits) {
  bool changed = false;
  std::size_t next = 0;
  for (run_text& run : runs) {
    const std::size_t begin = run.begin, end = run.begin + run.text.size();
    while (next < edits.size() && edits[next].end <= begin) ++next;
    if (next >= edits.size() || edits[next].begin >= end) continue;
    std::string edited;
    std::size_t pos = begin;
    for (std::size_t k = next; k < edits.size() && edits[k].begin < end; ++k) {
      const text_edit& edit = edits[k];
      const std::size_t from = std::max(edit.begin, begin), to = std::min(edit.end, end);
      edited.append(text.substr(pos, from - pos));
      if (edit.begin >= begin) edited.append(edit.text);
      pos = to;
    }
    edited.append(text.substr(pos, end - pos));
    if (edited == run.text) continue;
    run.text = std::move(edited);
    run.node.text().set(run.text.c_str());
    // Word drops spaces at either end of a run unless told to keep them.
    if (!run.node.attribute("xml:space")) run.node.append_attribute("xml:space") = "preserve";
    changed = true;
  }
  return changed;
}

void check_plan(const std::vector<text_edit>& edits, std::size_t text_size) {
  std::size_t last_end = 0;
  for (const text_edit& edit : edits)
    if (edit.begin < last_end || edit.end <= edit.begin || edit.end > text_size)
      throw std::logic_error("text edits out of order or out of range");
    else
      last_end = edit.end;
}

archive_handle open_archive(const fs::path& path, int flags) {
  int error = 0;
  zip_t* archive = zip_open(base::path_to_utf8(path).c_str(), flags, &error);
  if (archive == nullptr) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string message = zip_error_strerror(&details);
    zip_error_fini(&details);
    fail("'" + base::path_to_utf8(path) + "' bir DOCX (ZIP) dosyası değil (" + message + ")");
  }
  return archive_handle(archive);
}

}  // namespace

std::string docx_text(const fs::path& path) {
  const archive_handle archive = open_archive(path, ZIP_RDONLY);
  std::string text;
  read_text_parts(archive.get(), text);
  return text;
}

void rewrite_docx_text(const fs::path& in, const fs::path& out, const text_edit_plan& plan) {
  fs::copy_file(in, out);
  archive_handle archive = open_archive(out, 0);
  std::string text;
  std::vector<std::unique_ptr<text_part>> parts = read_text_parts(archive.get(), text);
  const std::vector<text_edit> edits = plan(text);
  check_plan(edits, text.size());

  std::vector<std::string> new_parts;  // libzip reads them when the archive is closed
  new_parts.reserve(parts.size());
  for (const auto& part : parts) {
    if (!edit_runs(part->runs, text, edits)) continue;
    std::ostringstream xml;
    part->xml.save(xml, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    new_parts.push_back(xml.str());
    zip_source_t* source =
        zip_source_buffer(archive.get(), new_parts.back().data(), new_parts.back().size(), 0);
    if (source == nullptr || zip_file_replace(archive.get(), part->index, source, ZIP_FL_ENC_UTF_8) != 0) {
      if (source != nullptr) zip_source_free(source);
      throw std::runtime_error("DOCX dosyası yazılamadı: " + std::string(zip_strerror(archive.get())));
    }
  }
  if (zip_close(archive.get()) != 0)
    throw std::runtime_error("DOCX dosyası yazılamadı: " + std::string(zip_strerror(archive.get())));
  static_cast<void>(archive.release());  // zip_close freed it
}

}  // namespace orvessa::documents
