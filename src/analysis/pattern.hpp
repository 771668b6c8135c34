#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

// The program's pattern dialect: a backtracking, leftmost-first regular expression
// language (the common Perl/Python subset) with fixed Unicode rules that do not
// depend on the engine underneath:
//   \d  any decimal digit (general category Nd)
//   \s  whitespace as in text.hpp (Zs, or bidi class WS, B or S)
//   \w  word character as in text.hpp (\D \S \W negate); \b, \B boundaries over it, the start and
//       end of the text counting as non-word sides
//   .   any code point but line feed; with dot_all, any code point
//   case_insensitive: two code points match when their simple lowercase mappings are
//       equal, and i/I/ı/İ match one another, as do s/S/ſ; a code point matches a
//       class when it or one of its case partners is in the class ([a-z] takes
//       A-Z, ı, İ, ſ and the Kelvin sign, not ç ğ ö ş ü).
// Constructs: literals, escapes (\. \\ \n \t \xhh \uhhhh ...), classes with ranges and
// negation, (...) (?:...) (?=...) (?!...) (?<=...) (?<!...), alternation, ^ $ \A \Z,
// the quantifiers ? * + {n} {n,} {n,m} {,m}, each optionally lazy (?) or possessive
// (+), and \G (the position where the search starts or resumes).
// Every pattern compiles to PCRE2 (UTF, JIT); patterns and texts are UTF-8.
namespace orvessa::analysis {

struct pattern_flags {
  bool case_insensitive = false;
  bool dot_all = false;
};

// A compiled pattern; copies share the compiled code, which is immutable.
struct pattern {
  std::string source;
  pattern_flags flags;
  std::string engine_source;  // the PCRE2 pattern it was compiled from
  std::uint32_t group_count = 0;
  std::shared_ptr<const pcre2_real_code_8> code;
};

// A match as byte offsets into the searched text.
struct match_span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const match_span&) const = default;
};

// Raises std::runtime_error for a malformed pattern or invalid UTF-8.
pattern compile_pattern(std::string_view source, pattern_flags flags = {});
// The dialect translated to PCRE2 syntax (what compile_pattern compiles).
std::string translate_pattern(std::string_view source, pattern_flags flags = {});

// All non-overlapping matches, left to right; after a match the search resumes at
// its end (an empty match is never followed by another empty match at the same place).
std::vector<std::string> find_all(const pattern& p, std::string_view text);
std::vector<match_span> find_all_spans(const pattern& p, std::string_view text);
// The leftmost match that starts at or after byte offset `from` (a code point
// boundary); lookbehinds see the text before `from`, and \G matches at `from`.
std::optional<match_span> find_first(const pattern& p, std::string_view text, std::size_t from = 0);
// find_all_spans of "(?:start).*?(?:end)" under dot_all, in time linear in the text:
// from each match of `start` to the end of the nearest match of `end` that begins
// at or after it. The general pattern rescans to the end of the text from every
// start that no end follows; here, once no end is found after a position, no later
// start is searched for an end again. Exact when `start` matches at most one way at
// any position and never matches the empty text (a list of literal alternatives none
// of which is a prefix of another, for example); raises std::invalid_argument when
// `start` matches the empty text.
// With `longest`, a start whose nearest end would make a match longer than that many bytes
// has no match, as if no end followed it (an address keyword with no house number after it
// does not run on to one a page further down).
std::vector<match_span> find_all_to_nearest(const pattern& start, const pattern& end, std::string_view text,
                                            std::size_t longest = std::string_view::npos);
// Every match that find_all reports replaced by `replacement`, inserted literally.
std::string substitute_all(const pattern& p, std::string_view text, std::string_view replacement);
// When the pattern matches a prefix of the text: the texts of its capturing groups in
// order ("" for a group that took no part in the match).
std::optional<std::vector<std::string>> match_at_start(const pattern& p, std::string_view text);
// A pattern source that matches exactly `text`.
std::string escape(std::string_view text);

}  // namespace orvessa::analysis
