#include "metadata/metadata_document.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/bounded_json.hpp"
#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace orvessa::metadata {

namespace {

using json = nlohmann::ordered_json;

// The largest metadata file read: far beyond the groups of any document, small enough that
// reading and parsing it cannot exhaust the memory.
constexpr std::uintmax_t metadata_size_limit = 64 << 20;
const std::string metadata_too_large = "Metadata dosyası çok büyük (en fazla 64 MB olabilir).";

constexpr analysis::metadata_section sections[] = {analysis::metadata_section::entities,
                                                   analysis::metadata_section::date_entities,
                                                   analysis::metadata_section::indirect_identifiers};

json item_to_json(const metadata_item& item, const std::vector<std::string>* occurrences) {
  json out = json::object();
  out["entity_id"] = item.entity_id;
  out["category"] = item.category;
  if (item.role) out["role"] = *item.role;
  if (item.canonical_value) out["canonical_value"] = *item.canonical_value;
  if (item.value) out["value"] = *item.value;
  out["aliases"] = item.aliases;
  out["mask"] = item.mask;
  out["risk_level"] = item.risk_level;
  if (occurrences != nullptr && !occurrences->empty()) out["occurrences"] = *occurrences;
  return out;
}

// Member readers: a member that is missing or of another type reads as absent.
std::optional<std::string> optional_text(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string text_or_empty(const json& object, const char* name) {
  return optional_text(object, name).value_or("");
}

metadata_item item_from_json(const json& object) {
  metadata_item item;
  if (!object.is_object()) return item;
  item.entity_id = text_or_empty(object, "entity_id");
  item.category = text_or_empty(object, "category");
  item.role = optional_text(object, "role");
  item.canonical_value = optional_text(object, "canonical_value");
  item.value = optional_text(object, "value");
  const auto aliases = object.find("aliases");
  if (aliases != object.end() && aliases->is_array())
    for (const auto& alias : *aliases)
      if (alias.is_string()) item.aliases.push_back(alias.get<std::string>());
  item.mask = text_or_empty(object, "mask");
  item.risk_level = text_or_empty(object, "risk_level");
  return item;
}

std::vector<metadata_item> section_from_json(const json& top, std::string_view name) {
  std::vector<metadata_item> items;
  const auto found = top.find(std::string(name));
  if (found == top.end()) return items;
  if (!found->is_array())
    throw std::runtime_error("Metadata dosyasındaki \"" + std::string(name) + "\" bir liste değil.");
  for (const auto& element : *found) items.push_back(item_from_json(element));
  return items;
}

// The written forms recorded for each mask, from the first item of the mask that has them.
void read_occurrences(const json& top, metadata_document& document) {
  for (const analysis::metadata_section section : sections) {
    const auto found = top.find(std::string(analysis::section_name(section)));
    if (found == top.end() || !found->is_array()) continue;
    for (const auto& element : *found) {
      if (!element.is_object()) continue;
      const std::string mask = text_or_empty(element, "mask");
      if (mask.empty() || document.occurrences.count(mask) > 0) continue;
      if (auto forms = base::bounded_text_list(element, "occurrences", occurrences_limit))
        if (!forms->empty()) document.occurrences.emplace(mask, std::move(*forms));
    }
  }
}

}  // namespace

namespace {

// The list of a section, in a document or a read-only one.
template <typename document_type>
auto& items_of(document_type& document, analysis::metadata_section section) {
  switch (section) {
    case analysis::metadata_section::date_entities:
      return document.date_entities;
    case analysis::metadata_section::indirect_identifiers:
      return document.indirect_identifiers;
    case analysis::metadata_section::entities:
      break;
  }
  return document.entities;
}

}  // namespace

std::vector<metadata_item>& section_items(metadata_document& document, analysis::metadata_section section) {
  return items_of(document, section);
}

const std::vector<metadata_item>& section_items(const metadata_document& document,
                                                analysis::metadata_section section) {
  return items_of(document, section);
}

std::string metadata_document_to_text(const metadata_document& document) {
  json out = json::object();
  out["document_id"] = document.document_id;
  out["language"] = document.language;
  out["anonymization_version"] = document.anonymization_version;
  std::set<std::string> written;  // masks whose occurrences were written
  for (const analysis::metadata_section section : sections) {
    json items = json::array();
    for (const auto& item : section_items(document, section)) {
      const auto recorded = document.occurrences.find(item.mask);
      const bool first_of_mask = recorded != document.occurrences.end() && written.insert(item.mask).second;
      items.push_back(item_to_json(item, first_of_mask ? &recorded->second : nullptr));
    }
    out[std::string(analysis::section_name(section))] = std::move(items);
  }
  if (document.masked_pdf_sha256) out["masked_pdf_sha256"] = *document.masked_pdf_sha256;
  std::string text;
  try {
    text = out.dump(2);
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("Metadata geçerli UTF-8 olmayan bir metin içeriyor: ") +
                             error.what());
  }
#ifdef _WIN32
  // Strings hold their line breaks escaped, so every raw line feed belongs to the layout.
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  text = std::move(crlf);
#endif
  return text;
}

void write_metadata_file(const std::string& path, const metadata_document& document) {
  // Written beside the target and renamed over it, so a failed write never leaves a truncated
  // metadata file in place of a good one.
  base::write_file_atomically(base::path_from_utf8(path), metadata_document_to_text(document));
}

metadata_document parse_metadata_document(std::string_view text) {
  if (text.size() > metadata_size_limit) throw std::runtime_error(metadata_too_large);
  if (!base::is_valid_utf8(text)) throw std::runtime_error("Metadata dosyası UTF-8 değil.");
  json top;
  try {
    top = base::parse_bounded_json<json>(text);
  } catch (const json::exception& error) {  // malformed text, or a number beyond a double (out_of_range)
    throw std::runtime_error(std::string("Metadata dosyası geçerli JSON değil: ") + error.what());
  } catch (const base::json_nested_too_deep&) {
    throw std::runtime_error("Metadata dosyası geçerli değil: listeler ve nesneler " +
                             std::to_string(base::json_nesting_limit) + " düzeyden derin iç içe.");
  }
  if (!top.is_object()) throw std::runtime_error("Metadata dosyasının en üst değeri bir JSON nesnesi değil.");
  metadata_document document;
  document.document_id = text_or_empty(top, "document_id");
  document.language = text_or_empty(top, "language");
  document.anonymization_version = text_or_empty(top, "anonymization_version");
  for (const analysis::metadata_section section : sections)
    section_items(document, section) = section_from_json(top, analysis::section_name(section));
  if (const auto found = top.find("masked_pdf_sha256"); found != top.end() && found->is_string())
    document.masked_pdf_sha256 = found->get<std::string>();
  read_occurrences(top, document);
  return document;
}

metadata_document read_metadata_file(const std::string& path) {
  const std::filesystem::path file_path = base::path_from_utf8(path);
  std::error_code error;
  if (!std::filesystem::exists(file_path, error))
    throw std::runtime_error("Metadata dosyası bulunamadı: '" + path + "'");
  if (std::filesystem::is_directory(file_path, error))
    throw std::runtime_error("Metadata dosyası okunamadı: '" + path + "' bir klasör.");
  if (std::filesystem::file_size(file_path, error) > metadata_size_limit && !error)
    throw std::runtime_error(metadata_too_large + " ('" + path + "')");
  std::ifstream file(file_path, std::ios::binary);
  if (!file)
    throw std::runtime_error("Metadata dosyası okunamadı: '" + path + "' (" + std::strerror(errno) + ")");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw std::runtime_error("Metadata dosyası okunamadı: '" + path + "'");
  try {
    return parse_metadata_document(text);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string(error.what()) + " ('" + path + "')");
  }
}

}  // namespace orvessa::metadata
