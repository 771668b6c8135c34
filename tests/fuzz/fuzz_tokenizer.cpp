// libFuzzer target: the WordPiece tokenizer on arbitrary bytes (invalid UTF-8 included),
// cased and uncased. Token ranges must lie inside the input and never go backwards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ner/wordpiece.hpp"

namespace {
orvessa::ner::wordpiece_tokenizer make(bool lowercase) {
  orvessa::ner::tokenizer_settings settings;
  settings.do_lower_case = settings.strip_accents = lowercase;
  return orvessa::ner::make_wordpiece_tokenizer(
      {"[PAD]", "[UNK]", "[CLS]", "[SEP]", "a", "##a", "ı", "##ş", "i", "##̇", "Ahmet", "##ler", "中", "."},
      settings);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const orvessa::ner::wordpiece_tokenizer cased = make(false), uncased = make(true);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto* tokenizer : {&cased, &uncased}) {
    size_t previous_begin = 0;
    for (const auto& token : orvessa::ner::tokenize(*tokenizer, text)) {
      if (token.begin >= token.end || token.end > size || token.begin < previous_begin) __builtin_trap();
      if (token.id < 0 || static_cast<size_t>(token.id) >= tokenizer->id_to_token.size()) __builtin_trap();
      previous_begin = token.begin;
    }
  }
  return 0;
}
