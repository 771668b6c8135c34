#pragma once
// Word lists the name rules consult; built into the program (resources/lexicon, made by
// tools/lexicon/make_lexicon.py from the nlptoolkit-dictionary word list).

#include <string_view>

namespace orvessa::analysis {

// Whether a word (any letter case) is an ordinary Turkish word and not only a proper noun:
// "Fatura", "BRANŞ", "internet" are; "Yılmaz", "Kaya" and "Müşteri" are listed as proper nouns
// too and are not. Words of fewer than three letters are never listed.
bool is_common_word(std::string_view word);

// Whether a word is a common word, or one with a possessive or plural ending ("Formu",
// "Adresi", "Bulvarı", "Randevuları"): a stem of four letters or more that is a common word.
bool is_common_word_form(std::string_view word);

// Whether a word (any letter case) is a proper noun that is no city or district: given names
// and surnames ("Yeter", "İsmet", "Karahasanoğlu"), and other names too.
bool is_given_name(std::string_view word);

// Whether a known name (is_given_name) is written mostly outside person names in news text
// ("Avrupa", "Başkan", "Devlet"): it then starts no person in running text.
bool is_mostly_not_person(std::string_view word);

// Whether a word (any letter case) is the one-word name of a city or district of Turkey.
bool is_place_name(std::string_view word);

// The embedded lists: one lower-case word a line.
std::string_view common_words_text();
std::string_view given_names_text();
std::string_view not_person_words_text();
std::string_view place_names_text();

}  // namespace orvessa::analysis
