#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvessa::base {

// Every JSON file the program reads is parsed with a bound on how deeply its arrays and objects
// nest. A file nested thousands deep is no model or metadata file, and code that walks a parsed
// value recursively (printing it in a message, for one) would run out of stack on it.
constexpr int json_nesting_limit = 64;

struct json_nested_too_deep : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses `text` as JSON (nlohmann::json or nlohmann::ordered_json), stopping as soon as an
// array or object opens deeper than json_nesting_limit levels: raises json_nested_too_deep
// then, and nlohmann's parse_error on malformed text.
template <typename json_type = nlohmann::json>
json_type parse_bounded_json(std::string_view text) {
  using event = typename json_type::parse_event_t;
  return json_type::parse(text, [](int depth, event kind, json_type&) {
    if ((kind == event::object_start || kind == event::array_start) && depth >= json_nesting_limit)
      throw json_nested_too_deep("arrays or objects nested deeper than " +
                                 std::to_string(json_nesting_limit) + " levels");
    return true;
  });
}

// The member `name` of a JSON object when it is a list of at most `most` texts, none of them
// empty; nullopt when it is missing or anything else, so that a damaged list is never half used.
template <typename json_type>
std::optional<std::vector<std::string>> bounded_text_list(const json_type& object, const char* name,
                                                          std::size_t most) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_array() || found->size() > most) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(found->size());
  for (const auto& element : *found) {
    if (!element.is_string() || element.template get_ref<const std::string&>().empty()) return std::nullopt;
    texts.push_back(element.template get<std::string>());
  }
  return texts;
}

}  // namespace orvessa::base
