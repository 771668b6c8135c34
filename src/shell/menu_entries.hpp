#pragma once
// The right-click menu that every platform offers on PDF files: one cascading entry "Orvessa"
// with four commands, each starting this program with an action word and the clicked file.

#include <array>
#include <string_view>

namespace orvessa::shell {

struct menu_command {
  std::string_view text;    // shown in the menu
  std::string_view action;  // the action word passed to the program
};

inline constexpr std::string_view menu_title = "Orvessa";

inline constexpr std::array<menu_command, 4> menu_commands = {{
    {"AI için hazırla", "mask"},
    {"Kimlikleri geri yükle", "unmask"},
    {"Gizlilik raporu al", "report"},
    {"Programı kaldır", "uninstall"},
}};

}  // namespace orvessa::shell
