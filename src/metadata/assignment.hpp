#pragma once

#include <string>
#include <string_view>

#include "analysis/grouping.hpp"
#include "metadata/metadata_document.hpp"

namespace orvessa::metadata {

// The document identifier: the PDF's file name without any ".pdf", every character other
// than an ASCII letter or digit replaced by an underscore, uppercased.
std::string make_document_id(std::string_view original_pdf);

// Numbers the groups per category (at least three digits), gives each its mask code such as
// [KISI_001] and its entity identifier, and adds the fixed header members.
metadata_document format_and_assign_ids(const analysis::grouped_entities& groups,
                                        const std::string& document_id);

}  // namespace orvessa::metadata
