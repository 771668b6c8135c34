#include "shell/context_menu.hpp"

#include <exception>
#include <utility>

#include "base/paths.hpp"
#include "base/process.hpp"
#include "shell/desktop_menu.hpp"
#include "shell/menu_entries.hpp"
#include "shell/registry_menu.hpp"

namespace orvessa::shell {

void install_menu() {
#ifdef _WIN32
  write_registry_values(context_menu_registry_values(base::path_to_utf8(base::executable_path())));
#else
  install_desktop_menu(user_data_home(), base::executable_path());
#endif
}

void uninstall_menu() {
  // Nothing installed is no failure: the menu is gone either way.
#ifdef _WIN32
  delete_registry_tree(context_menu_base_key);
#else
  uninstall_desktop_menu(user_data_home());
#endif
}

bool context_menu_installed() {
  try {
#ifdef _WIN32
    return registry_key_exists(context_menu_base_key);
#else
    return desktop_menu_installed(user_data_home());
#endif
  } catch (const std::exception&) {
    return false;
  }
}

std::string without_turkish_letters(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> letters[] = {
      {"ç", "c"}, {"Ç", "C"}, {"ğ", "g"}, {"Ğ", "G"}, {"ı", "i"}, {"İ", "I"},
      {"ö", "o"}, {"Ö", "O"}, {"ş", "s"}, {"Ş", "S"}, {"ü", "u"}, {"Ü", "U"},
      {"â", "a"}, {"Â", "A"}, {"î", "i"}, {"Î", "I"}, {"û", "u"}, {"Û", "U"}};
  std::string plain;
  plain.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (const auto& [letter, latin] : letters) {
      if (text.substr(i, letter.size()) == letter) {
        plain += latin;
        i += letter.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) plain += text[i++];
  }
  return plain;
}

}  // namespace orvessa::shell
