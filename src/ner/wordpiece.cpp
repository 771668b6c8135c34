#include "ner/wordpiece.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fstream>

#include "base/utf8.hpp"
#include "ner/safetensors.hpp"

namespace orvessa::ner {

namespace {

bool is_whitespace(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || u_isUWhiteSpace(c);
}

bool is_control(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
      return true;
    default:
      return false;
  }
}

bool is_chinese(char32_t c) {
  return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x20000 && c <= 0x2a6df) ||
         (c >= 0x2a700 && c <= 0x2b73f) || (c >= 0x2b740 && c <= 0x2b81f) || (c >= 0x2b920 && c <= 0x2ceaf) ||
         (c >= 0xf900 && c <= 0xfaff) || (c >= 0x2f800 && c <= 0x2fa1f);
}

bool is_punctuation(char32_t c) {
  if ((c >= 0x21 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
      (c >= 0x7b && c <= 0x7e))
    return true;
  switch (u_charType(c)) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

// A character of the normalised text with the byte range of the input it came from.
struct normalized_char {
  char32_t c;
  size_t begin;
  size_t end;
};

void push_lowercased(std::vector<normalized_char>& out, char32_t c, size_t begin, size_t end,
                     bool lowercase) {
  if (!lowercase) {
    out.push_back({c, begin, end});
  } else if (c == 0x130) {  // the one full lowercase mapping of more than one character
    out.push_back({U'i', begin, end});
    out.push_back({0x307, begin, end});
  } else {
    out.push_back({static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), begin, end});
  }
}

std::vector<normalized_char> normalize(const tokenizer_settings& settings, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = settings.strip_accents ? icu::Normalizer2::getNFDInstance(status) : nullptr;
  if (U_FAILURE(status)) throw model_error("ICU has no NFD normaliser");
  std::vector<normalized_char> out;
  out.reserve(text.size());
  icu::UnicodeString decomposition;
  for (size_t i = 0; i < text.size();) {
    const size_t begin = i;
    char32_t c = base::next_code_point_or_replacement(text, i);
    if (c == 0 || c == 0xfffd || is_control(c)) continue;
    if (is_whitespace(c)) c = U' ';
    const bool chinese = settings.tokenize_chinese_chars && is_chinese(c);
    if (chinese) out.push_back({U' ', begin, i});
    if (nfd && nfd->getDecomposition(static_cast<UChar32>(c), decomposition)) {
      for (int32_t k = 0; k < decomposition.length();) {
        const UChar32 part = decomposition.char32At(k);
        k += U16_LENGTH(part);
        if (u_charType(part) != U_NON_SPACING_MARK)
          push_lowercased(out, static_cast<char32_t>(part), begin, i, settings.do_lower_case);
      }
    } else if (!(nfd && u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK)) {
      push_lowercased(out, c, begin, i, settings.do_lower_case);
    }
    if (chinese) out.push_back({U' ', begin, i});
  }
  return out;
}

void wordpiece_word(const wordpiece_tokenizer& tokenizer, const normalized_char* chars, size_t count,
                    std::vector<token>& out, std::string& word, std::vector<size_t>& char_offsets,
                    std::string& candidate) {
  const token unknown{tokenizer.unk_id, chars[0].begin, chars[count - 1].end};
  if (count > tokenizer.max_input_chars_per_word) {
    out.push_back(unknown);
    return;
  }
  word.clear();
  char_offsets.clear();
  for (size_t k = 0; k < count; ++k) {
    char_offsets.push_back(word.size());
    base::append_utf8(word, chars[k].c);
  }
  char_offsets.push_back(word.size());

  const size_t first = out.size();
  for (size_t start = 0; start < count;) {
    size_t end = count;
    int found = -1;
    for (; end > start; --end) {
      candidate.assign(start > 0 ? "##" : "");
      candidate.append(word, char_offsets[start], char_offsets[end] - char_offsets[start]);
      if (const auto it = tokenizer.token_to_id.find(std::string_view(candidate));
          it != tokenizer.token_to_id.end()) {
        found = it->second;
        break;
      }
    }
    if (found < 0) {
      out.resize(first);
      out.push_back(unknown);
      return;
    }
    out.push_back({found, chars[start].begin, chars[end - 1].end});
    start = end;
  }
}

int required_id(const wordpiece_tokenizer& tokenizer, const std::string& name) {
  const auto it = tokenizer.token_to_id.find(name);
  if (it == tokenizer.token_to_id.end()) throw model_error("the vocabulary lacks the token " + name);
  return it->second;
}

}  // namespace

wordpiece_tokenizer make_wordpiece_tokenizer(std::vector<std::string> vocab, tokenizer_settings settings) {
  wordpiece_tokenizer tokenizer;
  tokenizer.settings = std::move(settings);
  tokenizer.id_to_token = std::move(vocab);
  tokenizer.token_to_id.reserve(tokenizer.id_to_token.size());
  for (size_t id = 0; id < tokenizer.id_to_token.size(); ++id)  // a repeated token keeps its last id
    tokenizer.token_to_id.insert_or_assign(tokenizer.id_to_token[id], static_cast<int>(id));
  tokenizer.unk_id = required_id(tokenizer, tokenizer.settings.unk_token);
  tokenizer.cls_id = required_id(tokenizer, tokenizer.settings.cls_token);
  tokenizer.sep_id = required_id(tokenizer, tokenizer.settings.sep_token);
  return tokenizer;
}

wordpiece_tokenizer load_wordpiece_tokenizer(const std::filesystem::path& vocab_txt,
                                             tokenizer_settings settings) {
  std::ifstream in(vocab_txt, std::ios::binary);
  if (!in) throw model_error("cannot open '" + vocab_txt.string() + "'");
  std::vector<std::string> vocab;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    vocab.push_back(std::move(line));
  }
  if (vocab.empty()) throw model_error("'" + vocab_txt.string() + "' is empty");
  return make_wordpiece_tokenizer(std::move(vocab), std::move(settings));
}

std::vector<token> tokenize(const wordpiece_tokenizer& tokenizer, std::string_view text) {
  const std::vector<normalized_char> chars = normalize(tokenizer.settings, text);
  std::vector<token> tokens;
  std::string word, candidate;
  std::vector<size_t> char_offsets;
  size_t word_start = 0;
  for (size_t k = 0; k <= chars.size(); ++k) {
    const bool at_end = k == chars.size();
    const bool space = !at_end && is_whitespace(chars[k].c);
    const bool punctuation = !at_end && !space && is_punctuation(chars[k].c);
    if (at_end || space || punctuation) {
      if (k > word_start)
        wordpiece_word(tokenizer, &chars[word_start], k - word_start, tokens, word, char_offsets, candidate);
      if (punctuation) wordpiece_word(tokenizer, &chars[k], 1, tokens, word, char_offsets, candidate);
      word_start = k + 1;
    }
  }
  return tokens;
}

std::string decode_wordpieces(const std::vector<std::string>& pieces) {
  static const std::pair<std::string_view, std::string_view> cleanups[] = {
      {" .", "."},   {" ?", "?"},           {" !", "!"},   {" ,", ","},     {" ' ", "'"},   {" n't", "n't"},
      {" 'm", "'m"}, {" do not", " don't"}, {" 's", "'s"}, {" 've", "'ve"}, {" 're", "'re"}};
  std::string result;
  std::string piece;
  for (size_t i = 0; i < pieces.size(); ++i) {
    piece = pieces[i];
    if (i != 0) {
      if (piece.starts_with("##"))
        piece.erase(0, 2);
      else
        piece.insert(0, 1, ' ');
    }
    for (const auto& [from, to] : cleanups) {
      std::string replaced;
      size_t position = 0;
      for (size_t hit; (hit = piece.find(from, position)) != std::string::npos; position = hit + from.size())
        replaced.append(piece, position, hit - position).append(to);
      replaced.append(piece, position);
      piece = std::move(replaced);
    }
    result += piece;
  }
  return result;
}

}  // namespace orvessa::ner
