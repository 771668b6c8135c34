#include "metadata/companion_files.hpp"

#include <cstddef>
#include <string>

#include "base/utf8.hpp"

namespace orvessa::metadata {

namespace {

// The lowercase of one code point when it is an ASCII letter or lowercases to one;
// other code points never equal an ASCII ending and map to 0.
char ascii_lowercase_of(std::string_view code_point) {
  if (code_point.size() == 1) {
    const char c = code_point[0];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (code_point == "\u212A") return 'k';  // KELVIN SIGN lowercases to k
  return 0;
}

// Length in bytes of the last ending.size() code points when they, lowercased, spell
// `ending` (which is lowercase ASCII); 0 when they do not.
std::size_t matching_ending_bytes(std::string_view text, std::string_view ending) {
  std::size_t end = text.size();
  for (std::size_t i = ending.size(); i-- > 0;) {
    if (end == 0) return 0;
    const std::size_t start = base::previous_code_point_start(text, end);
    if (ascii_lowercase_of(text.substr(start, end - start)) != ending[i]) return 0;
    end = start;
  }
  return text.size() - end;
}

std::string_view without_ending(std::string_view text, std::string_view ending) {
  return text.substr(0, text.size() - matching_ending_bytes(text, ending));
}

}  // namespace

companion_paths get_base_name_and_paths(std::string_view path) {
  const std::string base(without_ending(without_ending(path, ".pdf"), "_masked"));
  return {base + ".pdf", base + "_masked.pdf", base + "_unmasked.pdf", base + "_metadata.json"};
}

bool is_masked_pdf_name(std::string_view path) {
  return matching_ending_bytes(without_ending(path, ".pdf"), "_masked") > 0;
}

std::string file_extension(std::string_view path) {
  const std::string name = file_name_part(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string extension = name.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

bool is_answer_file(std::string_view path) {
  const std::string extension = file_extension(path);
  return extension == ".txt" || extension == ".md" || extension == ".markdown" || extension == ".docx";
}

answer_companions get_answer_companions(std::string_view path) {
  if (!is_answer_file(path)) {
    const companion_paths paths = get_base_name_and_paths(path);
    return {paths.unmasked_pdf, paths.json_path};
  }
  const std::string extension = file_extension(path);
  const std::string_view written_extension = path.substr(path.size() - extension.size());
  const std::string base(without_ending(path.substr(0, path.size() - extension.size()), "_masked"));
  return {base + "_unmasked" + std::string(written_extension), base + "_metadata.json"};
}

std::string file_name_part(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && static_cast<unsigned char>(path[0]) < 0x80) path.remove_prefix(2);
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace orvessa::metadata
