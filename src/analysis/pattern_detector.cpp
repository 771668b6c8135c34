#include "analysis/pattern_detector.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "analysis/identifiers.hpp"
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

// Web addresses: with a scheme, everything up to whitespace; without one, a host name of a
// known top-level domain and its path ("www.ege.com.tr", "linkedin.com/in/ayse-kaya"); and a
// profile's handle ("@aysekaya"). Never inside an e-mail address or a longer word. A profile's
// address names its person, and a personal site's host often does ("www.aysekaya.com.tr").
constexpr std::string_view web_address_pattern =
    R"((?<![\w@./%+-])(?:https?://[^\s<>"]+|(?:www\.)?(?:[a-z0-9-]+\.)+)"
    R"((?:com|net|org|info|biz|io|dev|app|me|co|tv|gov|edu|tr|de|uk|eu|nl|fr|us|ai|az)(?![\w@-]))"
    R"((?::\d+)?(?:/[^\s<>"]*)?|@[a-z0-9_](?:[a-z0-9_.]*[a-z0-9_])?(?![\w@])))";

// Dates written in words, as notaries and courts write them beside the digits: "On dört Aralık
// İki bin yirmi altı", "14 Aralık iki bin yirmi altı", "yirmi bir Mart bin dokuz yüz seksen
// beş". The day or the year in words (a date all in digits is the date pass's).
const std::string& written_date_pattern() {
  static const std::string pattern = [] {
    const std::string ones = "(?:bir|iki|üç|dört|beş|altı|yedi|sekiz|dokuz)";
    const std::string tens = "(?:on|yirmi|otuz|kırk|elli|altmış|yetmiş|seksen|doksan)";
    const std::string day = R"((?:(?:on|yirmi|otuz)(?:\s+)" + ones + ")?|" + ones + ")";
    const std::string year = R"((?:bin\s+dokuz\s+yüz|iki\s+bin)(?:\s+)" + tens + R"()?(?:\s+)" + ones + ")?";
    const std::string month =
        "(?:ocak|şubat|mart|nisan|mayıs|haziran|temmuz|ağustos|eylül|ekim|kasım|aralık)";
    return R"((?<!\w)(?:)" + day + R"(\s+)" + month + R"(\s+(?:)" + year + R"(|\d{4})|\d{1,2}\s+)" + month +
           R"(\s+)" + year + R"()(?!\w))";
  }();
  return pattern;
}

// The span without the punctuation that closes the sentence or a bracket after an address.
// A ")" stays when the address opens a bracket of its own ("wiki/Kapaklı_(Tekirdağ)").
match_span without_closing_punctuation(std::string_view text, match_span span) {
  const std::string_view address = text.substr(span.begin, span.end - span.begin);
  const std::string_view kept =
      address.find('(') != std::string_view::npos
          ? without_closing(address, {".", ",", ";", ":", "!", "?", "'", "\"", "\u2019", "\u201d"})
          : without_closing(address, {".", ",", ";", ":", "!", "?", "'", "\"", "\u2019", "\u201d", ")"});
  return {span.begin, span.begin + kept.size()};
}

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

// The longest address in bytes that the detectors together take (find_all_detections), from its
// street keyword to its house number, postcode or city. A keyword with none of them that near
// is no address there: "Mahallesi, 214 ada, 7 parsel" in a
// power of attorney would otherwise run on to the "No: 28417" at the foot of the page and take
// the people and numbers in between with it.
constexpr std::size_t longest_address = 200;

// The matches of each pass, in pass order.
struct pass_spans {
  std::vector<match_span> email, phone, address, date, price;
};

pass_spans find_pass_spans(std::string_view text, std::size_t longest_address_match) {
  check_utf8(text);
  return {find_all_spans(compile_pattern(email_search_pattern, ignore_case), text),
          find_all_spans(compile_pattern(phone_pattern), text),
          find_all_to_nearest(compile_pattern(address_keyword_pattern, ignore_case_dot_all),
                              compile_pattern(address_terminator_pattern, ignore_case_dot_all), text,
                              longest_address_match),
          find_all_spans(compile_pattern(date_pattern, ignore_case), text),
          find_all_spans(compile_pattern(price_search_pattern, ignore_case), text)};
}

// The span without the whitespace at its ends (what the trimmed word covers).
match_span trimmed_span(std::string_view text, match_span span) {
  const std::string_view matched = text.substr(span.begin, span.end - span.begin);
  const std::string trimmed = trim(matched);
  if (trimmed.empty()) return {span.begin, span.begin};
  const std::size_t offset = matched.find(trimmed);
  return {span.begin + offset, span.begin + offset + trimmed.size()};
}

// The identifier whose span shares a byte with `span`, if any (identifiers are sorted and
// never overlap).
const identifier_finding* overlapping(const std::vector<identifier_finding>& identifiers, match_span span) {
  const auto after = std::upper_bound(
      identifiers.begin(), identifiers.end(), span.begin,
      [](std::size_t position, const identifier_finding& found) { return position < found.end; });
  if (after == identifiers.end() || after->begin >= span.end || span.begin == span.end) return nullptr;
  return &*after;
}

}  // namespace

std::vector<detection> advanced_regex_parser(std::string_view text) {
  const pass_spans spans = find_pass_spans(text, std::string_view::npos);
  std::vector<detection> found;
  add_pass(found, text, spans.email, "EPOSTA", false);
  add_pass(found, text, spans.phone, "TELEFON", true);
  add_pass(found, text, spans.address, "ADRES", true);
  add_pass(found, text, spans.date, "TARIH", true);
  add_pass(found, text, spans.price, "FIYAT_TEKLIFI", true);
  return found;
}

std::vector<detection> find_all_detections(std::string_view text) {
  pass_spans spans = find_pass_spans(text, longest_address);
  std::vector<identifier_finding> identifiers = find_identifiers(text);  // sorted, apart

  // A phone or date match that covers exactly an identifier's text is kept and the identifier
  // dropped; one that only shares digits with an identifier is a piece of that longer number
  // and is dropped, so that masking it first cannot leave the rest of the number readable.
  std::vector<bool> dropped(identifiers.size(), false);
  const auto keep_pieces_apart = [&](std::vector<match_span>& matches) {
    std::vector<match_span> kept;
    for (const match_span& span : matches) {
      const match_span trimmed = trimmed_span(text, span);
      const identifier_finding* other = overlapping(identifiers, trimmed);
      if (other == nullptr) {
        kept.push_back(span);
      } else if (other->begin == trimmed.begin && other->end == trimmed.end) {
        kept.push_back(span);
        dropped[static_cast<std::size_t>(other - identifiers.data())] = true;
      }
    }
    matches = std::move(kept);
  };
  keep_pieces_apart(spans.phone);
  keep_pieces_apart(spans.date);
  // A date in digits repeats its separator ("14.12.2026", "14/12/2026"); two different ones make
  // a time span ("08.30-17.00") or a reference ("3.2-15"), and masked they would only hide it.
  std::erase_if(spans.date, [&](const match_span& span) {
    const std::string_view date = text.substr(span.begin, span.end - span.begin);
    const std::size_t first = date.find_first_of("./-");
    if (first == std::string_view::npos || date.find(' ') != std::string_view::npos) return false;
    const std::size_t second = date.find_first_of("./-", first + 1);
    return second != std::string_view::npos && date[second] != date[first];
  });
  std::vector<identifier_finding> kept_identifiers;
  for (std::size_t i = 0; i < identifiers.size(); ++i)
    if (!dropped[i]) kept_identifiers.push_back(std::move(identifiers[i]));
  identifiers = std::move(kept_identifiers);
  // An address whose house number is the start of a grouped number ("Sokak, T.C. Kimlik No:
  // 123 456 789 50" ends at "123") runs to that number's end: masked first, as the longer
  // text, it would otherwise leave the rest of the number readable.
  for (match_span& span : spans.address)
    if (const identifier_finding* number = overlapping(identifiers, {span.end - 1, span.end});
        number != nullptr && number->end > span.end)
      span.end = number->end;

  std::vector<detection> found;
  add_pass(found, text, spans.email, "EPOSTA", false);
  add_pass(found, text, spans.phone, "TELEFON", true);
  std::unordered_set<std::string> phones;
  for (const detection& d : found)
    if (d.entity_group == "TELEFON") phones.insert(d.word);
  for (const identifier_finding& id : identifiers)
    if (id.label == "TELEFON" && phones.insert(id.text).second)
      found.push_back({id.text, "TELEFON", id.begin, id.end});
  add_pass(found, text, spans.address, "ADRES", true);
  add_pass(found, text, spans.date, "TARIH", true);
  add_pass(found, text, find_all_spans(compile_pattern(written_date_pattern(), ignore_case), text), "TARIH",
           true);
  add_pass(found, text, spans.price, "FIYAT_TEKLIFI", true);
  for (const identifier_label& kind : identifier_labels) {
    std::unordered_set<std::string> seen;
    for (const identifier_finding& id : identifiers)
      if (id.label == kind.label && seen.insert(id.text).second)
        found.push_back({id.text, id.label, id.begin, id.end});
  }
  std::vector<match_span> web;
  for (const match_span& span : find_all_spans(compile_pattern(web_address_pattern, ignore_case), text))
    web.push_back(without_closing_punctuation(text, span));
  add_pass(found, text, web, "WEB", false);
  return found;
}

}  // namespace orvessa::analysis
