#pragma once
// Engine findings cut to whole words. The engine's groups follow its word pieces: a group can
// begin or end inside a word ("VELİ TOPA" of "VELİ TOPAL", "fer MEHMET K." of "Transfer MEHMET
// K."), and such a text never matches the document as whole words, so it would mask nothing.

#include <string>
#include <string_view>
#include <vector>

#include "analysis/finding.hpp"

namespace orvessa::analysis {

// The engine findings of `text` cut to whole words by their offsets, other findings as they are.
// A word belongs to the finding that holds its first piece: a finding that ends inside a word
// takes the rest of it, one that begins inside a word leaves that word out. A word runs through
// letters, digits, combining marks and soft hyphens, and through a hyphen at a line end
// ("Kah-\nraman"). The text of an aligned finding is the document's own, as read: its
// whitespace runs as single spaces and line-end hyphenations joined. A finding over a tab (the
// next table cell) or a blank line (the next paragraph) is cut there into one finding per
// piece. A person (PER) ends before its trailing ordinary words ("Levent Sarıgül Randevu" of a
// table row is "Levent Sarıgül"). A finding left with no word is dropped, and so is one that is
// a single ordinary word: a common Turkish word ("Fatura", "İnternet"), a code of two or three
// capital letters ("TRY", "PHP") or a legal form ("A.Ş.").
// An engine finding without offsets is dropped when its text starts inside a word ("##xamp").
std::vector<finding> align_to_words(std::string_view text, std::vector<finding> findings);

// A stretch of a document as a reader reads it: soft hyphens and hyphens at a line end between
// two word characters removed (the word joined), every run of whitespace one space, trimmed.
std::string as_read(std::string_view text);

}  // namespace orvessa::analysis
