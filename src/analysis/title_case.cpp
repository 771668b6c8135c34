#include "analysis/title_case.hpp"

#include <unicode/uchar.h>

#include "analysis/lexicon.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {

namespace {

struct word_span {
  std::size_t begin;
  std::size_t end;
  bool capitals;  // two letters or more, none lower case
};

std::vector<word_span> words_of(std::string_view text) {
  std::vector<word_span> words;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    if (!is_letter(base::read_code_point(text, next))) {
      pos = next;
      continue;
    }
    word_span word{pos, pos, true};
    std::size_t letters = 0;
    while (pos < text.size()) {
      next = pos;
      const char32_t c = base::read_code_point(text, next);
      if (!is_letter(c)) break;
      word.capitals = word.capitals && !u_islower(static_cast<UChar32>(c));
      ++letters;
      pos = next;
    }
    word.end = pos;
    word.capitals = word.capitals && letters >= 2;
    words.push_back(word);
  }
  return words;
}

// Whether only spaces, tabs and punctuation other than a line break stand between two words.
bool on_one_line(std::string_view text, const word_span& a, const word_span& b) {
  return text.substr(a.end, b.begin - a.end).find_first_of("\n\r") == std::string_view::npos;
}

char32_t lower_tr(char32_t c) {
  if (c == U'I') return U'ı';
  if (c == U'İ') return U'i';
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// A heading in capitals read in title case looks like a name to the engine ("HESAP ÖZETİ",
// "MÜŞTERİ ADI", "15 TRY"): a finding whose every word is an ordinary word, a code of three
// capitals, a word of one or two letters or no word at all is left out.
bool only_ordinary_words(std::string_view found) {
  for (const std::string& word : split_words(found)) {
    std::string letters;
    for (const char32_t c : decode_utf8(word))
      if (is_letter(c)) append_utf8(letters, c);
    const std::size_t length = text_length(letters);
    const bool ordinary =
        length <= 2 || is_common_word_form(letters) || (length == 3 && letters == uppercase(letters));
    if (!ordinary) return false;
  }
  return true;
}

}  // namespace

title_cased_text title_case_capital_runs(std::string_view text) {
  check_utf8(text);
  const std::vector<word_span> words = words_of(text);
  std::vector<bool> convert(words.size(), false);
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i].capitals && words[i + 1].capitals && on_one_line(text, words[i], words[i + 1]))
      convert[i] = convert[i + 1] = true;

  title_cased_text out;
  out.text.reserve(text.size());
  out.origin.reserve(text.size() + 1);
  std::size_t next_word = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    while (next_word < words.size() && words[next_word].end <= pos) ++next_word;
    const bool inside = next_word < words.size() && convert[next_word] && words[next_word].begin < pos;
    const std::size_t start = pos;
    char32_t c = base::read_code_point(text, pos);
    if (inside) c = lower_tr(c);
    const std::size_t before = out.text.size();
    append_utf8(out.text, c);
    out.origin.resize(out.origin.size() + (out.text.size() - before), start);
  }
  out.origin.push_back(text.size());
  return out;
}

std::vector<finding> collect_title_case_findings(std::string_view text, const ner_pipeline& engine) {
  const title_cased_text copy = title_case_capital_runs(text);
  if (copy.text == text) return {};
  const std::vector<text_chunk> own = split_into_located_chunks(text);
  const std::vector<text_chunk> chunks = split_into_located_chunks(copy.text);
  std::vector<finding> findings;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i < own.size() && own[i].text == chunks[i].text) continue;
    for (detection& result : engine(chunks[i].text)) {
      if (result.end <= result.start) continue;  // without offsets it cannot be placed in the text
      const std::size_t start = copy.origin[chunks[i].offset + result.start];
      const std::size_t end = copy.origin[chunks[i].offset + result.end];
      if (only_ordinary_words(text.substr(start, end - start))) continue;
      findings.push_back({std::string(text.substr(start, end - start)), std::move(result.entity_group), start,
                          end, detector::engine});
    }
  }
  return findings;
}

}  // namespace orvessa::analysis
