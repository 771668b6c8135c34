#include "analysis/identifiers.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_set>

#include "analysis/text.hpp"
#include "analysis/word_alignment.hpp"

namespace orvessa::analysis {

namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_ascii_digit);
}
int digit_at(std::string_view s, std::size_t i) {
  return s[i] - '0';
}

// --- the text around a candidate -------------------------------------------------------

bool digit_at_offset(std::string_view text, std::size_t pos) {
  return pos < text.size() && is_ascii_digit(text[pos]);
}

// The code point that starts at byte `pos` (valid UTF-8), and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return {decode_utf8(text.substr(pos, length)).front(), length};
}

// The code point that ends at byte `pos`, and the byte where it starts.
std::pair<char32_t, std::size_t> code_point_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return {code_point_at(text, start).first, start};
}

// Separators between the groups of a written number.
enum class separator { none, space, dot, dash };

// The separator at `pos` and its length in bytes: a space, a no-break space or a narrow
// no-break space; a full stop; a hyphen.
std::pair<separator, std::size_t> separator_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {separator::none, 0};
  if (text[pos] == ' ') return {separator::space, 1};
  if (text[pos] == '.') return {separator::dot, 1};
  if (text[pos] == '-') return {separator::dash, 1};
  if (text.compare(pos, 2, "\u00A0") == 0) return {separator::space, 2};
  if (text.compare(pos, 3, "\u202F") == 0) return {separator::space, 3};
  return {separator::none, 0};
}

// Marks that join the digits of one number: "1.250", "12,50", "12/05", "0532-123".
bool is_joiner(char32_t c) {
  return c == U'.' || c == U',' || c == U'/' || c == U'-';
}

// A finding may start at `begin` only where no letter or digit touches it and no number
// runs into it ("5.12345678950", "TC12345678950").
bool clear_before(std::string_view text, std::size_t begin) {
  if (begin == 0) return true;
  const auto [previous, start] = code_point_before(text, begin);
  if (is_word_character(previous)) return false;
  return !(is_joiner(previous) && start > 0 && is_ascii_digit(text[start - 1]));
}

// The same at the end: "12345678950,00" and "12345678950TL" hold no identifier.
bool clear_after(std::string_view text, std::size_t end) {
  if (end >= text.size()) return true;
  const auto [next, length] = code_point_at(text, end);
  if (is_word_character(next)) return false;
  return !(is_joiner(next) && digit_at_offset(text, end + length));
}

// A number written in groups does not go on with the same separator and more digits on
// either side ("1 123 456 789 50" holds no grouped identifier).
bool groups_end_here(std::string_view text, std::size_t begin, std::size_t end, separator kind) {
  if (kind == separator::none) return true;
  if (begin > 0) {
    std::size_t start = begin;
    // Step back over one separator of the same kind.
    for (std::size_t length = 1; length <= 3 && length <= begin; ++length) {
      const auto [found, found_length] = separator_at(text, begin - length);
      if (found == kind && found_length == length) {
        start = begin - length;
        break;
      }
    }
    if (start < begin && start > 0 && is_ascii_digit(text[start - 1])) return false;
  }
  const auto [after, length] = separator_at(text, end);
  return !(after == kind && digit_at_offset(text, end + length));
}

// --- numbers written as digit groups ---------------------------------------------------

// Runs of ASCII digits from `begin`, joined by single separators of one kind.
struct digit_groups {
  std::vector<std::size_t> sizes;
  std::vector<std::size_t> ends;  // byte offset just past each run
  std::string digits;
  separator kind = separator::none;
};

// Reads no further once more than `max_digits` digits are read.
digit_groups read_digit_groups(std::string_view text, std::size_t begin, std::size_t max_digits) {
  digit_groups groups;
  std::size_t pos = begin;
  while (true) {
    const std::size_t run_start = pos;
    while (pos < text.size() && is_ascii_digit(text[pos]) && groups.digits.size() <= max_digits)
      groups.digits += text[pos++];
    groups.sizes.push_back(pos - run_start);
    groups.ends.push_back(pos);
    if (groups.digits.size() > max_digits) break;
    const auto [kind, length] = separator_at(text, pos);
    if (kind == separator::none || (groups.kind != separator::none && kind != groups.kind) ||
        !digit_at_offset(text, pos + length))
      break;
    groups.kind = kind;
    pos += length;
  }
  return groups;
}

using group_shape = bool (*)(std::span<const std::size_t> sizes, separator kind);

// The number of leading groups that hold exactly `count` digits in an accepted shape.
std::optional<std::size_t> leading_groups(const digit_groups& groups, std::size_t count, group_shape shape) {
  std::size_t total = 0;
  for (std::size_t k = 1; k <= groups.sizes.size(); ++k) {
    total += groups.sizes[k - 1];
    if (total > count) return std::nullopt;
    if (total == count) {
      if (shape(std::span(groups.sizes).first(k), k == 1 ? separator::none : groups.kind)) return k;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool sizes_are(std::span<const std::size_t> sizes, std::initializer_list<std::size_t> expected) {
  return std::equal(sizes.begin(), sizes.end(), expected.begin(), expected.end());
}

// Identity and tax numbers: compact, or in groups of two to four digits.
bool small_groups(std::span<const std::size_t> sizes, separator) {
  return sizes.size() == 1 ||
         std::all_of(sizes.begin(), sizes.end(), [](std::size_t s) { return s >= 2 && s <= 4; });
}

// Cards: compact, in fours (the last group shorter), or 4-6-5 and 4-6-4; spaces or hyphens.
bool card_groups(std::span<const std::size_t> sizes, separator kind) {
  if (sizes.size() == 1) return true;
  if (kind != separator::space && kind != separator::dash) return false;
  if (sizes_are(sizes, {4, 6, 5}) || sizes_are(sizes, {4, 6, 4})) return true;
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
    if (sizes[i] != 4) return false;
  return sizes.back() >= 1 && sizes.back() <= 4;
}

struct candidate {
  const char* label;
  std::size_t end;
};

std::optional<candidate> match_digit_kind(std::string_view text, std::size_t begin,
                                          const digit_groups& groups, const char* label, std::size_t count,
                                          group_shape shape, bool (*valid)(std::string_view)) {
  const auto k = leading_groups(groups, count, shape);
  if (!k) return std::nullopt;
  const std::size_t end = groups.ends[*k - 1];
  if (!clear_after(text, end)) return std::nullopt;
  if (*k > 1 && !groups_end_here(text, begin, end, groups.kind)) return std::nullopt;
  if (!valid(std::string_view(groups.digits).substr(0, count))) return std::nullopt;
  return candidate{label, end};
}

// --- phone numbers ---------------------------------------------------------------------

// The word before `pos` names a phone line: "Tel:", "Telefon No:", "Faks", "GSM", ...
bool phone_label_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos > 40 ? pos - 40 : 0;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const std::u32string before = decode_utf8(text.substr(start, pos - start));
  std::size_t i = before.size();
  const auto previous_word = [&] {
    while (i > 0 && (is_whitespace(before[i - 1]) || before[i - 1] == U':' || before[i - 1] == U'.' ||
                     before[i - 1] == U'/'))
      --i;
    const std::size_t word_end = i;
    while (i > 0 && is_word_character(before[i - 1]) && !(before[i - 1] >= U'0' && before[i - 1] <= U'9'))
      --i;
    return lowercase(encode_utf8(before.substr(i, word_end - i)));
  };
  std::string word = previous_word();
  if (word == "no" || word == "numarası" || word == "numarasi" || word == "numara") word = previous_word();
  static const std::unordered_set<std::string> labels = {"tel", "telefon", "faks", "fax",
                                                         "gsm", "cep",     "tlf",  "santral"};
  return labels.count(word) > 0;
}

bool mobile_operator_code(std::string_view code) {
  return code.size() == 3 && code[0] == '5' &&
         std::string_view("013456").find(code[1]) != std::string_view::npos;
}

// A phone number: an optional "+90", "0090" or trunk "0"; an area, service or operator code
// of three digits, bare or in parentheses ("(0212)", "0 (212)"); then seven digits (four
// after 444) in the usual groups. A geographic or service number written without any prefix
// counts only after a phone label.
std::optional<std::size_t> match_phone(std::string_view text, std::size_t begin) {
  std::size_t pos = begin;
  bool international = false;
  bool trunk = false;
  bool parenthesised = false;
  const auto skip_separator = [&](bool space_only) {
    const auto [kind, length] = separator_at(text, pos);
    if (kind == separator::space || (!space_only && kind != separator::none)) pos += length;
  };
  if (text.compare(pos, 3, "+90") == 0) {
    international = true;
    pos += 3;
    skip_separator(false);
  } else if (text.compare(pos, 4, "0090") == 0) {
    international = true;
    pos += 4;
    skip_separator(false);
  } else if (pos < text.size() && text[pos] == '0') {
    // A trunk zero, then the code directly or after a space ("0212", "0 (212)", "0 532").
    const std::size_t after_zero = pos + 1;
    const auto [kind, length] = separator_at(text, after_zero);
    const std::size_t code_start = kind == separator::space ? after_zero + length : after_zero;
    if (digit_at_offset(text, code_start) || (code_start < text.size() && text[code_start] == '(')) {
      trunk = true;
      pos = code_start;
    }
  }
  std::string code;
  std::size_t code_end = 0;  // where a bare code ends
  if (pos < text.size() && text[pos] == '(') {
    ++pos;
    if (!international && !trunk && pos < text.size() && text[pos] == '0') {
      trunk = true;
      ++pos;
    }
    while (code.size() < 3 && digit_at_offset(text, pos)) code += text[pos++];
    if (code.size() != 3 || pos >= text.size() || text[pos] != ')') return std::nullopt;
    ++pos;
    parenthesised = true;
    skip_separator(true);
  } else {
    while (code.size() < 3 && digit_at_offset(text, pos)) code += text[pos++];
    if (code.size() != 3) return std::nullopt;
    code_end = pos;
    skip_separator(false);
  }
  const bool has_prefix = international || trunk || parenthesised;
  const bool call_centre = code == "444" && !has_prefix;
  const std::size_t wanted = call_centre ? 4 : 7;
  const std::size_t subscriber_start = pos;
  std::vector<std::size_t> sizes;
  std::size_t digits = 0;
  while (digits < wanted) {
    std::size_t run = 0;
    while (digit_at_offset(text, pos) && digits < wanted) {
      ++pos;
      ++run;
      ++digits;
    }
    if (run == 0) return std::nullopt;
    sizes.push_back(run);
    if (digits == wanted) break;
    const auto [kind, length] = separator_at(text, pos);
    if (kind == separator::none || !digit_at_offset(text, pos + length)) return std::nullopt;
    pos += length;
  }
  if (digit_at_offset(text, pos)) return std::nullopt;  // the last group runs on
  const std::size_t end = pos;
  if (!clear_after(text, end)) return std::nullopt;
  // Not joined to more digits ("0212-555-12-34-56"); a space may part it from the next number.
  if (const auto [kind, length] = separator_at(text, end);
      kind == separator::dash && digit_at_offset(text, end + length))
    return std::nullopt;

  using shape = std::vector<std::size_t>;
  if (call_centre) {
    const bool grouped =
        sizes == shape{4} || sizes == shape{2, 2} || sizes == shape{1, 3} || sizes == shape{3, 1};
    if (!grouped) return std::nullopt;
    // "444 12 34" stands on its own; "4441234" only after a phone label.
    if (subscriber_start == begin + 3 && sizes.size() == 1 && !phone_label_before(text, begin))
      return std::nullopt;
    return end;
  }
  if (!(sizes == shape{7} || sizes == shape{3, 4} || sizes == shape{3, 2, 2} || sizes == shape{3, 1, 3}))
    return std::nullopt;
  // All digits in one run ("5321234567", "02125551234"): as often an order or account number.
  const bool compact = subscriber_start == code_end && sizes.size() == 1;
  if (mobile_operator_code(code)) {
    // The mobile pattern of the detector takes the compact forms without a prefix.
    if (compact && !has_prefix) return std::nullopt;
    return end;
  }
  const bool service = code == "850" || code == "800" || code == "900";
  if (!turkish_area_code(code) && !service) return std::nullopt;
  if ((!has_prefix || (compact && !international)) && !phone_label_before(text, begin)) return std::nullopt;
  return end;
}

// --- IBAN and plates -------------------------------------------------------------------

struct iban_country {
  const char* code;
  std::size_t length;
};

// IBAN lengths by country (the ISO 13616 registry).
constexpr iban_country iban_countries[] = {
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27},
    {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20}, {"LU", 20},
    {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20}, {"MR", 27},
    {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24}, {"PL", 28},
    {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24}, {"SC", 31},
    {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28},
    {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30},
};

std::optional<std::size_t> iban_length(std::string_view country) {
  for (const iban_country& c : iban_countries)
    if (country == c.code) return c.length;
  return std::nullopt;
}

// The length of a line break at pos with the spaces around it ("7065 \n5524"), 0 when none.
std::size_t line_break_length(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  if (end < text.size() && text[end] == '\r') ++end;
  if (end >= text.size() || text[end] != '\n') return 0;
  ++end;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return end - pos;
}

// An IBAN, compact or in groups of four: "TR33 0006 1005 1978 6457 8413 26". Running text
// breaks the groups over a line end like any words.
std::optional<std::size_t> match_iban(std::string_view text, std::size_t begin) {
  if (begin + 4 > text.size() || !is_ascii_letter(text[begin]) || !is_ascii_letter(text[begin + 1]))
    return std::nullopt;
  const std::string country{ascii_upper(text[begin]), ascii_upper(text[begin + 1])};
  const auto length = iban_length(country);
  if (!length) return std::nullopt;
  std::string compact;
  std::vector<std::size_t> sizes{0};
  std::size_t pos = begin;
  while (compact.size() < *length) {
    if (pos < text.size() && (is_ascii_letter(text[pos]) || is_ascii_digit(text[pos]))) {
      compact += ascii_upper(text[pos++]);
      ++sizes.back();
      continue;
    }
    auto [kind, separator_length] = separator_at(text, pos);
    if (const std::size_t line_break = line_break_length(text, pos); line_break > 0 && sizes.back() == 4)
      kind = separator::space, separator_length = line_break;
    if (kind != separator::space || pos + separator_length >= text.size()) break;
    const char next = text[pos + separator_length];
    if (!is_ascii_letter(next) && !is_ascii_digit(next)) break;
    pos += separator_length;
    sizes.push_back(0);
  }
  if (compact.size() != *length || !clear_after(text, pos)) return std::nullopt;
  if (sizes.size() > 1) {
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
      if (sizes[i] != 4) return std::nullopt;
    if (sizes.back() > 4) return std::nullopt;
  }
  if (!iban_is_valid(compact)) return std::nullopt;
  return pos;
}

// Letters that follow a two-digit number as a unit far more often than on a plate ("15 TL 250").
bool is_unit(std::string_view letters) {
  static const std::unordered_set<std::string_view> units = {"TL", "KG", "GR", "CM", "MM",
                                                             "KM", "LT", "ML", "MT"};
  return units.count(letters) > 0;
}

// A plate: "34 ABC 123", "06 A 1234", "35AB1234", "34-ABC-123".
std::optional<std::size_t> match_plate(std::string_view text, std::size_t begin) {
  if (!digit_at_offset(text, begin) || !digit_at_offset(text, begin + 1) || digit_at_offset(text, begin + 2))
    return std::nullopt;
  std::string compact(text.substr(begin, 2));
  std::size_t pos = begin + 2;
  const auto skip_separator = [&] {
    const auto [kind, length] = separator_at(text, pos);
    if (kind == separator::space || kind == separator::dash) pos += length;
  };
  skip_separator();
  const std::size_t letters_start = pos;
  while (pos < text.size() && text[pos] >= 'A' && text[pos] <= 'Z' && pos - letters_start < 4)
    compact += text[pos++];
  if (is_unit(text.substr(letters_start, pos - letters_start))) return std::nullopt;
  skip_separator();
  while (digit_at_offset(text, pos) && compact.size() < 12) compact += text[pos++];
  if (!clear_after(text, pos) || !plate_is_valid(compact)) return std::nullopt;
  return pos;
}

// The finding that starts at `begin`, if any: phones first (their codes and prefixes mark
// them), then the longer numbers before the shorter ones.
std::optional<candidate> match_at(std::string_view text, std::size_t begin) {
  const char c = text[begin];
  if (c == '+' || c == '(' || is_ascii_digit(c))
    if (const auto end = match_phone(text, begin)) return candidate{"TELEFON", *end};
  if (is_ascii_letter(c)) {
    if (const auto end = match_iban(text, begin)) return candidate{"IBAN", *end};
    return std::nullopt;
  }
  if (!is_ascii_digit(c)) return std::nullopt;
  const digit_groups groups = read_digit_groups(text, begin, 19);
  // A card ends where a group ends: try those ends, longest first.
  std::size_t group_end = 0;
  std::array<std::size_t, 20> card_lengths{};
  std::size_t card_count = 0;
  for (const std::size_t size : groups.sizes)
    if ((group_end += size) >= 13 && group_end <= 19) card_lengths[card_count++] = group_end;
  while (card_count > 0)
    if (auto found = match_digit_kind(text, begin, groups, "KART", card_lengths[--card_count], card_groups,
                                      card_number_is_valid))
      return found;
  if (auto found = match_digit_kind(text, begin, groups, "TCKN", 11, small_groups, tckn_is_valid))
    return found;
  if (auto found = match_digit_kind(text, begin, groups, "VKN", 10, small_groups, vkn_is_valid)) return found;
  if (const auto end = match_plate(text, begin)) return candidate{"PLAKA", *end};
  return std::nullopt;
}

}  // namespace

bool tckn_is_valid(std::string_view d) {
  if (d.size() != 11 || !all_digits(d) || d[0] == '0') return false;
  const int odd = digit_at(d, 0) + digit_at(d, 2) + digit_at(d, 4) + digit_at(d, 6) + digit_at(d, 8);
  const int even = digit_at(d, 1) + digit_at(d, 3) + digit_at(d, 5) + digit_at(d, 7);
  const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
  int first_ten = 0;
  for (std::size_t i = 0; i < 10; ++i) first_ten += digit_at(d, i);
  return digit_at(d, 9) == tenth && digit_at(d, 10) == first_ten % 10;
}

bool vkn_is_valid(std::string_view d) {
  if (d.size() != 10 || !all_digits(d)) return false;
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    const int shifted = (digit_at(d, static_cast<std::size_t>(i)) + 9 - i) % 10;
    int weighted = (shifted * (1 << (9 - i))) % 9;
    if (shifted != 0 && weighted == 0) weighted = 9;
    sum += weighted;
  }
  return (10 - sum % 10) % 10 == digit_at(d, 9);
}

bool iban_is_valid(std::string_view compact) {
  if (compact.size() < 15 || compact.size() > 34) return false;
  std::string s;
  for (const char c : compact) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c)) return false;
    s += ascii_upper(c);
  }
  if (!is_ascii_letter(s[0]) || !is_ascii_letter(s[1]) || !is_ascii_digit(s[2]) || !is_ascii_digit(s[3]))
    return false;
  const auto length = iban_length(s.substr(0, 2));
  if (!length || *length != s.size()) return false;
  if (s.compare(0, 2, "TR") == 0 && !all_digits(std::string_view(s).substr(2))) return false;
  const std::string rearranged = s.substr(4) + s.substr(0, 4);
  int remainder = 0;
  for (const char c : rearranged) {
    if (is_ascii_digit(c))
      remainder = (remainder * 10 + (c - '0')) % 97;
    else
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
  }
  return remainder == 1;
}

bool luhn_is_valid(std::string_view d) {
  if (d.size() < 2 || !all_digits(d)) return false;
  int sum = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    int digit = digit_at(d, d.size() - 1 - i);
    if (i % 2 == 1) {
      digit *= 2;
      if (digit > 9) digit -= 9;
    }
    sum += digit;
  }
  return sum % 10 == 0;
}

bool card_number_is_valid(std::string_view d) {
  return d.size() >= 13 && d.size() <= 19 &&
         std::string_view("234569").find(d[0]) != std::string_view::npos && luhn_is_valid(d);
}

bool plate_is_valid(std::string_view s) {
  if (s.size() < 5 || !is_ascii_digit(s[0]) || !is_ascii_digit(s[1])) return false;
  const int province = digit_at(s, 0) * 10 + digit_at(s, 1);
  if (province < 1 || province > 81) return false;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPRSTUVYZ";  // no Q, W, X
  std::size_t letters = 0;
  while (2 + letters < s.size() && alphabet.find(s[2 + letters]) != std::string_view::npos) ++letters;
  const std::string_view number = s.substr(2 + letters);
  if (!all_digits(number)) return false;
  const std::size_t n = number.size();
  return (letters == 1 && (n == 4 || n == 5)) || (letters == 2 && (n == 3 || n == 4)) ||
         (letters == 3 && (n == 2 || n == 3));
}

bool turkish_area_code(std::string_view code) {
  static const std::unordered_set<std::string_view> codes = {
      "212", "216", "222", "224", "226", "228", "232", "236", "242", "246", "248", "252", "256", "258",
      "262", "264", "266", "272", "274", "276", "282", "284", "286", "288", "312", "318", "322", "324",
      "326", "328", "332", "338", "342", "344", "346", "348", "352", "354", "356", "358", "362", "364",
      "366", "368", "370", "372", "374", "376", "378", "380", "382", "384", "386", "388", "412", "414",
      "416", "422", "424", "426", "428", "432", "434", "436", "438", "442", "446", "452", "454", "456",
      "458", "462", "464", "466", "472", "474", "476", "478", "482", "484", "486", "488"};
  return codes.count(code) > 0;
}

std::string compact_identifier(std::string_view text) {
  std::string compact;
  for (const char c : text)
    if (is_ascii_letter(c) || is_ascii_digit(c)) compact += ascii_upper(c);
  return compact;
}

std::vector<identifier_finding> find_identifiers(std::string_view text) {
  std::vector<identifier_finding> found;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    const bool may_start = c == '+' || c == '(' || is_ascii_digit(c) || is_ascii_letter(c);
    if (may_start && clear_before(text, pos)) {
      if (const auto match = match_at(text, pos)) {
        std::size_t begin = pos;
        // The draft texts cannot hold an opening parenthesis: start after the last one.
        const std::size_t parenthesis = text.substr(pos, match->end - pos).rfind('(');
        if (parenthesis != std::string_view::npos) begin = pos + parenthesis + 1;
        // One broken over a line end reads with single spaces, as the masking finds it.
        const std::string_view written = text.substr(begin, match->end - begin);
        found.push_back(
            {match->label, begin, match->end,
             written.find('\n') == std::string_view::npos ? std::string(written) : as_read(written)});
        pos = match->end;
        continue;
      }
    }
    // No finding starts inside a run of letters or digits: skip the rest of it.
    if (is_ascii_digit(c) || is_ascii_letter(c)) {
      while (pos < text.size() && (is_ascii_digit(text[pos]) || is_ascii_letter(text[pos]))) ++pos;
    } else {
      ++pos;
    }
  }
  return found;
}

bool is_field_label(std::string_view text) {
  static const std::unordered_set<std::string> labels = {"tc",
                                                         "tckimlik",
                                                         "tckimlikno",
                                                         "tckimliknumarasi",
                                                         "kimlikno",
                                                         "kimliknumarasi",
                                                         "tckn",
                                                         "vergino",
                                                         "vergikimlikno",
                                                         "verginumarasi",
                                                         "vergidairesi",
                                                         "vkn",
                                                         "iban",
                                                         "ibanno",
                                                         "tel",
                                                         "telno",
                                                         "telefon",
                                                         "telefonno",
                                                         "faks",
                                                         "fax",
                                                         "faksno",
                                                         "telfaks",
                                                         "gsm",
                                                         "cep",
                                                         "plaka",
                                                         "kartno"};
  std::string key;
  for (const char32_t c : decode_utf8(lowercase(text))) {
    if (c == U'ı') {
      key += 'i';
    } else if (c < 0x80 && is_ascii_letter(static_cast<char>(c))) {
      key += static_cast<char>(c);
    } else if (c == U'.' || c == U':' || c == U'/' || c == U'\u0307' || is_whitespace(c)) {
      continue;
    } else {
      return false;
    }
  }
  return labels.count(key) > 0;
}

}  // namespace orvessa::analysis
