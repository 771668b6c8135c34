#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/pattern.hpp"
#include "analysis/text.hpp"
#include "metadata/masking.hpp"
#include "metadata/restoring.hpp"

namespace orvessa::metadata {
namespace {

metadata_item entity(std::string category, std::string mask, std::string canonical,
                     std::vector<std::string> aliases) {
  return {"",           std::move(category), "unknown",       std::move(canonical),
          std::nullopt, std::move(aliases),  std::move(mask), "high"};
}
metadata_item indirect(std::string category, std::string mask, std::string value,
                       std::vector<std::string> aliases) {
  return {"",
          std::move(category),
          std::nullopt,
          std::nullopt,
          std::move(value),
          std::move(aliases),
          std::move(mask),
          "medium"};
}

// The groups of a small contract: the Ahmet Yılmaz family, an organisation whose alias ends
// with a full stop, a phone number written with a plus sign, an e-mail address whose
// canonical value lost its title word, and a short name inside longer words.
metadata_document contract() {
  metadata_document doc;
  doc.entities = {
      entity("KISI", "[KISI_001]", "Ahmet Yılmaz",
             {"Ahmet Yılmaz", "Ahmet Yılmaz'ın", "Sayın Ahmet Yılmaz", "Yılmaz", "A. Yılmaz", "Ahmet"}),
      entity("KISI", "[KISI_002]", "Ali Kaya", {"Ali", " Ali Kaya ", "", "  "}),
      entity("KURUM_VEYA_ADRES", "[KURUM_VEYA_ADRES_001]", "Mavi A.Ş.", {"Mavi A.Ş."}),
  };
  doc.date_entities = {
      {"DATE_001", "TARIH", std::nullopt, "05.03.24", std::nullopt, {"05.03.24"}, "[TARIH_001]", "medium"}};
  doc.indirect_identifiers = {
      indirect("EPOSTA", "[EPOSTA_001]", "@firma.com", {"bey@firma.com"}),
      indirect("TELEFON", "[TELEFON_001]", "+90 532 123 45 67", {"+90 532 123 45 67"}),
  };
  return doc;
}

TEST(Masking, AliasesLongestFirstWithSuffixesAsWholeWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sayın Ahmet Yılmaz'ın dosyası", "[KISI_001] dosyası"},
      {"Prof. Ahmet Yılmaz geldi", "Prof. [KISI_001] geldi"},
      {"A. Yılmaz ve Yılmaz'a", "[KISI_001] ve [KISI_001]"},
      {"Ahmet'İN", "[KISI_001]'İN"},  // a suffix with the capital dotted İ is not swallowed
      {"Ahmet’in ve Ahmet ' in ve Ahmet'ten", "[KISI_001] ve [KISI_001] ve [KISI_001]"},
      {"Ahmet'çi, Ahmet'Çİ", "[KISI_001], [KISI_001]'Çİ"},  // Turkish letters are swallowed, İ is not
      {"AHMET YILMAZ", "[KISI_001]"},
      {"Aliye ile Ali, Ali Kaya'ya", "Aliye ile [KISI_002], [KISI_002]"},
      {"Ahmetler", "Ahmetler"},
      {"_Ali Ali_ Ali1 1Ali", "_Ali Ali_ Ali1 1Ali"},
      {"Mavi A.Ş. ile", "[KURUM_VEYA_ADRES_001] ile"},
      {"Mavi A.Ş.'nin", "[KURUM_VEYA_ADRES_001]"},
      {"Mavi A.Ş.nin", "[KURUM_VEYA_ADRES_001]nin"},
      {"xMavi A.Ş.", "xMavi A.Ş."},
      {"Tel: +90 532 123 45 67.", "Tel: [TELEFON_001]."},
      {"Tel:+90 532 123 45 67", "Tel:[TELEFON_001]"},
      {"+90 532 123 45 678", "+90 532 123 45 678"},
      {"İletişim: bey@firma.com", "İletişim: [EPOSTA_001]"},
      {"05.03.24 tarihli", "[TARIH_001] tarihli"},
      {"", ""},
  };
  const metadata_document doc = contract();
  for (const auto& [text, masked] : cases) EXPECT_EQ(apply_masking_from_json(text, doc), masked) << text;
}

TEST(Masking, MultiWordAliasesMatchAcrossLineBreaksAndOtherWhitespace) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sayın Ahmet\nYılmaz'ın dosyası", "[KISI_001] dosyası"},
      {"Ahmet\n  Yılmaz ile Ahmet\u00a0Yılmaz", "[KISI_001] ile [KISI_001]"},
      {"Ali\r\nKaya'ya", "[KISI_002]"},
      {"Mavi\nA.Ş. ile", "[KURUM_VEYA_ADRES_001] ile"},
      {"Tel: +90\n532 123\t45 67.", "Tel: [TELEFON_001]."},
      {"Ahmet\nYılmazlar", "[KISI_001]\nYılmazlar"},  // a longer word is not the alias
      {"Ali\u200bKaya", "[KISI_002]\u200bKaya"},      // a zero-width space is no whitespace
  };
  const metadata_document doc = contract();
  for (const auto& [text, masked] : cases) EXPECT_EQ(apply_masking_from_json(text, doc), masked) << text;
}

// A heading in capitals, a name written without Turkish letters, a line break or a line-end
// hyphenation inside a name: each is still the alias. Where the folded text joins a hyphenated
// word, the parts are no longer whole words of their own.
TEST(Masking, AliasesMatchInAnyLetterCaseAndAcrossLineEndHyphenation) {
  metadata_document doc = contract();
  doc.entities.push_back(entity("KISI", "[KISI_003]", "Işıl Kahramanmaraşlıoğlu",
                                {"Işıl Kahramanmaraşlıoğlu", "Kahramanmaraşlıoğlu", "Kah"}));
  doc.entities.push_back(entity("KISI", "[KISI_004]", "Ilgın Şahbaz", {"Ilgın Şahbaz"}));
  doc.entities.push_back(entity("KISI", "[KISI_005]", "Elif Kaya-Demir", {"Elif Kaya-Demir"}));
  const std::pair<const char*, const char*> cases[] = {
      {"SAYIN AHMET YILMAZ'IN dosyası", "[KISI_001] dosyası"},
      {"ahmet yılmaz ve AHMET YILMAZ'ın", "[KISI_001] ve [KISI_001]"},
      {"AHMET'İN", "[KISI_001]'İN"},  // the suffix is read as written: İ does not continue it
      {"AHMET YILMAZ\nve YILMAZ", "[KISI_001]\nve [KISI_001]"},
      {"ALİ KAYA, ALI KAYA, Ali kaya", "[KISI_002], [KISI_002], [KISI_002]"},
      {"ALİYE", "ALİYE"},
      {"IŞIL KAHRAMANMARAŞLIOĞLU", "[KISI_003]"},
      {"Işıl Kah-\nramanmaraşlıoğlu'na", "[KISI_003]"},
      {"Kahraman-\n  maraşlıoğlu ve Kah", "[KISI_003] ve [KISI_003]"},
      {"Kah-\nraman", "Kah-\nraman"},               // "Kah" is not a whole word of "Kahraman"
      {"Kah- raman", "[KISI_003]- raman"},          // no line break: a dash, not a hyphenation
      {"Kahramanmaraş\u00adlıoğlu", "[KISI_003]"},  // a soft hyphen is invisible
      {"ILGIN ŞAHBAZ, ılgın şahbaz, İlgın Şahbaz", "[KISI_004], [KISI_004], [KISI_004]"},
      {"MAVİ A.Ş. ile", "[KURUM_VEYA_ADRES_001] ile"},
      // a hyphenated surname broken at its own hyphen at a line end
      {"ELİF KAYA-\nDEMİR ve Elif Kaya-Demir", "[KISI_005] ve [KISI_005]"},
      {"İletişim: BEY@FIRMA.COM", "İletişim: [EPOSTA_001]"},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(apply_masking_from_json(text, doc), masked) << text;
}

// The engine's words put a space after punctuation ("A. Ş."); the text may have none there.
TEST(Masking, SpacesTheEngineAddsAtPunctuationMayBeAbsentFromTheText) {
  metadata_document doc;
  doc.entities = {
      entity("KURUM_VEYA_ADRES", "[KURUM_VEYA_ADRES_001]", "Yıldız Yazılım A. Ş.", {"Yıldız Yazılım A. Ş."}),
      entity("KISI", "[KISI_001]", "Dr. Ali Kaya", {"Dr. Ali Kaya"})};
  const std::pair<const char*, const char*> cases[] = {
      {"Yıldız Yazılım A.Ş. ile", "[KURUM_VEYA_ADRES_001] ile"},
      {"Yıldız Yazılım A.Ş.'nin", "[KURUM_VEYA_ADRES_001]"},
      {"Yıldız Yazılım A. Ş. ile", "[KURUM_VEYA_ADRES_001] ile"},
      {"Yıldız\nYazılım A.\nŞ.", "[KURUM_VEYA_ADRES_001]"},
      {"Dr.Ali Kaya", "[KISI_001]"},
      {"Dr. AliKaya", "Dr. AliKaya"},  // two word characters never touch
      {"YıldızYazılım A.Ş.", "YıldızYazılım A.Ş."},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(apply_masking_from_json(text, doc), masked) << text;
}

TEST(Masking, EachPassWorksOnThePreviousResult) {
  metadata_document doc;
  // The same alias under two items: the first pair in the list wins.
  doc.entities = {entity("KISI", "[KISI_001]", "Ali Can", {"Ali Can"}),
                  entity("KISI", "[KISI_002]", "Ali Can", {"Ali Can", "Can"}),
                  entity("KURUM_VEYA_ADRES", "[KURUM_VEYA_ADRES_001]", "KISI", {"KISI"})};
  // Mask codes inserted earlier are part of the text: "KISI" inside "[KISI_001]" is not a whole word.
  EXPECT_EQ(apply_masking_from_json("Ali Can, Can ve KISI", doc),
            "[KISI_001], [KISI_002] ve [KURUM_VEYA_ADRES_001]");
}

TEST(Masking, LaterAliasesSeeWhatEarlierPassesInserted) {
  struct pass_case {
    const char* name;
    std::vector<metadata_item> items;
    const char* text;
    const char* masked;
  };
  const pass_case cases[] = {
      {"an alias inside an inserted mask code",
       {entity("KISI", "[Ali]", "Ece Öz", {"Ece Öz"}), entity("KISI", "[KISI_002]", "Ali", {"Ali"})},
       "Ece Öz geldi",
       "[[KISI_002]] geldi"},
      {"an empty mask joins the text around it",
       {entity("KISI", "", "Xyzw", {"Xyzw"}), entity("KISI", "[KISI_002]", "b ,c", {"b ,c"})},
       "b Xyzw,c",
       "[KISI_002]"},
  };
  for (const auto& c : cases) {
    metadata_document doc;
    doc.entities = c.items;
    EXPECT_EQ(apply_masking_from_json(c.text, doc), c.masked) << c.name;
  }
}

// No alias is compiled into a pattern, so an alias of any length masks like a short one.
TEST(Masking, AnUnbrokenTokenOf150000CharactersIsMasked) {
  const std::string token(150000, 'x');
  for (const std::string mask : {"[KISI_001]", "MASKE"}) {
    metadata_document doc;
    doc.entities = {entity("KISI", mask, token, {token, "x"})};
    EXPECT_EQ(apply_masking_from_json("önce " + token + "'nin ve " + token + "y " + token, doc),
              "önce " + mask + " ve " + token + "y " + mask);
  }
}

TEST(Restoring, MaskCodesBecomeCanonicalValues) {
  metadata_document doc = contract();
  doc.entities.push_back(entity("KISI", "[KISI_003]", "", {"x"}));
  doc.entities.push_back(entity("KISI", "[KISI_004]", " \t", {"x"}));
  doc.entities.push_back(entity("KISI", "", "Boş Maske", {"x"}));
  metadata_item both = entity("KISI", "[KISI_005]", "Kanonik", {});
  both.value = "Değer";
  doc.entities.push_back(both);
  metadata_item value_only = entity("KISI", "[KISI_006]", "", {});
  value_only.canonical_value.reset();
  value_only.value = "Sadece Değer";
  doc.entities.push_back(value_only);

  const std::pair<const char*, const char*> cases[] = {
      {"[KISI_001] dosyası; [KISI_001]'in", "Ahmet Yılmaz dosyası; Ahmet Yılmaz'in"},
      {"[EPOSTA_001] [TELEFON_001] [TARIH_001]", "@firma.com +90 532 123 45 67 05.03.24"},
      {"[KISI_003] [KISI_004] [KISI_0011] x[KISI_001]y", "[KISI_003] [KISI_004] [KISI_0011] xAhmet Yılmazy"},
      {"[KISI_005] [KISI_006]", "Kanonik Sadece Değer"},
      // A code without brackets is read where it stands as a word of its own, never inside one.
      {"[KISI_999] KISI_001 xKISI_001 KISI_001y", "[KISI_999] Ahmet Yılmaz xKISI_001 KISI_001y"},
  };
  for (const auto& [text, restored] : cases) EXPECT_EQ(restore_masks_from_json(text, doc), restored) << text;
}

TEST(Restoring, ARestoredValueIsNeverReadAgain) {
  metadata_document doc;
  doc.entities = {entity("TARIH", "[TARIH_001]", "1", {}), entity("KISI", "[KISI_001]", "Ali", {})};
  EXPECT_EQ(restore_masks_from_json("[KISI_00[TARIH_001]] [TARIH_001]", doc), "[KISI_001] 1");

  // A value that holds its own code comes back once per code, however often it is restored.
  doc.entities = {entity("KISI", "[KISI_001]", "[KISI_001][KISI_001]", {})};
  EXPECT_EQ(restore_masks_from_json("a [KISI_001] b [KISI_001]", doc),
            "a [KISI_001][KISI_001] b [KISI_001][KISI_001]");
  std::string many_codes;
  for (int i = 0; i < 20000; ++i) many_codes += "[KISI_001]";
  EXPECT_EQ(restore_masks_from_json(many_codes, doc).size(), 2 * many_codes.size());
}

TEST(Restoring, TheLongestCodeAtAPlaceWinsWhateverTheOrderOfItems) {
  const std::vector<metadata_item> items = {entity("KISI", "[KISI_00", "A", {}),
                                            entity("KISI", "[KISI_001]", "Ali", {}),
                                            entity("KISI", "[KISI_0011]", "Veli", {})};
  const std::pair<const char*, const char*> cases[] = {
      {"[KISI_001] [KISI_0011] [KISI_002]", "Ali Veli A2]"},
      {"[KISI_00[KISI_001]]", "AAli]"},
  };
  for (const auto& order : {std::vector<int>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}) {
    metadata_document doc;
    for (const int i : order) doc.entities.push_back(items[i]);
    for (const auto& [text, restored] : cases)
      EXPECT_EQ(restore_masks_from_json(text, doc), restored) << text;
  }
  // A code whose item has no value stays whole; a shorter code inside it is not restored.
  metadata_document doc;
  doc.entities = {entity("KISI", "[KISI_00", "A", {}), entity("KISI", "[KISI_001]", " ", {})};
  EXPECT_EQ(restore_masks_from_json("[KISI_001] [KISI_002]", doc), "[KISI_001] A2]");
}

TEST(Restoring, AMegabyteValue) {
  metadata_document doc;
  const std::string value(1 << 20, 'x');
  doc.entities = {entity("KISI", "[KISI_001]", value, {}), entity("KISI", "[KISI_002]", "Ali", {})};
  const std::string restored = restore_masks_from_json("[KISI_001] ve [KISI_002]; [KISI_001]", doc);
  EXPECT_EQ(restored, value + " ve Ali; " + value);
}

TEST(Restoring, EveryWrittenFormComesBackAsTheAnchor) {
  const metadata_document doc = contract();
  const std::string masked =
      apply_masking_from_json("Yılmaz, Ahmet'in oğlu; A. Yılmaz ile Ahmet Yılmaz", doc);
  EXPECT_EQ(masked, "[KISI_001], [KISI_001] oğlu; [KISI_001] ile [KISI_001]");
  EXPECT_EQ(restore_masks_from_json(masked, doc),
            "Ahmet Yılmaz, Ahmet Yılmaz oğlu; Ahmet Yılmaz ile Ahmet Yılmaz");
}

// Masking records what each code replaced; restoring the masked text with that record gives the
// original back exactly, whatever alias matched, suffix and spacing included.
TEST(Restoring, TheRecordedWrittenFormsGiveTheTextBackExactly) {
  metadata_document doc = contract();
  const std::string text =
      "Sayın Ahmet Yılmaz'ın dosyası; Yılmaz, A. Yılmaz ve Ahmet ’e 05.03.24 tarihinde Mavi A.Ş.ye "
      "yazdı, Ahmet\nYılmaz imzaladı.";
  const masked_text masked = apply_masking_with_record(text, doc);
  EXPECT_EQ(masked.text,
            "[KISI_001] dosyası; [KISI_001], [KISI_001] ve [KISI_001] [TARIH_001] tarihinde "
            "[KURUM_VEYA_ADRES_001]ye yazdı, [KISI_001] imzaladı.");
  const std::vector<std::pair<std::string, std::string>> expected = {{"[KISI_001]", "Sayın Ahmet Yılmaz'ın"},
                                                                     {"[KISI_001]", "Yılmaz"},
                                                                     {"[KISI_001]", "A. Yılmaz"},
                                                                     {"[KISI_001]", "Ahmet ’e"},
                                                                     {"[TARIH_001]", "05.03.24"},
                                                                     {"[KURUM_VEYA_ADRES_001]", "Mavi A.Ş."},
                                                                     {"[KISI_001]", "Ahmet\nYılmaz"}};
  ASSERT_EQ(masked.occurrences.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(masked.occurrences[i].mask, expected[i].first) << i;
    EXPECT_EQ(masked.occurrences[i].written, expected[i].second) << i;
  }
  record_occurrences(doc, masked.occurrences);
  EXPECT_EQ(restore_masks_from_json(masked.text, doc), text);

  // The masked text edited between its codes still comes back exactly.
  EXPECT_EQ(restore_masks_from_json("Yeni: " + masked.text + " Son.", doc), "Yeni: " + text + " Son.");
  // An answer with other codes in all gets the canonical values, even where a code occurs as
  // often as it was recorded (five times here).
  EXPECT_EQ(restore_masks_from_json("[KISI_001], [KISI_001]; [KISI_001] [KISI_001] [KISI_001]", doc),
            "Ahmet Yılmaz, Ahmet Yılmaz; Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz");
  // As many codes in all as recorded, but not each as often: only the matching ones are exact.
  EXPECT_EQ(restore_masks_from_json("[KISI_001] [KISI_001] [KISI_001] [KISI_001] [KISI_001] [KISI_001] "
                                    "[KURUM_VEYA_ADRES_001]",
                                    doc),
            "Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz Mavi A.Ş.");
}

// Codes as AI tools write them back are restored; text that only resembles a code is left.
TEST(Restoring, CodesInTheFormsAiToolsWrite) {
  metadata_document doc = contract();
  doc.entities.push_back(entity("KISI", "[KISI_012]", "Ali Veli", {}));
  const std::pair<const char*, const char*> cases[] = {
      {"[KİŞİ_001] geldi", "Ahmet Yılmaz geldi"},
      {"[kişi_001] [kisi_001] [Kisi_001]", "Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz"},
      {"[KISI_1], [KISI_01] ve [KISI_12]", "Ahmet Yılmaz, Ahmet Yılmaz ve Ali Veli"},
      {"KISI_001 ile KİŞİ_12.", "Ahmet Yılmaz ile Ali Veli."},
      {"(KISI_001) ve { KISI_001 }", "Ahmet Yılmaz ve Ahmet Yılmaz"},
      {"**[KISI_001]** ve [**KISI_001**] ve *KISI_001* ve __KISI_001__",
       "**Ahmet Yılmaz** ve Ahmet Yılmaz ve *Ahmet Yılmaz* ve __Ahmet Yılmaz__"},
      {"[KISI_ 001] [ KISI _001 ] [KISI 001] [KISI-001]",
       "Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz Ahmet Yılmaz"},
      {"[KURUM VEYA ADRES_1] [kurum_veya_adres_001] [TARİH_001] [E-POSTA_1] [telefon_1]",
       "Mavi A.Ş. Mavi A.Ş. 05.03.24 @firma.com +90 532 123 45 67"},
      {"[KISI_001]'in, [KISI_1]’e", "Ahmet Yılmaz'in, Ahmet Yılmaz’e"},
      // Never inside another word, never a number that is not the code's, never unbracketed with
      // a space instead of the underscore.
      {"xKISI_001 KISI_001y KISI_0013 KISI_1a 5KISI_1 KISI 001 KISI__001",
       "xKISI_001 KISI_001y KISI_0013 KISI_1a 5KISI_1 KISI 001 KISI__001"},
      {"[KISI_003] [KISI_0010] [KISI_001x] [KİŞİ]", "[KISI_003] [KISI_0010] [KISI_001x] [KİŞİ]"},
      // A lost closing bracket leaves the opening one; the code itself is still a word of its own.
      {"[KISI_001 ve (KISI_001", "[Ahmet Yılmaz ve (Ahmet Yılmaz"},
      {"[KISI_99999999999] [ŞİŞLİ_1] [TARIHI_001]", "[KISI_99999999999] [ŞİŞLİ_1] [TARIHI_001]"},
  };
  for (const auto& [text, restored] : cases) EXPECT_EQ(restore_masks_from_json(text, doc), restored) << text;
}

// The masking as a plain sequence of passes over the whole text, one substitution per alias,
// to check the faster masking against.
std::string reference_masking(const std::string& text, const metadata_document& doc) {
  std::vector<std::pair<std::string, std::string>> replace_map;
  for (const auto* section : {&doc.entities, &doc.date_entities, &doc.indirect_identifiers})
    for (const metadata_item& item : *section)
      for (const std::string& alias : item.aliases)
        if (!analysis::trim(alias).empty()) replace_map.emplace_back(analysis::trim(alias), item.mask);
  std::stable_sort(replace_map.begin(), replace_map.end(), [](const auto& a, const auto& b) {
    return analysis::text_length(a.first) > analysis::text_length(b.first);
  });
  // A code point in any letter case; the four i's are one letter.
  const auto any_case = [](char32_t c) {
    std::string one;
    analysis::append_utf8(one, c);
    if (one == "i" || one == "I" || one == "ı" || one == "İ") return std::string("(?:i|I|ı|İ)");
    return "(?:" + analysis::escape(one) + "|" + analysis::escape(analysis::lowercase(one)) + "|" +
           analysis::escape(analysis::uppercase(one)) + ")";
  };
  std::string masked = text;
  for (const auto& [alias, mask] : replace_map) {
    const std::u32string code_points = analysis::decode_utf8(alias);
    // A multi-word alias also matches with any run of whitespace between its words.
    std::string words;
    for (const std::string& word : analysis::split_words(alias)) {
      words += words.empty() ? "" : "\\s+";
      for (const char32_t c : analysis::decode_utf8(word)) words += any_case(c);
    }
    const std::string source = (analysis::is_word_character(code_points.front()) ? "\\b" : "") + words +
                               "(?:\\s*['’]\\s*[a-zA-ZçğıöşüÇĞIÖŞÜ]+\\b)?" +
                               (analysis::is_word_character(code_points.back()) ? "\\b" : "");
    masked = analysis::substitute_all(analysis::compile_pattern(source), masked, mask);
  }
  return masked;
}

// Random documents over a small vocabulary, so that aliases overlap, nest, touch suffixes,
// punctuation and line breaks, recur under several items, and now and then hold brackets or
// lie inside mask codes.
struct random_case {
  std::string text;
  metadata_document doc;
  bool bracketed_masks = true;
};

random_case make_random_case(unsigned seed) {
  static const std::vector<std::string> words = {
      "Ali",      "Can",     "Ece",        "Ayşe",      "İpek",     "Öz",        "Işık",  "Çağ",
      "ALİ",      "ALI CAN", "ece öz",     "IŞIK",      "ipek",     "AYŞE",      "ÖZ'ÜN", "Ali Can",
      "Ece Öz",   "Can Ece", "A.Ş.",       "Mavi A.Ş.", "+90 532",  "ali@x.com", "Mah.",  "05.03.24",
      "Ali, Can", "KISI",    "[KISI_001]", "x]",        "Can\nEce", "Öz'ün"};
  static const std::vector<std::string> glue = {" ",      " ",    "  ", ", ",     ". ",     "'in ", "’e ",
                                                " ' ya ", "'İN ", "\n", "\n'e ",  " '\nin", "ler ", "_",
                                                "1",      "-",    ": ", "\u00a0", "(",      ") ",   "\u2028"};
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  random_case c;
  // Every tenth document is long, so that aliases occur many times in one text.
  const int pieces = seed % 10 == 0 ? 400 : 5 + static_cast<int>(random() % 40);
  for (int i = 0; i < pieces; ++i) c.text += pick(words) + pick(glue);
  const int items = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < items; ++i) {
    std::string mask = "[KISI_00" + std::to_string(i + 1) + "]";
    if (random() % 20 == 0) mask = random() % 2 ? "" : "MASKE";
    c.bracketed_masks = c.bracketed_masks && mask.front() == '[';
    // Canonical values hold no mask codes: restoring replaces codes one item after the other,
    // so a value holding a later item's code would be replaced in turn.
    std::string canonical = pick(words);
    if (canonical.find_first_of("[]") != std::string::npos) canonical = "Değer";
    metadata_item item = entity("KISI", mask, canonical, {});
    const int aliases = static_cast<int>(random() % 4);
    for (int a = 0; a < aliases; ++a)
      item.aliases.push_back(random() % 5 ? pick(words) : " " + pick(words) + " ");
    if (random() % 7 == 0) item.canonical_value = "";
    auto& section = i % 3 == 0   ? c.doc.entities
                    : i % 3 == 1 ? c.doc.date_entities
                                 : c.doc.indirect_identifiers;
    section.push_back(std::move(item));
  }
  return c;
}

TEST(MaskingProperties, SameAsPlainPassesAndNothingLeftBehind) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const random_case c = make_random_case(seed);
    const masked_text recorded = apply_masking_with_record(c.text, c.doc);
    const std::string& masked = recorded.text;
    ASSERT_EQ(masked, reference_masking(c.text, c.doc)) << "text: " << c.text;
    // With the record, restoring gives the text back, unless the text held codes of its own or
    // a mask was empty (an empty code cannot be found again).
    const bool empty_mask = std::any_of(recorded.occurrences.begin(), recorded.occurrences.end(),
                                        [](const masked_occurrence& o) { return o.mask.empty(); });
    if (!empty_mask && find_mask_codes(c.text, c.doc).empty()) {
      metadata_document with_record = c.doc;
      record_occurrences(with_record, recorded.occurrences);
      EXPECT_EQ(restore_masks_from_json(masked, with_record), c.text) << "masked: " << masked;
    }
    const std::string restored = restore_masks_from_json(masked, c.doc);
    for (const auto* section : {&c.doc.entities, &c.doc.date_entities, &c.doc.indirect_identifiers}) {
      for (const metadata_item& item : *section) {
        // With bracketed mask codes no alias is left as a whole word: no word character
        // touches it on either side.
        for (const std::string& alias : item.aliases) {
          const std::string trimmed = analysis::trim(alias);
          if (!c.bracketed_masks || trimmed.find_first_of("[]") != std::string::npos) continue;
          const analysis::pattern whole =
              analysis::compile_pattern("(?<!\\w)" + analysis::escape(trimmed) + "(?!\\w)", {true});
          EXPECT_TRUE(analysis::find_all(whole, masked).empty())
              << "alias '" << trimmed << "' in: " << masked;
        }
        if (!item.mask.empty() && analysis::has_non_whitespace(item.canonical_value.value_or(""))) {
          EXPECT_EQ(restored.find(item.mask), std::string::npos) << item.mask << " in: " << restored;
        }
      }
    }
  }
}

// Restoring as a plain scan: at each place, every mask tried, the longest one that is there
// taken, and replaced by the value of the first of its items that has one.
std::string plain_scan_restore(const std::string& text, const metadata_document& doc) {
  std::string restored;
  for (std::size_t pos = 0; pos < text.size();) {
    const metadata_item* longest = nullptr;
    for (const metadata_item& item : doc.entities)
      if (!item.mask.empty() && text.compare(pos, item.mask.size(), item.mask) == 0 &&
          (!longest || item.mask.size() > longest->mask.size()))
        longest = &item;
    if (!longest) {
      restored += text[pos++];
      continue;
    }
    std::string replacement = longest->mask;
    for (const metadata_item& item : doc.entities) {
      const std::string value = item.canonical_value.value_or(item.value.value_or(""));
      if (item.mask == longest->mask && analysis::has_non_whitespace(value)) {
        replacement = value;
        break;
      }
    }
    restored += replacement;
    pos += longest->mask.size();
  }
  return restored;
}

TEST(RestoringProperties, SameAsReplacingOneItemAfterTheOtherWhereThatIsRight) {
  // Mask codes, near misses, stray and nested brackets, and values that hold brackets or codes.
  const std::vector<std::string> tokens = {"[KISI_001]", "[KISI_002]", "[KISI_0011]", "[KISI_00",
                                           "1]",         "[",          "]",           "[[KISI_001]]",
                                           "Ali",        " ",          "\n",          "[TARIH_001]'in"};
  const std::vector<std::string> masks = {"[KISI_001]", "[KISI_002]", "[TARIH_001]", "KISI_001", "", "[A[B]"};
  const std::vector<std::string> values = {"Ahmet Yılmaz", "Ali", " ", "", "[KISI_002]", "x]", "Değer"};
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const bool plain = random() % 2;  // bracketed codes and plain values only
    std::string text;
    for (int i = 0, n = 1 + static_cast<int>(random() % 30); i < n; ++i)
      text += plain ? pick({"[KISI_001]", "[TARIH_001]", "[KISI_0011]", " ve ", "Ali", "\n"}) : pick(tokens);
    metadata_document doc;
    for (int i = 0, n = static_cast<int>(random() % 5); i < n; ++i) {
      metadata_item item =
          entity("KISI", plain ? pick({"[KISI_001]", "[TARIH_001]", "[KISI_002]"}) : pick(masks),
                 plain ? pick({"Ahmet Yılmaz", "Ali", " "}) : pick(values), {});
      if (random() % 4 == 0) {
        item.canonical_value.reset();
        item.value = pick(values);
      }
      doc.entities.push_back(std::move(item));
    }
    // Replacing one item after the other is right where no value holds a bracket and the
    // codes are bracketed; elsewhere it reads restored values again and depends on the
    // order of the items, and the one pass stands against a plain scan instead.
    const bool values_without_brackets =
        std::all_of(doc.entities.begin(), doc.entities.end(), [](const metadata_item& item) {
          return item.canonical_value.value_or(item.value.value_or("")).find_first_of("[]") ==
                 std::string::npos;
        });
    std::string expected = text;
    if (plain && values_without_brackets) {
      for (const metadata_item& item : doc.entities) {
        const std::string value = item.canonical_value.value_or(item.value.value_or(""));
        if (!item.mask.empty() && analysis::has_non_whitespace(value))
          expected = analysis::replace_literal(expected, item.mask, value);
      }
    } else {
      expected = plain_scan_restore(text, doc);
    }
    EXPECT_EQ(restore_masks_from_json(text, doc), expected) << text;
  }
}

}  // namespace
}  // namespace orvessa::metadata
