#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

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

}  // namespace orvessa::base
