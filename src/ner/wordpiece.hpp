#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ner/model_config.hpp"

namespace orvessa::ner {

struct string_hash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// BERT's WordPiece tokenizer over a vocab.txt, as HuggingFace's fast tokenizer runs it:
// clean text, CJK padding, optional accent stripping and lowercasing, splitting at
// whitespace and punctuation, then longest-match-first pieces ("##" marks a piece that
// continues a word; a word of more than 100 characters or without pieces is [UNK]).
struct wordpiece_tokenizer {
  tokenizer_settings settings;
  std::vector<std::string> id_to_token;
  std::unordered_map<std::string, int, string_hash, std::equal_to<>> token_to_id;
  int unk_id = 0;
  int cls_id = 0;
  int sep_id = 0;
  size_t max_input_chars_per_word = 100;
};

// One token with the byte range of the input text it came from.
struct token {
  int id = 0;
  size_t begin = 0;
  size_t end = 0;
};

wordpiece_tokenizer make_wordpiece_tokenizer(std::vector<std::string> vocab, tokenizer_settings settings);
wordpiece_tokenizer load_wordpiece_tokenizer(const std::filesystem::path& vocab_txt,
                                             tokenizer_settings settings);

// The tokens of a UTF-8 text, without [CLS] and [SEP]. Invalid UTF-8 bytes count as
// U+FFFD, which the cleaning step removes.
std::vector<token> tokenize(const wordpiece_tokenizer& tokenizer, std::string_view text);

// The WordPiece decoder: pieces after the first lose their "##" or gain a leading
// space, and each piece gets the usual spacing clean-up (" ." -> "." and so on).
std::string decode_wordpieces(const std::vector<std::string>& pieces);

}  // namespace orvessa::ner
