#pragma once

#include <string_view>
#include <vector>

#include "analysis/detection.hpp"

// The pattern detector: personal data with a fixed written shape.
namespace orvessa::analysis {

// The patterns that define each label (the detector runs equivalent forms of the
// e-mail, address and price patterns that search in linear time).
inline constexpr std::string_view email_pattern = R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})";
inline constexpr std::string_view phone_pattern = R"((?:\+?90\s?|0?\s?)?5\d{2}\s?\d{3}\s?\d{2}\s?\d{2})";
inline constexpr std::string_view address_keyword_pattern =
    R"((?:Mah\.|Mahallesi|Sok\.|Sokak|Cad\.|Caddesi|Bulvarı))";
inline constexpr std::string_view address_terminator_pattern =
    R"((?:No\s?:\s?\d+|\b\d{5}\b|[İi]STANBUL|[Aa]NKARA|[İi]ZMİR|[Bb]ursa|[Aa]dana))";
inline constexpr std::string_view date_pattern =
    R"(\b\d{1,2}[./-]\d{1,2}[./-]\d{2,4}\b|\b\d{1,2}\s(?:Ocak|Şubat|Mart|Nisan|Mayıs|Haziran|Temmuz|Ağustos|Eylül|Ekim|Kasım|Aralık)\s\d{4}\b)";
inline constexpr std::string_view price_pattern = R"(\b\d{1,3}(?:\.\d{3})*(?:,\d{2})?\s?(?:TL|₺|Lira)\b)";

// E-mail addresses ("EPOSTA"), mobile numbers ("TELEFON"), street addresses
// ("ADRES"), dates ("TARIH") and price amounts ("FIYAT_TEKLIFI"), in that order of
// passes; each pass yields every distinct text once. Words are trimmed, except
// e-mail addresses, which no whitespace can border. Raises std::runtime_error when
// the text is not valid UTF-8.
std::vector<detection> advanced_regex_parser(std::string_view text);

// What the masking works from: the findings of advanced_regex_parser and, after each pass's
// own, the checksum-validated numbers of identifiers.hpp ("TELEFON" after the mobile
// numbers, then "TCKN", "VKN", "IBAN", "KART", "PLAKA"), and last web addresses ("WEB"). A
// phone or date match that is only a piece of such a number is left out; one that covers
// exactly the same text is kept in the number's place; an address that ends inside such a
// number runs to its end. An address keyword whose nearest house number, postcode or city lies
// more than 200 bytes on is no address here (advanced_regex_parser runs on to it), and a date
// in digits with two different separators ("08.30-17") is none. Dates written in words ("On
// dört Aralık İki bin yirmi altı") come after the date pass's, also as "TARIH".
std::vector<detection> find_all_detections(std::string_view text);

}  // namespace orvessa::analysis
