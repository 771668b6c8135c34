// Runs the Windows registry layer of the context menu on its own, for the tests under Wine:
//   registry_menu_driver install     writes the menu for this program file
//   registry_menu_driver uninstall   removes it ("removed" or "absent" on standard output)
#include <cstdio>
#include <exception>
#include <string>

#include "base/paths.hpp"
#include "base/process.hpp"
#include "shell/registry_menu.hpp"

int main(int argc, char** argv) {
  using namespace orvessa::shell;
  const std::string action = argc == 2 ? argv[1] : "";
  try {
    if (action == "install") {
      write_registry_values(
          context_menu_registry_values(orvessa::base::path_to_utf8(orvessa::base::executable_path())));
      std::puts("installed");
    } else if (action == "uninstall") {
      std::puts(delete_registry_tree(context_menu_base_key) ? "removed" : "absent");
    } else {
      std::fputs("usage: registry_menu_driver install|uninstall\n", stderr);
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
