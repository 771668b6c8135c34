/*
 * Pins down how raw entity strings of the form "text (LABEL)" become groups of aliases. Each text
 * is cleaned by clean_entity_text, and deterministic_grouping_to_json returns three lists: people
 * and places, dates, and indirect identifiers such as e-mails and phones. Whole records are
 * compared in sequence, so the order of groups and of aliases inside them is part of the contract.
 * The cleaning cases explain many grouping results, because anchors are cleaned texts while
 * aliases keep the written form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/grouping.hpp"

namespace orvessa::analysis {
namespace {

using texts = std::vector<std::string>;

// People come out as KISI even when an entry was labelled PER. The last field is "unknown" here,
// whereas dates and identifiers carry std::nullopt.
group_record person(std::string anchor, texts aliases) {
  return {"KISI", std::move(anchor), std::move(aliases), "unknown"};
}
// Organisation, place and address entries share this one output label, so an expected record
// doesn't show which of them its entries had.
group_record place(std::string anchor, texts aliases) {
  return {"KURUM_VEYA_ADRES", std::move(anchor), std::move(aliases), "unknown"};
}

// A title and a suffix can both go in one call: "Mehmet Bey'e" loses "'e" and "Bey" and becomes
// "Mehmet". The two e-mail rows show that a title is also cut in front of "@" or after "dr.",
// which decides the e-mail anchors in the last test.
TEST(CleanEntityText, SuffixesAndTitles) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ahmet Yılmaz'ın", "Ahmet Yılmaz"},
      {"Ahmet Yılmaz’ın", "Ahmet Yılmaz"},
      {"Ahmet Yılmaz ' ın", "Ahmet Yılmaz"},
      {"Ahmet'İN", "Ahmet"},     // İ and ı are letters of the case-insensitive class
      {"Ahmet'ün", "Ahmet'ün"},  // a suffix starting with ü stays
      {"Ahmet'tür", "Ahmetür"},  // the suffix is cut where ü stands
      {"Sayın Ahmet Yılmaz", "Ahmet Yılmaz"},
      {"Ayşe Hanım", "Ayşe"},
      {"Mehmet Bey'e", "Mehmet"},
      {"Dr. Ahmet Yılmaz", "Dr. Ahmet Yılmaz"},  // a space follows the stop: no boundary, title stays
      {"Dr.Ahmet", "Ahmet"},
      {"Prof.Dr.Ali Veli", "Ali Veli"},
      {"SAYIN Ali Veli", "Ali Veli"},
      {"Beyza Kaya", "Beyza Kaya"},  // a title inside a longer word stays
      {"Sayın", ""},
      {"  ", "  "},  // nothing but whitespace is returned untrimmed
      {"bey@firma.com", "@firma.com"},
      {"dr.ali@firma.com", "ali@firma.com"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(clean_entity_text(text), expected) << text;
}

// With a single full name among the entries, "Yılmaz", "Ahmet" and "A. Yılmaz" each fit one person
// only, so they all join it.
TEST(Grouping, AhmetYilmazFamilyIsOneGroup) {
  const grouped_entities groups = deterministic_grouping_to_json(
      {"Ahmet Yılmaz (KISI)", "Ahmet Yılmaz'ın (KISI)", "Sayın Ahmet Yılmaz (KISI)", "Yılmaz (KISI)",
       "A. Yılmaz (KISI)", "Ahmet (KISI)", "Yılmaz'ın (PER)"});
  // ASSERT rather than EXPECT: with an empty result, the entities[0] below would read past the
  // end.
  ASSERT_EQ(groups.entities.size(), 1u);
  // Seven entries give seven aliases: the roots of the suffixed forms, "Ahmet Yılmaz" and
  // "Yılmaz", are already listed and are not added twice.
  EXPECT_EQ(groups.entities[0],
            person("Ahmet Yılmaz", {"Ahmet Yılmaz", "Ahmet Yılmaz'ın", "Sayın Ahmet Yılmaz", "Yılmaz",
                                    "A. Yılmaz", "Ahmet", "Yılmaz'ın"}));
  EXPECT_TRUE(groups.date_entities.empty());
  EXPECT_TRUE(groups.indirect_identifiers.empty());
}

// One row of the table below. It holds only the expected entities, since the other two lists must
// be empty for each row.
struct grouping_case {
  const char* name;
  texts entries;
  std::vector<group_record> entities;
};

TEST(Grouping, PeopleAndOrganisations) {
  // A suffixed alias adds its root at the end of the list ("Can'ın" gives "Can"), but a title does
  // not ("Ayşe Hanım" adds no "Ayşe"). Each expected group also lists its own anchor, even the
  // empty one. People keep entry order, while organisations go longest first: "ABC Holding"
  // becomes the anchor although "ABC" was entered before it. Two characters are too short ("AB" is
  // dropped), three are enough ("ABC").
  const grouping_case cases[] = {
      {"title word after the name joins through its words",
       {"Ayşe Kaya (KISI)", "Ayşe Hanım (KISI)"},
       {person("Ayşe Kaya", {"Ayşe Kaya", "Ayşe Hanım"})}},
      {"a title followed by a space stays and founds its own group",
       {"Ahmet Yılmaz (KISI)", "Dr. Ahmet Yılmaz (KISI)"},
       {person("Ahmet Yılmaz", {"Ahmet Yılmaz"}), person("Dr. Ahmet Yılmaz", {"Dr. Ahmet Yılmaz"})}},
      {"a full name in another letter case is the same person, anchored where first written",
       {"Barış Çiftçi (KISI)", "Barış ÇİFTÇİ (KISI)", "BARIŞ ÇİFTÇİ (KISI)", "Çiftçi (KISI)"},
       {person("Barış Çiftçi", {"Barış Çiftçi", "Barış ÇİFTÇİ", "BARIŞ ÇİFTÇİ", "Çiftçi"})}},
      {"root forms of suffixed aliases are added",
       {"Yılmaz (KISI)", "Yılmaz'ın (KISI)"},
       {person("Yılmaz", {"Yılmaz", "Yılmaz'ın"})}},
      {"root form keeps a suffix with capital dotted I",
       {"Can Er (KISI)", "Can Er'İN (KISI)"},
       {person("Can Er", {"Can Er", "Can Er'İN"})}},
      {"the root form of a short form is added",
       {"Can Er (KISI)", "Can'ın (KISI)"},
       {person("Can Er", {"Can Er", "Can'ın", "Can"})}},
      {"initial with a two code point lowercase",
       {"İsmail Öz (KISI)", "İ. Öz (KISI)", "I. Öz (KISI)"},
       {person("İsmail Öz", {"İsmail Öz", "İ. Öz"}), person("I. Öz", {"I. Öz"})}},
      {"a bare title joins the first anchor",
       {"Ali Veli (KISI)", "Can Su (KISI)", "Sayın (KISI)"},
       {person("Ali Veli", {"Ali Veli", "Sayın"}), person("Can Su", {"Can Su"})}},
      {"a bare title without anchors founds the empty group, which the initial test never joins",
       {"Sayın (KISI)", "Bey (KISI)", "Ali. (KISI)"},
       {person("", {"Sayın", "Bey", ""}), person("Ali.", {"Ali."})}},
      {"a short form that fits several people is a group of its own, and so are its repetitions",
       {"Murat Korkmaz (KISI)", "Murat Tekin (KISI)", "Murat (KISI)", "Murat'ın (KISI)", "Korkmaz (KISI)",
        "M. Tekin (KISI)"},
       {person("Murat Korkmaz", {"Murat Korkmaz", "Korkmaz"}),
        person("Murat Tekin", {"Murat Tekin", "M. Tekin"}), person("Murat", {"Murat", "Murat'ın"})}},
      {"the initial test counts as fitting too",
       {"Ali Kaya (KISI)", "Ayşe Kaya (KISI)", "A. Kaya (KISI)"},
       {person("Ali Kaya", {"Ali Kaya"}), person("Ayşe Kaya", {"Ayşe Kaya"}),
        person("A. Kaya", {"A. Kaya"})}},
      {"short forms join groups created before them in the same pass",
       {"Yılmaz (KISI)", "Ali (KISI)", "Yılmaz'a (KISI)"},
       {person("Yılmaz", {"Yılmaz", "Yılmaz'a"}), person("Ali", {"Ali"})}},
      {"an organisation joins the longer one that contains it",
       {"ABC (KURUM)", "ABC Holding (ORG)"},
       {place("ABC Holding", {"ABC Holding", "ABC"})}},
      {"places, organisations and addresses share one grouping, letter case ignored",
       {"ankara (LOC)", "Ankara Üniversitesi (KURUM)", "İSTANBUL (LOKASYON)", "İstanbul Barosu (ORG)"},
       {place("Ankara Üniversitesi", {"Ankara Üniversitesi", "ankara"}),
        place("İstanbul Barosu", {"İstanbul Barosu", "İSTANBUL"})}},
      {"equal lengths keep the parsed order",
       {"Beta A.Ş. (KURUM)", "Alfa A.Ş. (KURUM)"},
       {place("Beta A.Ş.", {"Beta A.Ş."}), place("Alfa A.Ş.", {"Alfa A.Ş."})}},
      {"organisation anchors are cleaned, aliases raw",
       {"Sayın Holding'in (KURUM)"},
       {place("Holding", {"Sayın Holding'in", "Holding"})}},
      {"people come before organisations whatever the entry order",
       {"Mavi Ltd (KURUM)", "Ali Can (KISI)", "Gül Sokak No: 3 (ADRES)"},
       {person("Ali Can", {"Ali Can"}), place("Gül Sokak No: 3", {"Gül Sokak No: 3"}),
        place("Mavi Ltd", {"Mavi Ltd"})}},
      {"entries that do not parse, are too short or carry other labels are dropped",
       {"Ali\nVeli (KISI)", "Gül Sokak\nNo: 3 (ADRES)", "AB (KISI)", "1.500 TL (FIYAT_TEKLIFI)",
        "Ahmet Yılmaz", "Foo (Bar) Baz (KURUM)", "Ece Ak ( KISI ) sonra", "Ankara (MISC)"},
       {person("Ece Ak", {"Ece Ak"})}},
      {"no entries", {}, {}},
  };
  for (const auto& c : cases) {
    // Puts the row's name into any failure message of this iteration; the EXPECT checks let the
    // remaining rows run.
    SCOPED_TRACE(c.name);
    const grouped_entities groups = deterministic_grouping_to_json(c.entries);
    EXPECT_EQ(groups.entities, c.entities);
    // Also shows that dropped labels such as FIYAT_TEKLIFI and MISC do not end up in another list.
    EXPECT_TRUE(groups.date_entities.empty());
    EXPECT_TRUE(groups.indirect_identifiers.empty());
  }
}

// Grouping here goes by equal cleaned text alone, with no matching of short forms or of different
// spellings of one value.
TEST(Grouping, DatesEmailsAndPhonesByCleanedText) {
  const grouped_entities groups = deterministic_grouping_to_json({
      "0532 123 45 67 (TELEFON)",
      "05.03.24 (TARIH)",
      "bey@firma.com (EPOSTA)",
      "5 Mart 2024 (TARIH)",
      "05.03.24 (TARIH)",
      "ali@firma.com (EPOSTA)",
      "Bey@firma.com (EPOSTA)",
      "+905321234567 (TELEFON)",
  });
  EXPECT_TRUE(groups.entities.empty());
  // The repeated "05.03.24" leaves one alias, and "5 Mart 2024" stays a separate group although it
  // names the same day.
  EXPECT_EQ(groups.date_entities,
            (std::vector<group_record>{{"TARIH", "05.03.24", {"05.03.24"}, std::nullopt},
                                       {"TARIH", "5 Mart 2024", {"5 Mart 2024"}, std::nullopt}}));
  EXPECT_EQ(
      groups.indirect_identifiers,
      (std::vector<group_record>{{"EPOSTA", "@firma.com", {"bey@firma.com", "Bey@firma.com"}, std::nullopt},
                                 {"EPOSTA", "ali@firma.com", {"ali@firma.com"}, std::nullopt},
                                 {"TELEFON", "0532 123 45 67", {"0532 123 45 67"}, std::nullopt},
                                 {"TELEFON", "+905321234567", {"+905321234567"}, std::nullopt}}));
}

}  // namespace
}  // namespace orvessa::analysis
