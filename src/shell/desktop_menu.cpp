#include "shell/desktop_menu.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/paths.hpp"
#include "base/process.hpp"
#include "shell/menu_entries.hpp"

namespace orvessa::shell {
namespace fs = std::filesystem;
namespace {

const fs::path kde_service_menu = fs::path("kio") / "servicemenus" / "orvessa.desktop";
const fs::path nautilus_scripts = fs::path("nautilus") / "scripts" / std::string(menu_title);
const fs::path nemo_actions = fs::path("nemo") / "actions";
const fs::path launcher = fs::path("applications") / "orvessa.desktop";

// The folders install may create, innermost first: uninstall removes those left empty.
const fs::path menu_folders[] = {nautilus_scripts,     fs::path("nautilus") / "scripts",
                                 fs::path("nautilus"), fs::path("kio") / "servicemenus",
                                 fs::path("kio"),      nemo_actions,
                                 fs::path("nemo"),     fs::path("applications")};

// A string value of a key file (Desktop Entry, Nemo action): backslashes and control characters
// escaped, a leading space kept.
std::string key_file_value(std::string_view text) {
  std::string value;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      case ' ':
        value += i == 0 ? "\\s" : " ";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string nemo_action_name(size_t index, std::string_view action) {
  return "orvessa-" + std::to_string(index + 1) + "-" + std::string(action) + ".nemo_action";
}

std::string kde_service_menu_text(const fs::path& program, const fs::path& icon) {
  std::string text =
      "[Desktop Entry]\nType=Service\nServiceTypes=KonqPopupMenu/Plugin\nMimeType=application/pdf;\n";
  text += "Actions=";
  for (const menu_command& command : menu_commands) text += std::string(command.action) + ";";
  text += "\nX-KDE-Submenu=" + std::string(menu_title) + "\n";
  const std::string icon_line = icon.empty() ? "" : "Icon=" + key_file_value(base::path_to_utf8(icon)) + "\n";
  text += icon_line;
  for (const menu_command& command : menu_commands) {
    text += "\n[Desktop Action " + std::string(command.action) + "]\n";
    text += "Name=" + std::string(command.text) + "\n";
    text += icon_line;
    // %F: the whole selection goes to one run of the program, each path as one argument.
    text += "Exec=" + desktop_exec_argument(base::path_to_utf8(program)) + " " + std::string(command.action) +
            " %F\n";
  }
  return text;
}

// The applications-menu entry: the program without arguments opens its setup window.
std::string launcher_text(const fs::path& program, const fs::path& icon) {
  std::string text = "[Desktop Entry]\nType=Application\nName=" + std::string(menu_title) +
                     "\nComment=PDF belgelerindeki kişisel verileri yapay zekaya göndermeden önce maskeler\n"
                     "Exec=" +
                     desktop_exec_argument(base::path_to_utf8(program)) +
                     "\nTerminal=false\nCategories=Office;Utility;\n";
  if (!icon.empty()) text += "Icon=" + key_file_value(base::path_to_utf8(icon)) + "\n";
  return text;
}

std::string nautilus_script_text(const fs::path& program, const menu_command& command) {
  // The selected files come as arguments (relative to the current folder for local files); a name
  // starting with "-" gets "./" so that the program never takes it for an option. The list is
  // rebuilt in place (each fixed name appended, the original shifted off) so that the whole
  // selection goes to one run of the program.
  return "#!/bin/sh\n# " + std::string(menu_title) + ": " + std::string(command.text) +
         "\nfor file in \"$@\"; do\n"
         "  case $file in\n"
         "    /*) ;;\n"
         "    *) file=./$file ;;\n"
         "  esac\n"
         "  set -- \"$@\" \"$file\"\n"
         "  shift\n"
         "done\n"
         "exec " +
         shell_word(base::path_to_utf8(program)) + " " + std::string(command.action) + " \"$@\"\n";
}

std::string nemo_action_text(const fs::path& program, const fs::path& icon, const menu_command& command) {
  // Nemo expands its %-codes in the whole line, then splits it like a shell without running one:
  // the program is single-quoted with its '%' doubled, and Quote=single makes Nemo quote the path
  // the same way.
  std::string program_word;
  for (const char c : shell_word(base::path_to_utf8(program)))
    program_word += c == '%' ? std::string("%%") : std::string(1, c);
  std::string text = "[Nemo Action]\n";
  text += "Name=" + std::string(menu_title) + ": " + std::string(command.text) + "\n";
  text += "Comment=" + std::string(menu_title) + "\n";
  text += "Exec=" + key_file_value(program_word + " " + std::string(command.action) + " %F") + "\n";
  if (!icon.empty()) text += "Icon-Name=" + key_file_value(base::path_to_utf8(icon)) + "\n";
  // notnone: one file or several (Nemo's "m" would hide the entry for a single file).
  text += "Selection=notnone\nMimetypes=application/pdf;\nQuote=single\n";
  return text;
}

void create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("Klasör oluşturulamadı: " + base::path_to_utf8(folder) + ": " + error.message());
}

// Writes beside the target and renames over it, so that a menu file is never seen half-written and
// a link planted at the target is replaced rather than followed.
void write_file(const fs::path& path, const std::string& content, bool executable) {
  const fs::path temporary = path.parent_path() / ("." + path.filename().string() + ".orvessa-tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out << content;
    out.close();
    if (!out) {
      const std::string reason = std::strerror(errno);
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("Dosya yazılamadı: " + base::path_to_utf8(path) + ": " + reason);
    }
  }
  std::error_code error;
  using fs::perms;
  const perms mode =
      executable
          ? perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec
          : perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  fs::permissions(temporary, mode, fs::perm_options::replace, error);
  if (!error) fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("Dosya yazılamadı: " + base::path_to_utf8(path) + ": " + error.message());
  }
}

// Removes one file; a missing one is fine. Returns whether it existed.
bool remove_file(const fs::path& path) {
  std::error_code error;
  const bool removed = fs::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory)
    throw std::runtime_error("Dosya silinemedi: " + base::path_to_utf8(path) + ": " + error.message());
  return removed;
}

}  // namespace

std::string desktop_exec_argument(std::string_view argument) {
  // Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash and '%' is doubled; the
  // whole line is then escaped once more as a key file string.
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return key_file_value(quoted);
}

std::string shell_word(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += '\'';
  return quoted;
}

fs::path user_data_home() {
  const std::optional<std::string> data_home = base::environment_value("XDG_DATA_HOME");
  if (data_home && base::path_from_utf8(*data_home).is_absolute()) return base::path_from_utf8(*data_home);
  const std::optional<std::string> home = base::environment_value("HOME");
  if (!home || home->empty()) throw std::runtime_error("Kullanıcı klasörü bulunamadı: HOME tanımlı değil.");
  return base::path_from_utf8(*home) / ".local" / "share";
}

fs::path find_menu_icon(const fs::path& program) {
  const fs::path folder = program.parent_path();
  for (const fs::path& candidate : {folder / "resources" / "app_icon.ico", folder / "app_icon.ico"}) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return {};
}

std::vector<desktop_menu_file> desktop_menu_files(const fs::path& program, const fs::path& icon) {
  std::vector<desktop_menu_file> files;
  files.push_back({kde_service_menu, kde_service_menu_text(program, icon), true});
  for (const menu_command& command : menu_commands)
    files.push_back(
        {nautilus_scripts / std::string(command.text), nautilus_script_text(program, command), true});
  for (size_t i = 0; i < menu_commands.size(); ++i)
    files.push_back({nemo_actions / nemo_action_name(i, menu_commands[i].action),
                     nemo_action_text(program, icon, menu_commands[i]), false});
  files.push_back({launcher, launcher_text(program, icon), false});
  return files;
}

void install_desktop_menu(const fs::path& data_home, const fs::path& program) {
  for (const desktop_menu_file& file : desktop_menu_files(program, find_menu_icon(program))) {
    const fs::path path = data_home / file.relative_path;
    create_folder(path.parent_path());
    write_file(path, file.content, file.executable);
  }
}

bool desktop_menu_installed(const fs::path& data_home) {
  std::error_code error;
  return fs::exists(data_home / kde_service_menu, error) || fs::exists(data_home / launcher, error);
}

bool uninstall_desktop_menu(const fs::path& data_home) {
  bool removed = false;
  // The file names do not depend on the program's path.
  for (const desktop_menu_file& file : desktop_menu_files({}, {}))
    removed |= remove_file(data_home / file.relative_path);
  // Folders left empty go too (the scripts folder "Orvessa" is ours; it stays only if the user put
  // something else in it).
  for (const fs::path& relative : menu_folders) {
    std::error_code error;
    const fs::path folder = data_home / relative;
    if (fs::remove(folder, error))
      removed |= relative == nautilus_scripts;
    else if (error && error != std::errc::no_such_file_or_directory &&
             error != std::errc::directory_not_empty)
      throw std::runtime_error("Klasör silinemedi: " + base::path_to_utf8(folder) + ": " + error.message());
  }
  return removed;
}

}  // namespace orvessa::shell
