#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Turkish identity and account numbers, landline and other phone forms, payment cards and
// vehicle plates: found by one scan that reads at most a few dozen characters from each
// place a number can start, and kept only when their check digits or codes hold, so that
// invoice numbers, order numbers, amounts and dates are left alone.
namespace orvessa::analysis {

// The labels of the findings below beside "TELEFON", with the category and the metadata
// section their groups go to; each group's mask is its category's.
struct identifier_label {
  std::string_view label;
  std::string_view category;
  std::string_view section;
};
inline constexpr std::array<identifier_label, 5> identifier_labels = {{
    {"TCKN", "TCKN", "indirect_identifiers"},
    {"VKN", "VKN", "indirect_identifiers"},
    {"IBAN", "IBAN", "indirect_identifiers"},
    {"KART", "KART", "indirect_identifiers"},
    {"PLAKA", "PLAKA", "indirect_identifiers"},
}};

// Validators over compact texts (ASCII digits, and letters where the kind has them).
// TC kimlik no: 11 digits, the first not 0, with the two official check digits.
bool tckn_is_valid(std::string_view digits);
// Tax number (vergi kimlik no): 10 digits with the official check digit.
bool vkn_is_valid(std::string_view digits);
// IBAN: country letters, two check digits and the country's length (ISO 13616, mod 97);
// letters in any case. A Turkish IBAN holds only digits after "TR".
bool iban_is_valid(std::string_view compact);
// The Luhn check digit (the last digit) over two or more digits.
bool luhn_is_valid(std::string_view digits);
// Payment card number: 13 to 19 digits, the first naming a card network (2-6 or 9), Luhn.
bool card_number_is_valid(std::string_view digits);
// Vehicle plate such as "34ABC123": province 01-81, then 1 letter and 4-5 digits, 2 letters
// and 3-4 digits, or 3 letters and 2-3 digits (capital letters of the plate alphabet).
bool plate_is_valid(std::string_view compact);
// A Turkish geographic area code (212, 312, 488, ...), three digits.
bool turkish_area_code(std::string_view digits);

// The canonical value of an identifier: its ASCII letters and digits, letters in capitals.
std::string compact_identifier(std::string_view text);

// A finding: its label ("TCKN", "VKN", "IBAN", "KART", "PLAKA" or "TELEFON"), its byte
// offsets in the scanned text and its text. A finding never starts or ends next to a letter
// or digit of the text around it, nor inside a longer number (digits joined by . , / or -).
// A phone finding written with an opening parenthesis starts after it ("(0212) 555 12 34"
// gives "0212) 555 12 34"): a found text holds no opening parenthesis. The text is the one
// written at the offsets, except that an IBAN broken over a line end reads with single spaces.
struct identifier_finding {
  std::string label;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;

  bool operator==(const identifier_finding&) const = default;
};

// Every finding in the text, left to right and never overlapping; time linear in the
// length of the text. The text must be valid UTF-8.
std::vector<identifier_finding> find_identifiers(std::string_view text);

// True for the texts of form labels that name such a number ("T.C. Kimlik No", "Vergi No",
// "IBAN", "Tel", "Faks", ...), in any case and with or without dots and a colon: the
// named-entity engine sometimes takes them for organisations.
bool is_field_label(std::string_view text);

}  // namespace orvessa::analysis
