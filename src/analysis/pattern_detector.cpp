#include "analysis/pattern_detector.hpp"

#include <string>
#include <unordered_set>

#include "analysis/pattern.hpp"
#include "analysis/text.hpp"

namespace orvessa::analysis {
namespace {

constexpr pattern_flags ignore_case{true, false};
constexpr pattern_flags ignore_case_dot_all{true, true};

// The e-mail pattern with a guard that lets a match start only where the search
// resumes or where a run of local-part characters begins. Within one run every start
// reaches the same "@" (the run cannot contain one), so the first start of a run
// decides for all of them; the plain pattern retried each of them and was quadratic
// in the length of a run without "@" (dot leaders, long tokens).
constexpr std::string_view email_search_pattern =
    R"((?:\G|(?<![a-zA-Z0-9._%+-]))[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})";

// The price pattern with a guard that skips a thousands group whose chain was
// already tried from its head: a start right after "d.", "dd." or "ddd." (a run
// of one to three digits that begins a word) followed by three digits reaches the
// same end of the chain as the attempt from that head, which failed or took it in,
// so it fails too. Without the guard a long chain "1.000.000..." with no currency
// after it costs time quadratic in its length.
constexpr std::string_view price_search_pattern =
    R"((?!(?:(?<=(?<!\w)\d\.)|(?<=(?<!\w)\d\d\.)|(?<=(?<!\w)\d\d\d\.))\d{3}))"
    R"(\b\d{1,3}(?:\.\d{3})*(?:,\d{2})?\s?(?:TL|₺|Lira)\b)";

// One pass: every distinct (optionally trimmed) matched text once, in order of
// first appearance.
void add_pass(std::vector<detection>& out, std::string_view text, const std::vector<match_span>& spans,
              const char* label, bool trimmed) {
  std::unordered_set<std::string> seen;
  for (const match_span& span : spans) {
    const std::string matched(text.substr(span.begin, span.end - span.begin));
    std::string word = trimmed ? trim(matched) : matched;
    // Trimming removes only whitespace, so the word's first occurrence in the match is where it stands.
    const std::size_t start = span.begin + matched.find(word);
    const std::size_t end = start + word.size();
    if (seen.insert(word).second) out.push_back({std::move(word), label, start, end});
  }
}

}  // namespace

std::vector<detection> advanced_regex_parser(std::string_view text) {
  check_utf8(text);
  std::vector<detection> found;
  add_pass(found, text, find_all_spans(compile_pattern(email_search_pattern, ignore_case), text), "EPOSTA",
           false);
  add_pass(found, text, find_all_spans(compile_pattern(phone_pattern), text), "TELEFON", true);
  add_pass(found, text,
           find_all_to_nearest(compile_pattern(address_keyword_pattern, ignore_case_dot_all),
                               compile_pattern(address_terminator_pattern, ignore_case_dot_all), text),
           "ADRES", true);
  add_pass(found, text, find_all_spans(compile_pattern(date_pattern, ignore_case), text), "TARIH", true);
  add_pass(found, text, find_all_spans(compile_pattern(price_search_pattern, ignore_case), text),
           "FIYAT_TEKLIFI", true);
  return found;
}

}  // namespace orvessa::analysis
