// A generated corpus of identity, tax, account, card, plate and phone numbers in Turkish
// contexts, and of look-alikes whose checks fail (invoice and order numbers, amounts, dates):
// every valid number is found and masked with nothing of it left readable, and restored;
// no look-alike changes what the detector reports.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/draft_collection.hpp"
#include "analysis/grouping.hpp"
#include "analysis/identifiers.hpp"
#include "analysis/pattern_detector.hpp"
#include "metadata/assignment.hpp"
#include "metadata/masking.hpp"

namespace orvessa::metadata {
namespace {

using analysis::compact_identifier;

// Twenty places a number stands in Turkish documents; none holds a digit of its own.
const std::vector<std::string> contexts = {
    "T.C. Kimlik No: {}",
    "Kimlik:{}",
    "| Ahmet Yılmaz | {} | İstanbul |",
    "Müşteri ({}) adına işlem yapılmıştır.",
    "{}\n",
    "Bilgiler aşağıdadır:\n{}\nSaygılarımızla",
    "Numara: {}'nin sahibi",
    "\t{}\t",
    "Kayıtlı numara {}.",
    "Sıra: bir, {}, onaylandı",
    "Vergi No: {} / Vergi Dairesi: Kadıköy",
    "IBAN: {}",
    "Hesap sahibi {} numaralı hesaptır",
    "[{}]",
    "\"{}\"",
    "{};",
    "Tel: {}",
    "No:\u00A0{}",
    "Plaka: {} (İstanbul)",
    "• {}",
};

std::string place(const std::string& context, const std::string& value) {
  const std::size_t at = context.find("{}");
  return context.substr(0, at) + value + context.substr(at + 2);
}

struct generator {
  std::mt19937 random{20261215};

  std::string digits(std::size_t count, const char* first = "0123456789") {
    std::string out(1, first[random() % std::char_traits<char>::length(first)]);
    while (out.size() < count) out += static_cast<char>('0' + random() % 10);
    return out;
  }
  // A number of `count` digits that the check accepts (or, with `valid` false, rejects).
  std::string checked(std::size_t count, bool (*check)(std::string_view), bool valid, const char* first) {
    while (true) {
      std::string d = digits(count, first);
      if (check(d) == valid) return d;
    }
  }
  std::string iban(bool valid) {
    while (true) {
      const std::string s = "TR" + digits(24);
      if (analysis::iban_is_valid(s) == valid) return s;
    }
  }
  std::string pick(const std::vector<std::string>& options) { return options[random() % options.size()]; }
};

std::string grouped(const std::string& d, const std::vector<std::size_t>& sizes,
                    const std::string& separator) {
  std::string out;
  std::size_t at = 0;
  for (const std::size_t size : sizes) {
    if (!out.empty()) out += separator;
    out += d.substr(at, size);
    at += size;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct valid_value {
  std::string label;
  std::string written;
};

// Eight values of every kind, in every written form the detector takes.
std::vector<valid_value> valid_values(generator& g) {
  std::vector<valid_value> values;
  const std::vector<std::string> area_codes = {"212", "216", "312", "232", "224", "462", "488", "850", "800"};
  const std::vector<std::string> plate_letters = {"A", "B", "Z", "AB", "KC", "ZY", "ABC", "DEF", "RSZ"};
  for (int i = 0; i < 8; ++i) {
    const std::string tckn = g.checked(11, analysis::tckn_is_valid, true, "123456789");
    values.push_back({"TCKN", tckn});
    values.push_back({"TCKN", grouped(tckn, {3, 3, 3, 2}, " ")});
    values.push_back({"TCKN", grouped(tckn, {3, 3, 3, 2}, ".")});
    const std::string vkn = g.checked(10, analysis::vkn_is_valid, true, "0123456789");
    values.push_back({"VKN", vkn});
    values.push_back({"VKN", grouped(vkn, {3, 3, 4}, " ")});
    const std::string iban = g.iban(true);
    values.push_back({"IBAN", iban});
    values.push_back({"IBAN", grouped(iban, {4, 4, 4, 4, 4, 4, 2}, " ")});
    values.push_back({"IBAN", lower(grouped(iban, {4, 4, 4, 4, 4, 4, 2}, " "))});
    const std::string card = g.checked(16, analysis::card_number_is_valid, true, "45");
    values.push_back({"KART", card});
    values.push_back({"KART", grouped(card, {4, 4, 4, 4}, " ")});
    values.push_back({"KART", grouped(card, {4, 4, 4, 4}, "-")});
    const std::string amex = g.checked(15, analysis::card_number_is_valid, true, "3");
    values.push_back({"KART", grouped(amex, {4, 6, 5}, " ")});
    const std::string province = std::to_string(1 + g.random() % 81);
    const std::string letters = g.pick(plate_letters);
    const std::size_t plate_digits = letters.size() == 1   ? 4
                                     : letters.size() == 2 ? 3 + g.random() % 2
                                                           : 2 + g.random() % 2;
    const std::string plate = (province.size() == 1 ? "0" : "") + province;
    values.push_back({"PLAKA", plate + " " + letters + " " + g.digits(plate_digits)});
    values.push_back({"PLAKA", plate + letters + g.digits(plate_digits)});
    const std::string area = g.pick(area_codes);
    const std::string subscriber = g.digits(7, "23456789");
    values.push_back({"TELEFON", "0" + area + " " + grouped(subscriber, {3, 2, 2}, " ")});
    values.push_back({"TELEFON", "(0" + area + ") " + grouped(subscriber, {3, 2, 2}, " ")});
    values.push_back({"TELEFON", "0 (" + area + ") " + grouped(subscriber, {3, 2, 2}, "-")});
    values.push_back({"TELEFON", "+90 " + area + " " + grouped(subscriber, {3, 4}, " ")});
    const std::string mobile = "5" + g.digits(2, "0345") + grouped(g.digits(7), {3, 2, 2}, "-");
    values.push_back({"TELEFON", "0" + mobile.substr(0, 3) + "-" + mobile.substr(3)});
    values.push_back({"TELEFON", "+90 (" + mobile.substr(0, 3) + ") " + mobile.substr(3)});
    values.push_back({"TELEFON", "444 " + grouped(g.digits(4), {2, 2}, " ")});
  }
  return values;
}

// Numbers of the same shapes whose checks fail, and the other numbers of office documents.
std::vector<std::string> look_alikes(generator& g) {
  std::vector<std::string> values;
  for (int i = 0; i < 8; ++i) {
    const std::string tckn = g.checked(11, analysis::tckn_is_valid, false, "123456789");
    values.push_back(tckn);
    values.push_back(grouped(tckn, {3, 3, 3, 2}, " "));
    // Not starting with 5 or an area code: so written, ten digits are a phone number's shape.
    const std::string vkn = g.checked(10, analysis::vkn_is_valid, false, "067");
    values.push_back(vkn);
    values.push_back(grouped(vkn, {3, 3, 4}, " "));
    const std::string iban = g.iban(false);
    values.push_back(iban);
    values.push_back(grouped(iban, {4, 4, 4, 4, 4, 4, 2}, " "));
    const std::string card = g.checked(16, analysis::card_number_is_valid, false, "45");
    values.push_back(grouped(card, {4, 4, 4, 4}, " "));
    values.push_back(card);
    values.push_back(std::to_string(82 + g.random() % 18) + " ABC " + g.digits(3));  // no such province
    values.push_back("34 QX " + g.digits(3));                                        // not plate letters
    values.push_back("0" + g.digits(3, "167") + " " + grouped(g.digits(7), {3, 2, 2}, " "));  // no area code
    values.push_back("FTR2024" + g.digits(9));  // e-invoice number
    values.push_back("GIB" + g.digits(13));
    values.push_back("SIP-2024-" + g.digits(6));  // order number
    values.push_back(g.digits(12, "123456789"));
    values.push_back(grouped(g.digits(10, "123456789"), {1, 3, 3, 3}, ".") + "," + g.digits(2) +
                     " TL");  // amount
    values.push_back(grouped(g.digits(11, "123456789"), {2, 3, 3, 3}, ".") + ",00 TL");
    values.push_back(grouped(g.digits(8, "12"), {2, 2, 4}, "."));  // date-like
    values.push_back("2024-" + g.digits(2, "01") + "-" + g.digits(2, "012"));
    values.push_back(g.digits(2) + " TL " + g.digits(3));
  }
  return values;
}

std::vector<std::string> words_with_label(const std::vector<analysis::detection>& found,
                                          const std::string& label) {
  std::vector<std::string> words;
  for (const auto& d : found)
    if (d.entity_group == label) words.push_back(d.word);
  return words;
}

// The text a finding of this written form holds: phone forms lose what stands before "(".
std::string expected_text(const valid_value& value) {
  const std::size_t parenthesis = value.written.rfind('(');
  return parenthesis == std::string::npos ? value.written : value.written.substr(parenthesis + 1);
}

TEST(IdentifierCorpus, EveryValidNumberIsFoundMaskedAndRestored) {
  generator g;
  const std::vector<valid_value> values = valid_values(g);
  const analysis::ner_pipeline no_engine = [](const std::string&) {
    return std::vector<analysis::detection>{};
  };
  // What may stay beside a mask code: the country code before a parenthesis ("+90 ([TELEFON_001]").
  const std::regex mask_code(R"((\+90 \()?\[[A-Z_]+_\d{3,}\])");
  const std::regex two_digits(R"(\d\d)");
  std::size_t found = 0;
  std::size_t total = 0;
  for (const std::string& context : contexts) {
    std::string document;
    for (const valid_value& value : values) document += place(context, value.written) + "\n";
    const std::vector<analysis::detection> detections = analysis::find_all_detections(document);
    for (const valid_value& value : values) {
      ++total;
      const std::vector<std::string> words = words_with_label(detections, value.label);
      bool hit = std::find(words.begin(), words.end(), expected_text(value)) != words.end();
      // A tax number that begins with 5, or stands after "Tel:", has a phone number's shape:
      // it is masked as one.
      if (!hit && value.label == "VKN" && (value.written[0] == '5' || context.rfind("Tel:", 0) == 0)) {
        const std::vector<std::string> phones = words_with_label(detections, "TELEFON");
        hit = std::find(phones.begin(), phones.end(), value.written) != phones.end();
      }
      if (hit)
        ++found;
      else
        ADD_FAILURE() << value.label << " '" << value.written << "' not found in context '" << context << "'";
    }

    const metadata_document metadata = format_and_assign_ids(
        analysis::deterministic_grouping_to_json(analysis::get_draft_entities_hybrid(document, no_engine)),
        "D");
    const std::string masked = apply_masking_from_json(document, metadata);
    std::istringstream lines(masked);
    for (std::string line; std::getline(lines, line);)
      EXPECT_FALSE(std::regex_search(std::regex_replace(line, mask_code, ""), two_digits))
          << "readable after masking: " << line;
    const std::string restored = restore_masks_from_json(masked, metadata);
    const std::string restored_compact = compact_identifier(restored);
    for (const valid_value& value : values)
      EXPECT_NE(restored_compact.find(compact_identifier(value.written)), std::string::npos)
          << value.written << " not restored";
  }
  EXPECT_EQ(found, total);
  std::cout << "recall " << found << "/" << total << " (" << values.size() << " values x " << contexts.size()
            << " contexts)\n";
}

TEST(IdentifierCorpus, LookAlikesChangeNothing) {
  generator g;
  const std::vector<std::string> values = look_alikes(g);
  std::size_t false_positives = 0;
  for (const std::string& context : contexts) {
    for (const std::string& value : values) {
      const std::string document = place(context, value);
      for (const analysis::identifier_finding& f : analysis::find_identifiers(document)) {
        ++false_positives;
        ADD_FAILURE() << f.label << " '" << f.text << "' in '" << document << "'";
      }
    }
    std::string document;
    for (const std::string& value : values) document += place(context, value) + "\n";
    EXPECT_EQ(analysis::find_all_detections(document), analysis::advanced_regex_parser(document)) << context;
  }
  EXPECT_EQ(false_positives, 0u);
  std::cout << "false positives " << false_positives << " in " << values.size() * contexts.size()
            << " look-alikes\n";
}

}  // namespace
}  // namespace orvessa::metadata
