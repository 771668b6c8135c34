// Translates the dialect described in pattern.hpp into PCRE2 syntax, compiles it and runs searches
// over UTF-8 text. A source is decoded to code points, a translator rewrites it in one
// left-to-right pass, and the result is compiled and shared through a reference-counted pointer.
// Flags are spelled out in the translated text, not passed to PCRE2 as options. The search
// functions check the text as UTF-8 and then open a matcher, which skips PCRE2's own check, so
// that order has to stay. The macro has to be defined before pcre2.h is included, since it selects
// the 8-bit functions and types.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "analysis/pattern.hpp"

#include <pcre2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "analysis/text.hpp"
#include "base/utf8.hpp"

namespace orvessa::analysis {
namespace {

// The classes the dialect spells out. Letters and numbers use PCRE2's own Unicode
// properties (a numeric type is exactly general category N), which keeps compiled
// patterns small; whitespace and case partners come from ICU.
constexpr std::string_view word_class_body = "\\p{L}\\p{N}_";
// The two digit forms are complete items that can stand alone or be appended inside a class;
// word_class_body is only the inside of a class and needs brackets around it.
constexpr std::string_view digit_class = "\\p{Nd}";
constexpr std::string_view non_digit_class = "\\P{Nd}";

struct unicode_tables {
  icu::UnicodeSet whitespace;
  icu::UnicodeSet non_whitespace;
  // Case partners: code points whose simple lowercase mappings are equal, with ı
  // joined to i and ſ to s. Only groups of two or more are kept, keyed by member.
  std::vector<std::vector<char32_t>> groups;
  // Holds an index into groups. A code point that is absent here has no case partner and is
  // written as a plain literal.
  std::unordered_map<char32_t, std::size_t> group_of;
};

// Two code points are partners when this returns the same key: I, i, İ and ı all give i. The two
// special cases are needed because ı and ſ are already lowercase, so u_tolower leaves them as they
// are and they would otherwise be keys of their own.
char32_t case_key(char32_t c) {
  const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  if (lower == U'\u0131') return U'i';
  if (lower == U'\u017F') return U's';
  return lower;
}

unicode_tables build_tables() {
  unicode_tables tables;
  UErrorCode status = U_ZERO_ERROR;
  tables.whitespace.applyPattern(icu::UnicodeString(u"[[:Zs:][:bc=WS:][:bc=B:][:bc=S:]]"), status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot build the Unicode tables of the pattern engine");
  tables.non_whitespace = tables.whitespace;
  tables.non_whitespace.complement();

  // Only code points that change when lowercased can have a partner other than
  // their own lowercase (ı and ſ are reached as keys).
  icu::UnicodeSet changing(icu::UnicodeString(u"[[:Changes_When_Lowercased:]\\u0131\\u017F]"), status);
  // One status serves both sets: ICU calls do nothing once it holds a failure, so it is tested
  // after each use, before the set is read.
  if (U_FAILURE(status)) throw std::runtime_error("cannot build the Unicode tables of the pattern engine");
  std::unordered_map<char32_t, std::vector<char32_t>> by_key;
  for (int32_t range = 0; range < changing.getRangeCount(); ++range) {
    for (UChar32 code_point = changing.getRangeStart(range); code_point <= changing.getRangeEnd(range);
         ++code_point) {
      const auto c = static_cast<char32_t>(code_point);
      const char32_t key = case_key(c);
      // A code point that is its own key adds nothing here; the key joins its group when the first
      // partner turns up. Ranges are walked upwards, so the group of i fills as i, I, İ, ı.
      if (key != c) {
        auto& members = by_key[key];
        if (members.empty()) members.push_back(key);
        members.push_back(c);
      }
    }
  }
  // The map's iteration order is unspecified, which does no harm: an index has meaning only within
  // this one instance, and a code point has one key, so it lands in one group.
  for (auto& [key, members] : by_key) {
    const std::size_t index = tables.groups.size();
    for (char32_t member : members) tables.group_of[member] = index;
    tables.groups.push_back(std::move(members));
  }
  return tables;
}

// Built on first use and then shared read-only; initialisation of a local static is thread-safe,
// and if building throws, the next call tries again.
const unicode_tables& tables() {
  static const unicode_tables instance = build_tables();
  return instance;
}

// The longest result, \x{10FFFF}, takes 10 characters and the terminator, so the buffer has room
// to spare.
std::string hex_escape(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Whatever is not an ASCII letter or digit is written in hexadecimal, so a character with a
// meaning in PCRE2 can never act as syntax: "." becomes \x{2E} and "{" becomes \x{7B}.
std::string literal(char32_t c) {
  return is_ascii_alnum(c) ? std::string(1, static_cast<char>(c)) : hex_escape(c);
}

// The body of a PCRE2 class for the set; surrogates never occur in UTF-8 text.
std::string class_body(const icu::UnicodeSet& set) {
  std::string body;
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    auto start = static_cast<char32_t>(set.getRangeStart(i));
    auto end = static_cast<char32_t>(set.getRangeEnd(i));
    const auto add = [&](char32_t from, char32_t to) {
      if (from > to) return;
      body += hex_escape(from);
      if (to != from) body += "-" + hex_escape(to);
    };
    // PCRE2 refuses surrogate code points in UTF mode, so a range that touches them is cut in two:
    // D000 to F000 becomes D000-D7FF and E000-F000. When the range starts or ends inside the
    // surrogates, one half has from > to and add drops it.
    if (start <= 0xDFFF && end >= 0xD800) {
      add(start, 0xD7FF);
      add(0xE000, end);
    } else {
      add(start, end);
    }
  }
  return body;
}

// Adds every case partner of every member.
void close_over_case(icu::UnicodeSet& set) {
  const unicode_tables& t = tables();
  for (const auto& group : t.groups) {
    bool any = false;
    for (char32_t member : group) any = any || set.contains(static_cast<UChar32>(member));
    if (any)
      for (char32_t member : group) set.add(static_cast<UChar32>(member));
  }
}

// \b (or \B when at_boundary is false). Where the pattern itself guarantees a word
// character on one side, only the other side needs a look: "\b\d" is "(?<!W)\d".
// That keeps the common forms cheap to search.
std::string word_boundary(bool at_boundary, bool word_before, bool word_after) {
  const std::string w = "[" + std::string(word_class_body) + "]";
  // When both sides are known to be word characters this branch decides alone, which is still
  // right: "\d\b\d" becomes a digit, "no word character ahead" and a digit, which can never match,
  // just as the boundary demands.
  if (word_before) return (at_boundary ? "(?!" : "(?=") + w + ")";
  if (word_after) return (at_boundary ? "(?<!" : "(?<=") + w + ")";
  // With neither side known, both directions are spelled out. At the start or end of the text the
  // positive looks fail and the negative ones hold, which is what makes the text's edges count as
  // non-word sides.
  if (at_boundary) return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
  return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
}

struct translator {
  std::u32string source;
  pattern_flags flags;
  std::string original;
  std::size_t pos = 0;
  std::string out;

  // The position counts code points of the decoded source, not bytes, and is wherever pos stands
  // when the error is noticed, often just past the character at fault.
  [[noreturn]] void fail(const std::string& message) const {
    throw std::runtime_error("invalid pattern '" + original + "': " + message + " at position " +
                             std::to_string(pos));
  }

  bool at_end() const { return pos >= source.size(); }
  // Gives 0 past the end, which equals none of the syntax characters it is compared with, so
  // callers can look ahead without a bounds check.
  char32_t peek(std::size_t ahead = 0) const { return pos + ahead < source.size() ? source[pos + ahead] : 0; }

  // Takes exactly the given number of digits; the end of the source reads as 0 and fails like any
  // other non-digit. Eight digits at most are asked for, which fit in 32 bits, so the range test
  // below sees the true value.
  unsigned hex_value(std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char32_t c = peek();
      unsigned digit;
      if (c >= U'0' && c <= U'9')
        digit = c - U'0';
      else if (c >= U'a' && c <= U'f')
        digit = c - U'a' + 10;
      else if (c >= U'A' && c <= U'F')
        digit = c - U'A' + 10;
      else
        fail("incomplete hexadecimal escape");
      value = value * 16 + digit;
      ++pos;
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) fail("escape outside Unicode");
    return value;
  }

  // A code point written as an escape (after the backslash), or nothing when the
  // escape is not a single code point. Raises for unknown ASCII letter escapes.
  std::optional<char32_t> escaped_code_point(char32_t c, bool in_class) {
    switch (c) {
      case U'n':
        return U'\n';
      case U't':
        return U'\t';
      case U'r':
        return U'\r';
      case U'f':
        return U'\f';
      case U'v':
        return U'\v';
      case U'a':
        return U'\a';
      case U'x':
        return hex_value(2);
      case U'u':
        return hex_value(4);
      case U'U':
        return hex_value(8);
      case U'b':
        if (in_class) return U'\b';
        return std::nullopt;
      default:
        break;
    }
    // Punctuation and non-ASCII characters stand for themselves, so "\." is a full stop. A
    // remaining ASCII letter or digit yields nothing and the callers turn that into an error; that
    // is why "\1" is rejected instead of being read as a back-reference or as the digit 1.
    if (c < 0x80 && is_ascii_alnum(c)) return std::nullopt;
    return c;
  }

  // Case-insensitivity is written into the pattern as a class of partners: "I" under the flag
  // becomes [\x{69}\x{49}\x{130}\x{131}]. PCRE2's own caseless option is not used, as its partners
  // differ from the dialect's.
  std::string literal_under_flags(char32_t c) const {
    if (flags.case_insensitive) {
      const unicode_tables& t = tables();
      if (auto found = t.group_of.find(c); found != t.group_of.end()) {
        std::string body;
        for (char32_t member : t.groups[found->second]) body += hex_escape(member);
        return "[" + body + "]";
      }
    }
    return literal(c);
  }

  // Collects single characters, ranges and whitespace in an ICU set, and digit and word escapes as
  // PCRE2 properties in a string; the two are joined into one class at the end. Leaves pos just
  // after the closing bracket.
  void parse_class() {
    // pos is just after '['.
    bool negated = false;
    if (peek() == U'^') {
      negated = true;
      ++pos;
    }
    icu::UnicodeSet members;
    std::string properties;
    // \W cannot be joined to other members of a PCRE2 class through properties, and
    // written out it is large: it is handled beside the class.
    bool non_word = false;
    // A "]" in first place is a member, not the end, also after "^": "[]a]" holds "]" and "a". It
    // follows that a class always has at least one member.
    bool first = true;
    while (true) {
      if (at_end()) fail("unterminated character class");
      char32_t c = source[pos++];
      if (c == U']' && !first) break;
      first = false;
      std::optional<char32_t> single;
      if (c == U'\\') {
        if (at_end()) fail("pattern ends with a backslash");
        const char32_t e = source[pos++];
        switch (e) {
          case U'd':
            properties += digit_class;
            continue;
          case U'D':
            properties += non_digit_class;
            continue;
          case U'w':
            properties += word_class_body;
            continue;
          case U'W':
            non_word = true;
            continue;
          case U's':
            members.addAll(tables().whitespace);
            continue;
          case U'S':
            members.addAll(tables().non_whitespace);
            continue;
          default:
            break;
        }
        single = escaped_code_point(e, true);
        if (!single) fail(std::string("bad escape \\") + static_cast<char>(e));
      } else {
        single = c;
      }
      // A range, unless the hyphen closes the class.
      if (peek() == U'-' && peek(1) != U']' && peek(1) != 0) {
        // Reached only when something other than "]" follows the hyphen, so "[a-]" holds "a" and
        // "-". The upper end may be an escape for one code point, but a set such as "\d" has no
        // single value and is an error there.
        ++pos;
        char32_t last = source[pos++];
        if (last == U'\\') {
          if (at_end()) fail("pattern ends with a backslash");
          const char32_t e = source[pos++];
          auto value = escaped_code_point(e, true);
          if (!value) fail("bad character range");
          last = *value;
        }
        if (last < *single) fail("bad character range");
        members.add(static_cast<UChar32>(*single), static_cast<UChar32>(last));
      } else {
        members.add(static_cast<UChar32>(*single));
      }
    }
    // Partners are added before the negation is applied: "[^k]" under the flag has to exclude K
    // and the Kelvin sign as well, which adding partners to the finished complement would undo.
    if (flags.case_insensitive) close_over_case(members);
    const std::string body = properties + class_body(members);
    const std::string word = "[" + std::string(word_class_body) + "]";
    const std::string non_word_class = "[^" + std::string(word_class_body) + "]";
    if (non_word) {
      // [\Wx] is "a non-word character or x"; [^\Wx] is "a word character but not x".
      if (body.empty())
        out += negated ? word : non_word_class;
      else if (negated)
        out += "(?:(?![" + body + "])" + word + ")";
      else
        out += "(?:" + non_word_class + "|[" + body + "])";
      return;
    }
    out += (negated ? "[^" : "[") + body + "]";
  }

  // The quantifier {n}, {n,}, {,m} or {n,m} in PCRE2 syntax when the brace at pos
  // starts one (pos then moves past it); otherwise the brace is a literal.
  std::optional<std::string> parse_braces() {
    // Works on a copy of pos, so when the brace turns out to be a literal, pos still stands on it
    // and the caller can go on from there.
    std::size_t p = pos + 1;
    std::string low, high;
    while (p < source.size() && source[p] >= U'0' && source[p] <= U'9') low += static_cast<char>(source[p++]);
    bool comma = false;
    if (p < source.size() && source[p] == U',') {
      comma = true;
      ++p;
      while (p < source.size() && source[p] >= U'0' && source[p] <= U'9')
        high += static_cast<char>(source[p++]);
    }
    // "{}", "{x" and "{3" without its closing brace are literals, while "{,}" is a quantifier with
    // no upper limit.
    if (p >= source.size() || source[p] != U'}' || (low.empty() && !comma)) return std::nullopt;
    // Five digits keep std::stoul below from overflowing. PCRE2's own limit is lower, so a count
    // such as 99999 gets past this test and is refused when the pattern is compiled.
    if (low.size() > 5 || high.size() > 5) fail("repeat count too large");
    if (!low.empty() && !high.empty() && std::stoul(high) < std::stoul(low))
      fail("min repeat greater than max");
    pos = p + 1;
    // A missing minimum is written as 0: "{,3}" gives "{0,3}", "{2,}" stays "{2,}" and "{4}" stays
    // "{4}". The callers that ask whether an item may be absent rely on this by looking for a
    // leading "{0".
    return "{" + (low.empty() ? std::string("0") : low) + (comma ? "," + high : std::string()) + "}";
  }

  // A trial parse with pos put back afterwards, so that "a+{x" is accepted with a literal brace
  // while "a+{2}" counts as a second quantifier.
  bool quantifier_follows() {
    if (peek() == U'*' || peek() == U'+' || peek() == U'?') return true;
    if (peek() != U'{') return false;
    const std::size_t saved = pos;
    const bool found = parse_braces().has_value();
    pos = saved;
    return found;
  }

  // True when the text at pos is certain to start with a word character in any
  // match: a \d, a \w or a literal word character that is not made optional.
  bool word_atom_follows() {
    std::size_t p = pos;
    if (p + 1 < source.size() && source[p] == U'\\' && (source[p + 1] == U'd' || source[p + 1] == U'w')) {
      p += 2;
    } else if (p < source.size() && source[p] != U'\\' && is_word_character(source[p])) {
      p += 1;
    } else {
      return false;
    }
    // "\d?" and "\d*" can match nothing, so what comes next in the text is unknown. Answering
    // false is always correct here: it only makes the boundary take its longer, general form.
    if (p < source.size() && (source[p] == U'?' || source[p] == U'*')) return false;
    if (p < source.size() && source[p] == U'{') {
      const std::size_t saved = pos;
      pos = p;
      const auto braces = parse_braces();
      pos = saved;
      // Goes by the first digit alone, so "{03}" also counts as optional; that costs the shorter
      // form of the boundary, not its meaning.
      if (braces && braces->rfind("{0", 0) == 0) return false;
    }
    return true;
  }

  // Each turn of the loop consumes one item of the source and appends its translation.
  // quantifiable tells whether a quantifier may come next; after_word is cleared on every turn, so
  // only the item directly before a boundary can vouch for a word character.
  void translate() {
    int depth = 0;
    bool quantifiable = false;
    // Whether the code point before the current position is certainly a word character.
    bool after_word = false;
    while (!at_end()) {
      const bool word_before = after_word;
      after_word = false;
      const char32_t c = source[pos++];
      switch (c) {
        case U'\\': {
          if (at_end()) fail("pattern ends with a backslash");
          const char32_t e = source[pos++];
          quantifiable = true;
          switch (e) {
            case U'd':
              out += digit_class;
              after_word = true;
              continue;
            case U'D':
              out += non_digit_class;
              continue;
            case U'w':
              out += "[" + std::string(word_class_body) + "]";
              after_word = true;
              continue;
            case U'W':
              out += "[^" + std::string(word_class_body) + "]";
              continue;
            case U's':
              out += "[" + class_body(tables().whitespace) + "]";
              continue;
            case U'S':
              out += "[^" + class_body(tables().whitespace) + "]";
              continue;
            case U'b':
              out += word_boundary(true, word_before, word_atom_follows());
              quantifiable = false;
              continue;
            case U'B':
              out += word_boundary(false, word_before, word_atom_follows());
              quantifiable = false;
              continue;
            case U'A':
              out += "\\A";
              quantifiable = false;
              continue;
            // The dialect's \Z is the very end of the text. PCRE2's \Z would also match before a
            // final line feed, hence \z. The "$" further down is passed on unchanged and does
            // match before a final line feed.
            case U'Z':
              out += "\\z";
              quantifiable = false;
              continue;
            case U'G':
              out += "\\G";
              quantifiable = false;
              continue;
            default:
              break;
          }
          const auto value = escaped_code_point(e, false);
          if (!value) fail(std::string("bad escape \\") + static_cast<char>(e));
          out += literal_under_flags(*value);
          continue;
        }
        case U'[':
          parse_class();
          quantifiable = true;
          continue;
        case U'(': {
          // A group that opens with "?" has to be one of these; others, such as named groups and
          // inline options, are refused. Comparing near the end of the source is fine, as compare
          // shortens the piece it takes.
          static const std::u32string_view openers[] = {U"?:", U"?=", U"?!", U"?<=", U"?<!"};
          std::string opener = "(";
          if (peek() == U'?') {
            bool known = false;
            for (std::u32string_view o : openers) {
              if (source.compare(pos, o.size(), o) == 0) {
                for (char32_t oc : o) opener += static_cast<char>(oc);
                pos += o.size();
                known = true;
                break;
              }
            }
            if (!known) fail("unsupported group construct");
          }
          out += opener;
          ++depth;
          quantifiable = false;
          continue;
        }
        case U')':
          if (--depth < 0) fail("unbalanced parenthesis");
          out += ")";
          quantifiable = true;
          continue;
        case U'|':
          out += "|";
          quantifiable = false;
          continue;
        case U'^':
          out += "^";
          quantifiable = false;
          continue;
        case U'$':
          out += "$";
          quantifiable = false;
          continue;
        case U'.':
          // Both forms say outright what they match, so neither depends on PCRE2's dot-all option
          // or newline setting.
          out += flags.dot_all ? "(?s:.)" : "[^\\n]";
          quantifiable = true;
          continue;
        case U'*':
        case U'+':
        case U'?':
        case U'{': {
          std::string quantifier(1, static_cast<char>(c));
          if (c == U'{') {
            // parse_braces expects pos on the brace, which the loop has already consumed. If the
            // brace proves to be a literal, pos is moved past it again, and "a{x" comes out as
            // a\x{7B}x.
            --pos;
            auto braces = parse_braces();
            if (!braces) {
              ++pos;
              out += literal_under_flags(c);
              quantifiable = true;
              continue;
            }
            quantifier = *braces;
          }
          // Refuses a quantifier at the start of the pattern or after "(", "|", an anchor, a
          // boundary or another quantifier.
          if (!quantifiable) fail("nothing to repeat");
          out += quantifier;
          // The last character is still a word character only if the item must occur at least
          // once: after "\d{2,}" a "\b" can use the short form, after "\d*" it cannot.
          after_word =
              word_before && quantifier != "?" && quantifier != "*" && quantifier.rfind("{0", 0) != 0;
          if (peek() == U'?' || peek() == U'+') out += static_cast<char>(source[pos++]);
          if (quantifier_follows()) fail("multiple repeat");
          quantifiable = false;
          continue;
        }
        default:
          out += literal_under_flags(c);
          quantifiable = true;
          after_word = is_word_character(c);
          continue;
      }
    }
    if (depth != 0) fail("missing closing parenthesis");
  }
};

// The shared pointer holds the code as const, while PCRE2's free function wants it mutable, hence
// the cast.
struct code_deleter {
  void operator()(const pcre2_code* code) const { pcre2_code_free(const_cast<pcre2_code*>(code)); }
};

std::string engine_error(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

// One search session over one text. The JIT machine stack (32 KB) serves ordinary
// searches; a search that needs more (a long lazy span) is run again with a large one.
struct matcher {
  // Held by reference, as the text is held by view: both must outlive the matcher.
  const pattern& compiled;
  std::string_view text;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data;
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context;
  std::unique_ptr<pcre2_jit_stack, decltype(&pcre2_jit_stack_free)> stack{nullptr, &pcre2_jit_stack_free};

  matcher(const pattern& p, std::string_view t)
      : compiled(p),
        text(t),
        data(p.code ? pcre2_match_data_create_from_pattern(p.code.get(), nullptr) : nullptr,
             &pcre2_match_data_free),
        context(pcre2_match_context_create(nullptr), &pcre2_match_context_free) {
    // The members are initialised before this test runs, which is why the match data above is
    // created only when there is code. A default-constructed pattern has none and ends here.
    if (!p.code) throw std::runtime_error("pattern is not compiled");
    if (!data || !context) throw std::bad_alloc();
  }

  // The match at or after `offset`; the text has been checked as UTF-8.
  std::optional<match_span> search(std::size_t offset, std::uint32_t options = 0) {
    // With the UTF check off, PCRE2 takes both the text and the offset on trust, so the offset has
    // to lie on a character boundary; otherwise the behaviour is undefined.
    const auto run = [&] {
      return pcre2_match(compiled.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), offset,
                         options | PCRE2_NO_UTF_CHECK, data.get(), context.get());
    };
    int rc = run();
    // The large stack starts at 256 KB and may grow to 256 MB. It stays assigned to the context,
    // so later searches of this session use it straight away; if even that is not enough, the
    // error is raised below.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !stack) {
      stack.reset(pcre2_jit_stack_create(256 * 1024, 256 * 1024 * 1024, nullptr));
      if (!stack) throw std::bad_alloc();
      pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
      rc = run();
    }
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw std::runtime_error("pattern '" + compiled.source + "' failed: " + engine_error(rc));
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    return match_span{vector[0], vector[1]};
  }

  // Reads the match data of the latest search, so it is meaningful only after one that succeeded
  // and before the next. Each group has two entries, start and end; index 0 is the whole match.
  std::string group(std::uint32_t index) const {
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
    if (vector[2 * index] == PCRE2_UNSET) return {};
    return std::string(text.substr(vector[2 * index], vector[2 * index + 1] - vector[2 * index]));
  }
};

template <typename Visit>
void for_each_match(const pattern& p, std::string_view text, Visit visit) {
  check_utf8(text);
  matcher m(p, text);
  std::size_t pos = 0;
  bool previous_empty = false;
  while (pos <= text.size()) {
    // After an empty match the search starts at the same place but may not be empty there, so the
    // loop always moves on. "a*" over "baa" gives 0-0, then 1-3, then 3-3, after which nothing is
    // left. The loop condition allows pos to equal the size so that an empty match at the end is
    // found.
    const auto found = m.search(pos, previous_empty ? PCRE2_NOTEMPTY_ATSTART : 0);
    if (!found) break;
    visit(*found);
    previous_empty = found->begin == found->end;
    pos = found->end;
  }
}

}  // namespace

std::string translate_pattern(std::string_view source, pattern_flags flags) {
  check_utf8(source);
  translator t{decode_utf8(source), flags, std::string(source), 0, {}};
  t.translate();
  return t.out;
}

pattern compile_pattern(std::string_view source, pattern_flags flags) {
  pattern p;
  p.source = std::string(source);
  p.flags = flags;
  p.engine_source = translate_pattern(source, flags);

  std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) throw std::bad_alloc();
  // With "." translated away, "$" is what still depends on the newline convention; setting it here
  // keeps that independent of how the PCRE2 library was built.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.engine_source.data()), p.engine_source.size(),
                    PCRE2_UTF | PCRE2_UCP, &error, &offset, context.get());
  if (!code) throw std::runtime_error("invalid pattern '" + p.source + "': " + engine_error(error));
  // Without JIT support the interpreter runs the same code, more slowly.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // Stored with the pattern so that match_at_start knows how many groups to read out.
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &p.group_count);
  p.code = std::shared_ptr<const pcre2_code>(code, code_deleter{});
  return p;
}

std::vector<match_span> find_all_spans(const pattern& p, std::string_view text) {
  std::vector<match_span> spans;
  for_each_match(p, text, [&](const match_span& span) { spans.push_back(span); });
  return spans;
}

std::vector<std::string> find_all(const pattern& p, std::string_view text) {
  std::vector<std::string> found;
  for_each_match(p, text, [&](const match_span& span) {
    found.emplace_back(text.substr(span.begin, span.end - span.begin));
  });
  return found;
}

std::optional<match_span> find_first(const pattern& p, std::string_view text, std::size_t from) {
  check_utf8(text);
  // The end of the text is a valid offset, where an empty match is still possible; the second test
  // is limited to smaller offsets because there is no byte to read at the end.
  if (from > text.size() || (from < text.size() && base::is_continuation_byte(text[from])))
    throw std::invalid_argument("search offset is not at a character boundary");
  matcher m(p, text);
  return m.search(from);
}

// Two matchers walk the text, one for starts and one for ends. With start "a", end "b", text
// "a.a.b" and longest 3, the start at 0 finds the end 4-5 but would span 5 bytes and is given up;
// the start at 2 reuses that end and gives 2-5.
std::vector<match_span> find_all_to_nearest(const pattern& start, const pattern& end, std::string_view text,
                                            std::size_t longest) {
  check_utf8(text);
  matcher starts(start, text);
  matcher ends(end, text);
  std::vector<match_span> spans;
  // No match of `end` begins at or after this offset.
  std::size_t no_end_from = std::string_view::npos;
  // The last end found, searched from `searched_from`: the nearest end of every offset from there
  // to its start, so starts too far from it are not searched for an end again.
  std::optional<match_span> known_end;
  std::size_t searched_from = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto head = starts.search(pos);
    if (!head) break;
    // A non-empty start guarantees that pos grows on every turn. An empty start with an empty end
    // at the same place would leave pos where it was, and the loop would not finish.
    if (head->begin == head->end) throw std::invalid_argument("the start pattern matches the empty text");
    std::optional<match_span> tail;
    // The earlier search found no end between searched_from and the start of known_end, so a head
    // that ends within that stretch has the same nearest end. A head that ends beyond it needs a
    // new search.
    if (known_end && searched_from <= head->end && head->end <= known_end->begin) {
      tail = known_end;
    } else if (head->end < no_end_from) {
      tail = ends.search(head->end);
      if (!tail) no_end_from = head->end;
      known_end = tail;
      searched_from = head->end;
    }
    // The length is in bytes from the beginning of the start to the finish of the end; exactly
    // longest is still accepted. known_end is kept, as a later start may be near enough to it.
    if (tail && tail->end - head->begin > longest) tail.reset();
    if (tail) {
      spans.push_back({head->begin, tail->end});
      pos = tail->end;
    } else {
      // As the backtracking engine would: try again one code point further on.
      pos = head->begin + 1;
      while (pos < text.size() && base::is_continuation_byte(text[pos])) ++pos;
    }
  }
  return spans;
}

// Copies the stretch between matches, then the replacement; copied marks how far the text has been
// taken over. Empty matches insert without removing: "x*" replaced by "-" in "ab" gives "-a-b-".
std::string substitute_all(const pattern& p, std::string_view text, std::string_view replacement) {
  check_utf8(replacement);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for_each_match(p, text, [&](const match_span& span) {
    out.append(text.substr(copied, span.begin - copied));
    out.append(replacement);
    copied = span.end;
  });
  out.append(text.substr(copied));
  return out;
}

// Anchoring makes PCRE2 try offset 0 only, so a match further on does not count. A pattern without
// groups that matches gives an empty vector, which is different from no value.
std::optional<std::vector<std::string>> match_at_start(const pattern& p, std::string_view text) {
  check_utf8(text);
  matcher m(p, text);
  if (!m.search(0, PCRE2_ANCHORED)) return std::nullopt;
  std::vector<std::string> groups;
  for (std::uint32_t i = 1; i <= p.group_count; ++i) groups.push_back(m.group(i));
  return groups;
}

std::string escape(std::string_view text) {
  static constexpr std::string_view special = "\\.^$|?*+()[]{}-";
  std::string out;
  for (char32_t c : decode_utf8(text)) {
    // The test for ASCII comes first because the cast keeps only the low byte: U+012E would
    // otherwise be taken for ".", which is 2E. The hyphen and brackets are escaped too, so the
    // result also holds inside a character class.
    if (c < 0x80 && special.find(static_cast<char>(c)) != std::string_view::npos) out.push_back('\\');
    append_utf8(out, c);
  }
  return out;
}

}  // namespace orvessa::analysis
