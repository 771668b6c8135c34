#pragma once
// The parts of a person's name, masked wherever they stand. The engine does not tag every
// occurrence of a name: a surname alone ("KAYA'nın"), a given name, or the initial that follows
// a masked name ("[KISI_001] D.") would stay readable.

#include "analysis/grouping.hpp"

namespace orvessa::analysis {

// Adds to every person group whose anchor has two words or more the parts of its name as
// aliases: each word of three letters or more (given names and surname) unless it is a common
// word, each given name's initial with the surname ("A. Yılmaz") and each given name with the
// surname's initial ("Ahmet Y."). A part that belongs to two groups (two people, or a person
// and an organisation) is given to neither. A person group found only as a single word that is
// a part of exactly one person's name joins that person's group ("YILMAZ" found alone, in
// capitals, is Ahmet Yılmaz).
void add_name_parts(grouped_entities& groups);

}  // namespace orvessa::analysis
