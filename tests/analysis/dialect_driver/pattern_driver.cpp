// Runs the pattern dialect for the differential test: reads JSON lines
// {"pattern", "case_insensitive", "dot_all", "text"} and writes one JSON line for
// each, {"found": [...]} with the texts find_all reports, or {"error": message}.
#include <exception>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/pattern.hpp"

int main() {
  using namespace orvessa::analysis;
  std::string line;
  while (std::getline(std::cin, line)) {
    const nlohmann::json in = nlohmann::json::parse(line);
    nlohmann::json out;
    try {
      const pattern p =
          compile_pattern(in.at("pattern").get<std::string>(),
                          {in.at("case_insensitive").get<bool>(), in.at("dot_all").get<bool>()});
      out["found"] = find_all(p, in.at("text").get<std::string>());
    } catch (const std::exception& error) {
      out["error"] = error.what();
    }
    std::cout << out.dump() << "\n";
  }
  return 0;
}
