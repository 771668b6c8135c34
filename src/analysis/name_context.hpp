#pragma once
// People the engine misses, found by their context: the words after a form label or a title
// ("Adı Soyadı: Ahmet Yılmaz", "Alıcı: ...", "Av. ...", "Sayın ..."), before "Hanım" or "Bey",
// and pairs in capitals that begin with a known name ("İSMET GÜVENDİ" in a list of principals).

#include <string_view>
#include <vector>

#include "analysis/finding.hpp"

namespace orvessa::analysis {

struct name_context_rules {
  bool after_labels = true;       // form labels and titles
  bool names_in_capitals = true;  // a known name and one or two more words, all in capitals
  bool names_in_rows = true;      // the same in title case, on a line that holds a number
  bool names_in_prose = false;    // the same in title case on any line, the known name not
                                  // one mostly written outside person names
};

// Person findings (label KISI, with offsets, as the document reads them):
// - after a form label or a title (Adı Soyadı, Ad Soyad, Adı, Soyadı, Hasta Adı, Alıcı,
//   Gönderen, Davacı, Davalı, Vekili, Sayın, Av., Dr., Uzm. Dr., Prof. Dr., Doç. Dr., Bay,
//   Bayan; a colon after it or not), the next one to four name words; before Hanım or Bey, the
//   one to three name words in front of it;
// - in capitals, a word of the given-name list followed by one or two more words, on a line that
//   is not a heading in capitals; in title case the same on a line that holds a number (a row
//   of a table or a list: "8 Fadime Uğurlu 82943648396 C Blok 8"); in either case the same
//   when the name is a whole table cell ("Hazırlayan\tErtan Çınarlı\tSMMM ...");
// - before an e-mail address in angle brackets, as mail headers write the sender ("Alper Tuzcu
//   <alper.tuzcu@...>"), two to four name words.
// A name word starts with a capital letter, has two letters or more and no digit, and is not
// an ordinary word, a label or a title; an apostrophe suffix or punctuation after a word ends
// the name. Right after a known given name an ordinary word is the surname and ends the name
// ("Cem Tatlıcı"); an initial ("H.") may begin a name. The name's words stand on one line.
std::vector<finding> find_names_in_context(std::string_view text, const name_context_rules& rules = {});

// Whether a word belongs to a label or title that stands before a person's name ("Davalı",
// "Sayın", "Dr.") or after one ("Bey"), in any letter case.
bool is_name_label(std::string_view word);

// People in running text the engine may have missed: a known name and one or two more name
// words in title case ("... kalite sorumlumuz Melike Gümüşhaneli’ye ..."), where no finding of
// the engine reads an organisation or a place ("Avrupa Birliği", "Ali Sami Yen Stadı").
std::vector<finding> find_names_in_prose(std::string_view text, const std::vector<finding>& engine_findings);

// The engine's places of two or three capitalised words that are a person's name ("ERCAN KUŞ"
// read as a place; institutions are left alone, as they often carry their founder's name): the first word a
// given name that is neither an ordinary word nor a place, and no later word a place's or an institution's (a
// city or district, "Sokak", "Caddesi", "Bankası"). They become people (label PER), so that the parts of the
// name are masked where they stand alone.
void read_people_taken_for_places(std::vector<finding>& findings);

// A part of a found person's name that is an ordinary word too ("Çiftçi" of "Barış Çiftçi"),
// standing alone where the text writes it as a name: with a capital and an apostrophe suffix
// ("Çiftçi’nin", "ÇİFTÇİ'ye"). Such a part is no alias of its own (it would mask the word
// everywhere), but a suffix after an apostrophe is written only after a name.
std::vector<finding> find_ordinary_name_parts_with_suffix(std::string_view text,
                                                          const std::vector<finding>& people);

}  // namespace orvessa::analysis
