#pragma once
// Small Word documents for tests, written with libzip: the parts a DOCX reader needs and the
// paragraphs given, each a list of runs (text and optional run properties such as "<w:b/>").

#include <zip.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvessa::test_support {

struct docx_run {
  std::string text;
  std::string properties;  // the inside of <w:rPr>, empty for none
};
using docx_paragraph = std::vector<docx_run>;

inline std::string docx_paragraphs_xml(const std::vector<docx_paragraph>& paragraphs) {
  std::string xml;
  for (const docx_paragraph& paragraph : paragraphs) {
    xml += "<w:p>";
    for (const docx_run& run : paragraph) {
      xml += "<w:r>";
      if (!run.properties.empty()) xml += "<w:rPr>" + run.properties + "</w:rPr>";
      xml += "<w:t xml:space=\"preserve\">" + run.text + "</w:t></w:r>";
    }
    xml += "</w:p>";
  }
  return xml;
}

inline const char* docx_namespace() {
  return "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
}

// Writes a DOCX whose body holds `body` and whose first header holds `header` (when not empty).
inline void write_docx(const std::filesystem::path& path, const std::vector<docx_paragraph>& body,
                       const std::vector<docx_paragraph>& header = {}) {
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
       "</Types>"},
      {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " +
                                std::string(docx_namespace()) + "><w:body>" + docx_paragraphs_xml(body) +
                                "</w:body></w:document>"}};
  if (!header.empty())
    parts.push_back({"word/header1.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr " +
                         std::string(docx_namespace()) + ">" + docx_paragraphs_xml(header) + "</w:hdr>"});
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + path.string());
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("cannot add " + name);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// The bytes of one part of a ZIP file; empty when it is missing.
inline std::string zip_part(const std::filesystem::path& path, const std::string& name) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return "";
  std::string bytes;
  zip_stat_t stat;
  if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    bytes.resize(stat.size);
    if (file != nullptr) {
      zip_fread(file, bytes.data(), stat.size);
      zip_fclose(file);
    }
  }
  zip_discard(archive);
  return bytes;
}

}  // namespace orvessa::test_support
