#include "documents/page_layout.hpp"

#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvessa::documents {
namespace {

// Every character half an em wide, drawn left to right from x on the given baseline.
text_line line_at(const std::u32string& text, float x, float baseline, float size = 10) {
  text_line line;
  for (const char32_t c : text) {
    line.chars.push_back({c, x, x + size / 2, baseline, size});
    x += size / 2;
  }
  return line;
}

TEST(JoinHyphenatedLines, JoinsOnlyWordsBrokenAtALineEnd) {
  const struct {
    std::string text;
    std::string joined;
  } cases[] = {
      {"Davacı Mehmet Ka-\nraduman ile", "Davacı Mehmet Karaduman ile"},
      {"Ka-\nra-\nduman", "Karaduman"},
      {"Ka\u2010\nraduman", "Karaduman"},  // the Unicode hyphen
      {"Şiş-\nli", "Şişli"},
      // A capital after the hyphen starts a word of its own: a real hyphen.
      {"Türk-\nAlman Ticaret Odası", "Türk-\nAlman Ticaret Odası"},
      {"12-\n15 Mart", "12-\n15 Mart"},
      {"Kadıköy -\nistanbul", "Kadıköy -\nistanbul"},
      {"e-posta adresi", "e-posta adresi"},
      {"Ka-\n\nraduman", "Ka-\n\nraduman"},  // a paragraph ends with the hyphen
      {"son satır Ka-", "son satır Ka-"},
      // Cells of a table row are not a word's halves.
      {"1\tKa-\t500 TL\nraduman", "1\tKa-\t500 TL\nraduman"},
      {"Ka-\nraduman\t500 TL", "Ka-\nraduman\t500 TL"},
      // A soft hyphen marks a break inside a word whatever follows; elsewhere it is dropped.
      {"Kara\u00AD\nDuman Bey", "KaraDuman Bey"},
      {"Yıl\u00ADmaz ara\u00ADsında", "Yılmaz arasında"},
      {"\u00AD\n", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_hyphenated_lines(c.text), c.joined) << c.text;
}

TEST(PageLayout, SpacingAccentsJoinTheLetterTheyAreDrawnOverOnEitherSide) {
  // As pdflatex draws Turkish in its OT1 encoding: the dot of İ before the I but over it, the
  // diaeresis before its letter, the cedilla after S.
  text_line line;
  line.chars = {
      {U'L', 192.5f, 202.2f, 138, 14},      {0x02D9, 203.0f, 207.5f, 134.8f, 14},
      {U'I', 202.2f, 208.2f, 138, 14},      {U' ', 208.2f, 215.8f, 138, 14},
      {0x00A8, 215.8f, 223.8f, 134.8f, 14}, {U'U', 213.6f, 226.0f, 138, 14},
      {U'N', 226.0f, 238.6f, 138, 14},      {U' ', 238.6f, 242.0f, 138, 14},
      {U'S', 242.0f, 247.5f, 138, 14},      {0x00B8, 242.6f, 247.0f, 138, 14},
      {U'u', 247.5f, 253.0f, 138, 14},      {0x02D8, 253.0f, 258.0f, 138, 14},
      {U'g', 253.0f, 258.0f, 138, 14},
  };
  EXPECT_EQ(page_text_from_lines({line}), "Lİ ÜN Şuğ");
}

TEST(PageLayout, AccentsBesideALetterOrWithoutOneStayAsDrawn) {
  // A circumflex and a diaeresis each in a space of their own, and x^2: nothing lies over a letter.
  const text_line line = line_at(U"a ^ b \u00A8 x^2", 100, 100);
  EXPECT_EQ(page_text_from_lines({line}), "a ^ b \u00A8 x^2");
}

TEST(PageLayout, LinesComeTopToBottomAndCellsOfARowLeftToRightWithTabs) {
  // Drawn in an order of the producer's own: the body first, the header last, a row's cells
  // right to left.
  const std::vector<text_line> lines = {
      line_at(U"Ahmet Yılmaz", 50, 200), line_at(U"1.250,00 TL", 300, 150), line_at(U"Ahmet Yılmaz", 50, 150),
      line_at(U"Danışmanlık", 150, 150), line_at(U"FATURA", 50, 100),
  };
  EXPECT_EQ(page_text_from_lines(lines), "FATURA\n\nAhmet Yılmaz\tDanışmanlık\t1.250,00 TL\n\nAhmet Yılmaz");
}

TEST(PageLayout, ALetterDrawnAfterTheRestOfItsWordTakesItsPlace) {
  // The Ş of a surname in capitals, drawn once the rest of the line was.
  std::vector<text_line> lines = {line_at(U"AHİN Bey", 55, 100), line_at(U"Ş", 50, 100)};
  EXPECT_EQ(page_text_from_lines(lines), "ŞAHİN Bey");
}

TEST(PageLayout, RaisedFootnoteMarkStaysOnItsLine) {
  text_line mark = line_at(U"1", 110, 96, 7);
  EXPECT_EQ(page_text_from_lines({line_at(U"Karar", 85, 100), mark, line_at(U"verildi.", 120, 100)}),
            "Karar1 verildi.");
}

std::vector<text_line> column_of(const std::vector<std::u32string>& lines, float x, float top) {
  std::vector<text_line> out;
  for (size_t i = 0; i < lines.size(); ++i) out.push_back(line_at(lines[i], x, top + 12 * i));
  return out;
}

TEST(PageLayout, TwoColumnsOfRunningTextAreReadOneAfterTheOther) {
  // Lines of about 40 characters (200 pt); the right column begins 15 pt after the left ends.
  const std::vector<std::u32string> left = {
      U"Davacı Mehmet Karaduman, davalı şirketin", U"muhasebe kayıtlarının incelenmesini talep",
      U"etmiştir. Mahkemenin görevlendirdiği bi-", U"lirkişi Fatma Yıldırım dosyayı inceledi."};
  const std::vector<std::u32string> right = {
      U"Sol sütunun bittiği yerde sağ sütun baş-", U"lar ve bilirkişinin vardığı sonuçlar ta-",
      U"rafların itirazları da göz önünde tutula-", U"rak mahkemeye sunulmuştur ve imzalandı."};
  std::vector<text_line> lines = {line_at(U"BİLİRKİŞİ RAPORU", 150, 50)};
  for (text_line& line : column_of(left, 50, 100)) lines.push_back(std::move(line));
  for (text_line& line : column_of(right, 270, 100)) lines.push_back(std::move(line));
  // A footer across both columns ends them.
  lines.push_back(line_at(U"Sayfa 1 / 1 — Ankara 3. Asliye Hukuk Mahkemesi dosyası", 120, 200));

  EXPECT_EQ(page_text_from_lines(lines),
            "BİLİRKİŞİ RAPORU\n\n"
            "Davacı Mehmet Karaduman, davalı şirketin\nmuhasebe kayıtlarının incelenmesini talep\n"
            "etmiştir. Mahkemenin görevlendirdiği bilirkişi Fatma Yıldırım dosyayı inceledi.\n"
            "Sol sütunun bittiği yerde sağ sütun başlar ve bilirkişinin vardığı sonuçlar tarafların "
            "itirazları da göz önünde tutularak mahkemeye sunulmuştur ve imzalandı.\n\n"
            "Sayfa 1 / 1 — Ankara 3. Asliye Hukuk Mahkemesi dosyası");
}

TEST(PageLayout, TableRowsStayTogetherEvenWithALongDescriptionColumn) {
  // A description column of several words beside amounts: a table, not two columns of text.
  std::vector<text_line> lines;
  const std::u32string descriptions[] = {
      U"Yazılım geliştirme hizmeti Mart ayı", U"Sunucu bakım ve destek hizmeti Nisan",
      U"Eğitim ve danışmanlık hizmeti Mayıs", U"Lisans yenileme bedeli yıllık ücret"};
  const std::u32string amounts[] = {U"12.500,00 TL", U"8.000,00 TL", U"4.250,00 TL", U"1.990,00 TL"};
  for (int i = 0; i < 4; ++i) {
    lines.push_back(line_at(descriptions[i], 50, 100 + 12.0f * i));
    lines.push_back(line_at(U"1 adet", 260, 100 + 12.0f * i));
    lines.push_back(line_at(amounts[i], 320, 100 + 12.0f * i));
  }
  EXPECT_EQ(page_text_from_lines(lines),
            "Yazılım geliştirme hizmeti Mart ayı\t1 adet\t12.500,00 TL\n"
            "Sunucu bakım ve destek hizmeti Nisan\t1 adet\t8.000,00 TL\n"
            "Eğitim ve danışmanlık hizmeti Mayıs\t1 adet\t4.250,00 TL\n"
            "Lisans yenileme bedeli yıllık ücret\t1 adet\t1.990,00 TL");
}

TEST(PageLayout, TwoBoxesSideBySideAreReadRowByRow) {
  // Seller and buyer on an invoice: lines of several words on both sides of a gap, but lines that
  // end where their field ends, not running text filling a column.
  const std::vector<std::u32string> seller = {
      U"Anadolu Yapı Malzemeleri Ticaret A.Ş.", U"Organize Sanayi Bölgesi 12. Cadde No: 7 Kayseri",
      U"Vergi Dairesi: Erciyes VKN: 1007435777", U"Tel: 0352 321 44 10"};
  const std::vector<std::u32string> buyer = {
      U"Müşteri: Tuncay Erdoğdu ve Ortakları", U"Hürriyet Mahallesi Gazi Caddesi No: 41",
      U"Daire 6 Melikgazi Kayseri Türkiye", U"Tel: 0533 287 19 46 (cep telefonu)"};
  std::vector<text_line> lines = column_of(seller, 40, 100);
  for (text_line& line : column_of(buyer, 300, 100)) lines.push_back(std::move(line));
  EXPECT_EQ(page_text_from_lines(lines),
            "Anadolu Yapı Malzemeleri Ticaret A.Ş.\tMüşteri: Tuncay Erdoğdu ve Ortakları\n"
            "Organize Sanayi Bölgesi 12. Cadde No: 7 Kayseri\tHürriyet Mahallesi Gazi Caddesi No: 41\n"
            "Vergi Dairesi: Erciyes VKN: 1007435777\tDaire 6 Melikgazi Kayseri Türkiye\n"
            "Tel: 0352 321 44 10\tTel: 0533 287 19 46 (cep telefonu)");
}

TEST(PageLayout, WordsOfAStretchedLineReturnedOneByOneAreOneLineAgain) {
  // A justified line whose spaces grew past a cell's gap: MuPDF gives each word as a line.
  std::vector<text_line> lines = {line_at(U"Davacı", 50, 100), line_at(U"Mehmet", 92, 100),
                                  line_at(U"Karaduman,", 134, 100), line_at(U"da-", 196, 100),
                                  line_at(U"valı şirketin muhasebe kayıtlarının", 50, 112)};
  EXPECT_EQ(page_text_from_lines(lines), "Davacı Mehmet Karaduman, davalı şirketin muhasebe kayıtlarının");
}

TEST(PageLayout, CellsCentredBesideACellOfTwoLinesStayInTheirRow) {
  // As a browser prints a table: the amount's cell has two lines, the other cells of its row sit
  // half a line lower, between them; the next row follows after the cell padding.
  const std::vector<text_line> lines = {
      line_at(U"18.420,55", 300, 100),       line_at(U"01.03.2025", 50, 106),
      line_at(U"Devreden bakiye", 130, 106), line_at(U"TRY", 300, 112),
      line_at(U"61.170,55", 300, 130),       line_at(U"03.03.2025", 50, 136),
      line_at(U"Maaş ödemesi", 130, 136),    line_at(U"TRY", 300, 142)};
  EXPECT_EQ(page_text_from_lines(lines),
            "01.03.2025\tDevreden bakiye\t18.420,55 TRY\n03.03.2025\tMaaş ödemesi\t61.170,55 TRY");
}

TEST(PageLayout, TextWrappedInsideACellJoinsItsRow) {
  const std::vector<text_line> lines = {line_at(U"1", 50, 100),         line_at(U"Portland çimento", 80, 100),
                                        line_at(U"40 torba", 200, 100), line_at(U"50 kg", 80, 112),
                                        line_at(U"2", 50, 130),         line_at(U"Gazbeton blok", 80, 130),
                                        line_at(U"300 adet", 200, 130)};
  EXPECT_EQ(page_text_from_lines(lines), "1\tPortland çimento 50 kg\t40 torba\n2\tGazbeton blok\t300 adet");

  // The first cell's next line, alone, at a paragraph's line distance (12 at size 10); at a row's
  // distance (with the cells' padding) the same line is a row of its own.
  const struct {
    float baseline;
    std::string text;
  } first_cell_cases[] = {
      {112, "Amoksisilin + Klavulanik asit 1000 mg\t2x1\t5 gün\nParasetamol 500 mg\t3x1\t7 gün"},
      {114, "Amoksisilin + Klavulanik asit\t2x1\t5 gün\n1000 mg\nParasetamol 500 mg\t3x1\t7 gün"},
  };
  for (const auto& c : first_cell_cases) {
    const std::vector<text_line> rows = {line_at(U"Amoksisilin + Klavulanik asit", 50, 100),
                                         line_at(U"2x1", 250, 100),
                                         line_at(U"5 gün", 300, 100),
                                         line_at(U"1000 mg", 50, c.baseline),
                                         line_at(U"Parasetamol 500 mg", 50, 130),
                                         line_at(U"3x1", 250, 130),
                                         line_at(U"7 gün", 300, 130)};
    EXPECT_EQ(page_text_from_lines(rows), c.text) << c.baseline;
  }
}

TEST(PageLayout, AnAddressBrokenInsideANarrowCellIsOneWordAgain) {
  // A cell narrower than the e-mail address breaks it anywhere; ordinary words wrapped in a cell
  // keep their space, and so does an address that ends before the cell's next line.
  const std::pair<std::u32string, std::u32string> cases[] = {
      {U"tamer.gundogdu@eged", U"ijital.com.tr"},  // the domain cut before its dot
      {U"tamer.gundogdu@", U"egedijital.com.tr"},
      {U"tamer.gundogdu@egedijital.", U"com.tr"},
      {U"tamer.gun", U"dogdu@egedijital.com.tr"},  // the local part cut
  };
  for (const auto& [first, second] : cases) {
    const std::vector<text_line> lines = {line_at(U"Tamer Gündoğdu", 50, 100), line_at(first, 200, 100),
                                          line_at(second, 200, 112)};
    EXPECT_EQ(page_text_from_lines(lines), "Tamer Gündoğdu\ttamer.gundogdu@egedijital.com.tr");
  }
  const std::pair<std::u32string, std::u32string> kept[] = {
      {U"Ege Dijital", U"Çözümler A.Ş."},
      {U"ali@ege.com.tr", U"veli@ege.com.tr"},  // two whole addresses
      {U"ali@ege.com.tr", U"ve diğerleri"},
  };
  for (const auto& [first, second] : kept) {
    const std::vector<text_line> lines = {line_at(U"Tamer Gündoğdu", 50, 100), line_at(first, 200, 100),
                                          line_at(second, 200, 112)};
    EXPECT_EQ(page_text_from_lines(lines),
              "Tamer Gündoğdu\t" + base::encode_utf8(first) + " " + base::encode_utf8(second));
  }
}

TEST(PageLayout, LinesThatAreNotHorizontalFollowTheRestOfThePage) {
  text_line stamp = line_at(U"ASLI GİBİDİR", 20, 400);
  stamp.horizontal = false;
  EXPECT_EQ(page_text_from_lines({stamp, line_at(U"Karar metni", 50, 100)}), "Karar metni\nASLI GİBİDİR");
}

TEST(PageLayout, EmptyPageGivesEmptyText) {
  EXPECT_EQ(page_text_from_lines({}), "");
  EXPECT_EQ(page_text_from_lines({line_at(U"   ", 50, 100)}), "");
}

}  // namespace
}  // namespace orvessa::documents
