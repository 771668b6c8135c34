#pragma once
// The context menu on Linux desktops, for the current user, in each file manager's own convention
// below the XDG data folder:
//   kio/servicemenus/orvessa.desktop         KDE Dolphin: a submenu "Orvessa" for application/pdf
//   nautilus/scripts/Orvessa/<menu text>     GNOME Files: a scripts submenu "Orvessa"
//   nemo/actions/orvessa-<action>.nemo_action  Cinnamon Nemo: one action per command
//   applications/orvessa.desktop             the applications menu: opens the setup window
// Every command line passes the whole selection to one run of the program, each selected file as
// exactly one argument, whatever characters its path holds. Failures raise std::runtime_error.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvessa::shell {

struct desktop_menu_file {
  std::filesystem::path relative_path;  // below the XDG data folder
  std::string content;
  bool executable = false;
};

// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
std::filesystem::path user_data_home();

// The program's icon for the menus: "app_icon.ico" in the resource folder beside the program, or
// beside the program itself; empty when there is none.
std::filesystem::path find_menu_icon(const std::filesystem::path& program);

// The files of the menu for a program file (and an icon, possibly empty).
std::vector<desktop_menu_file> desktop_menu_files(const std::filesystem::path& program,
                                                  const std::filesystem::path& icon);

// Writes the files below data_home, creating folders as needed; an existing file is replaced.
void install_desktop_menu(const std::filesystem::path& data_home, const std::filesystem::path& program);

// Whether the menu is there (its KDE service menu or its launcher).
bool desktop_menu_installed(const std::filesystem::path& data_home);

// Removes the files that install writes and the folders they were in once those are empty;
// missing files are fine. Returns whether anything was removed.
bool uninstall_desktop_menu(const std::filesystem::path& data_home);

// Quoting for the three formats; exposed for the tests.
// An argument of a Desktop Entry "Exec" key, already escaped as a string value of the key file.
std::string desktop_exec_argument(std::string_view argument);
// A word for the POSIX shell: single-quoted.
std::string shell_word(std::string_view word);

}  // namespace orvessa::shell
