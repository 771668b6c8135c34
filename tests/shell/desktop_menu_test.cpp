// The Linux menus: the files written, installing twice, uninstalling exactly what was written, and
// the command lines run the way each file manager runs them, with hostile file and program paths.
#include "shell/desktop_menu.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "shell/context_menu.hpp"
#include "shell/test_support.hpp"

namespace orvessa::shell {
namespace {

namespace fs = std::filesystem;
using testing::isolated_home;
using testing::read_file;
using testing::scoped_environment;
using testing::temporary_folder;
using testing::write_file;

const std::vector<std::pair<std::string, std::string>> expected_commands = {
    {"AI için hazırla", "mask"},
    {"Kimlikleri geri yükle", "unmask"},
    {"Gizlilik raporu al", "report"},
    {"Programı kaldır", "uninstall"},
};

const fs::path kde_file = "kio/servicemenus/orvessa.desktop";
const fs::path scripts_folder = "nautilus/scripts/Orvessa";
fs::path nemo_file(size_t index, const std::string& action) {
  return fs::path("nemo/actions") / ("orvessa-" + std::to_string(index + 1) + "-" + action + ".nemo_action");
}

struct key_file {
  GKeyFile* file = g_key_file_new();
  explicit key_file(const fs::path& path) {
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
      ADD_FAILURE() << path << ": " << error->message;
      g_error_free(error);
    }
  }
  ~key_file() { g_key_file_free(file); }
  std::string get(const std::string& group, const std::string& key) const {
    gchar* value = g_key_file_get_string(file, group.c_str(), key.c_str(), nullptr);
    std::string text = value != nullptr ? value : "<missing>";
    g_free(value);
    return text;
  }
  std::string raw(const std::string& group, const std::string& key) const {
    gchar* value = g_key_file_get_value(file, group.c_str(), key.c_str(), nullptr);
    std::string text = value != nullptr ? value : "<missing>";
    g_free(value);
    return text;
  }
};

// Every file below a folder with its content and mode, for comparing whole trees.
std::map<std::string, std::pair<std::string, unsigned>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::string, unsigned>> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    const unsigned mode = static_cast<unsigned>(entry.symlink_status().permissions());
    files[name] = {entry.is_regular_file() ? read_file(entry.path()) : "<folder>", mode};
  }
  return files;
}

bool is_executable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

TEST(DesktopMenu, DataHomeFollowsXdgThenHome) {
  {
    scoped_environment xdg("XDG_DATA_HOME", "/somewhere/data");
    scoped_environment home("HOME", "/home/someone");
    EXPECT_EQ(user_data_home(), fs::path("/somewhere/data"));
  }
  // A relative XDG_DATA_HOME is invalid and ignored, like an unset one.
  for (const std::optional<std::string>& xdg_value :
       {std::optional<std::string>("relative/data"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    scoped_environment xdg("XDG_DATA_HOME", xdg_value);
    scoped_environment home("HOME", "/home/someone");
    EXPECT_EQ(user_data_home(), fs::path("/home/someone/.local/share"));
  }
  scoped_environment xdg("XDG_DATA_HOME", std::nullopt);
  scoped_environment home("HOME", std::nullopt);
  EXPECT_THROW(user_data_home(), std::runtime_error);
}

TEST(DesktopMenu, InstallWritesTheThreeMenusForPdfFiles) {
  temporary_folder folder;
  const fs::path program = folder.path / "bin" / "orvessa";
  write_file(program, "");
  install_desktop_menu(folder.path / "data", program);
  const fs::path data = folder.path / "data";

  // KDE: one service menu, a submenu "Orvessa" on PDF files with the four actions in order.
  key_file kde(data / kde_file);
  EXPECT_TRUE(is_executable(data / kde_file)) << "KDE ignores local service menus without the executable bit";
  EXPECT_EQ(kde.get("Desktop Entry", "Type"), "Service");
  EXPECT_EQ(kde.get("Desktop Entry", "MimeType"), "application/pdf;");
  EXPECT_EQ(kde.get("Desktop Entry", "X-KDE-Submenu"), "Orvessa");
  EXPECT_EQ(kde.get("Desktop Entry", "Actions"), "mask;unmask;report;uninstall;");
  EXPECT_EQ(kde.get("Desktop Entry", "Icon"), "<missing>") << "no icon file beside the program";
  for (const auto& [text, action] : expected_commands) {
    EXPECT_EQ(kde.get("Desktop Action " + action, "Name"), text);
    EXPECT_EQ(kde.get("Desktop Action " + action, "Exec"), "\"" + program.string() + "\" " + action + " %F");
  }

  // GNOME Files: an "Orvessa" scripts folder with one executable script per command.
  std::set<std::string> scripts;
  for (const auto& entry : fs::directory_iterator(data / scripts_folder)) {
    scripts.insert(entry.path().filename().string());
    EXPECT_TRUE(is_executable(entry.path())) << entry.path();
    EXPECT_EQ(read_file(entry.path()).rfind("#!/bin/sh\n", 0), 0u);
  }
  std::set<std::string> texts;
  for (const auto& command : expected_commands) texts.insert(command.first);
  EXPECT_EQ(scripts, texts);

  // Nemo: one action per command, shown for one or several selected PDFs.
  for (size_t i = 0; i < expected_commands.size(); ++i) {
    const auto& [text, action] = expected_commands[i];
    key_file nemo(data / nemo_file(i, action));
    EXPECT_EQ(nemo.get("Nemo Action", "Name"), "Orvessa: " + text);
    EXPECT_EQ(nemo.get("Nemo Action", "Selection"), "notnone");
    EXPECT_EQ(nemo.get("Nemo Action", "Mimetypes"), "application/pdf;");
    EXPECT_EQ(nemo.get("Nemo Action", "Quote"), "single");
    EXPECT_EQ(nemo.get("Nemo Action", "Exec"), "'" + program.string() + "' " + action + " %F");
  }
  // The applications menu: a launcher that opens the setup window.
  key_file launcher(data / "applications/orvessa.desktop");
  EXPECT_EQ(launcher.get("Desktop Entry", "Type"), "Application");
  EXPECT_EQ(launcher.get("Desktop Entry", "Name"), "Orvessa");
  EXPECT_EQ(launcher.get("Desktop Entry", "Exec"), "\"" + program.string() + "\"");
  EXPECT_TRUE(desktop_menu_installed(data));
  // kio, servicemenus, the menu; nautilus, scripts, Orvessa, 4 scripts; nemo, actions, 4 actions;
  // applications, the launcher.
  EXPECT_EQ(snapshot(data).size(), 3u + 3u + 4u + 2u + 4u + 2u) << "no stray temporaries";
}

TEST(DesktopMenu, IconBesideTheProgramIsUsed) {
  temporary_folder folder;
  const fs::path program = folder.path / "bin" / "orvessa";
  write_file(program, "");
  write_file(folder.path / "bin" / "resources" / "app_icon.ico", "icon");
  install_desktop_menu(folder.path / "data", program);
  const std::string icon = (folder.path / "bin" / "resources" / "app_icon.ico").string();
  key_file kde(folder.path / "data" / kde_file);
  EXPECT_EQ(kde.get("Desktop Entry", "Icon"), icon);
  EXPECT_EQ(kde.get("Desktop Action mask", "Icon"), icon);
  key_file nemo(folder.path / "data" / nemo_file(0, "mask"));
  EXPECT_EQ(nemo.get("Nemo Action", "Icon-Name"), icon);
}

TEST(DesktopMenu, InstallTwiceChangesNothingAndRepairsAMovedProgram) {
  temporary_folder folder;
  const fs::path data = folder.path / "data";
  install_desktop_menu(data, folder.path / "old" / "orvessa");
  const auto first = snapshot(data);
  install_desktop_menu(data, folder.path / "old" / "orvessa");
  EXPECT_EQ(snapshot(data), first);

  install_desktop_menu(data, folder.path / "new place" / "orvessa");
  const auto moved = snapshot(data);
  EXPECT_EQ(moved.size(), first.size());
  for (const auto& [name, file] : moved) {
    EXPECT_EQ(file.first.find("/old/"), std::string::npos) << name << " still points at the old program";
  }
}

TEST(DesktopMenu, UninstallRemovesExactlyWhatInstallWrote) {
  temporary_folder folder;
  const fs::path data = folder.path / "data";
  // Other programs' menus and the user's own script in our folder.
  write_file(data / "kio/servicemenus/other.desktop", "[Desktop Entry]\n");
  write_file(data / "nemo/actions/other.nemo_action", "[Nemo Action]\n");
  write_file(data / "nautilus/scripts/mine.sh", "#!/bin/sh\n");
  const auto before = snapshot(data);

  EXPECT_FALSE(uninstall_desktop_menu(data)) << "nothing installed yet";
  install_desktop_menu(data, folder.path / "orvessa");
  EXPECT_TRUE(uninstall_desktop_menu(data));
  EXPECT_EQ(snapshot(data), before);

  install_desktop_menu(data, folder.path / "orvessa");
  write_file(data / scripts_folder / "user script", "#!/bin/sh\n");
  EXPECT_TRUE(uninstall_desktop_menu(data));
  EXPECT_EQ(read_file(data / scripts_folder / "user script"), "#!/bin/sh\n") << "the user's script stays";
  EXPECT_EQ(std::distance(fs::directory_iterator(data / scripts_folder), fs::directory_iterator()), 1);

  EXPECT_FALSE(uninstall_desktop_menu(folder.path / "never created"));
}

TEST(DesktopMenu, UninstallLeavesNoEmptyFolderBehind) {
  temporary_folder folder;
  const fs::path data = folder.path / "data";
  install_desktop_menu(data, folder.path / "orvessa");
  EXPECT_TRUE(uninstall_desktop_menu(data));
  EXPECT_FALSE(desktop_menu_installed(data));
  EXPECT_TRUE(fs::is_empty(data)) << snapshot(data).begin()->first;
}

TEST(DesktopMenu, InstallFailureNamesThePath) {
  temporary_folder folder;
  write_file(folder.path / "blocker", "a file where a folder is needed");
  try {
    install_desktop_menu(folder.path / "blocker" / "data", folder.path / "orvessa");
    FAIL() << "install into a path below a file succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find((folder.path / "blocker").string()), std::string::npos)
        << error.what();
  }
}

// --- Running the written command lines --------------------------------------------------------

// A stand-in for the program that records its arguments, NUL-separated, in $ORVESSA_ARGV_LOG.
const char* recorder_script =
    "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ORVESSA_ARGV_LOG.part\" && mv \"$ORVESSA_ARGV_LOG.part\" "
    "\"$ORVESSA_ARGV_LOG\"\n";

std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  return parts;
}

// File names that a shell or a careless splitter would turn into other words or other commands.
const std::vector<std::string> hostile_names = {
    "plain.pdf",
    "with  two spaces.pdf",
    "single ' and double \" quotes.pdf",
    "$HOME ; ls & $(touch canary) `touch canary` | x.pdf",
    "line\nbreak and\ttab.pdf",
    "percent %f %F %U %% %.pdf",
    "back\\slash \\\" \\n.pdf",
    "Gizli Sözleşme ğüşıöçİ.pdf",
    "-h.pdf",
};

class MenuCommandLines : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program folder as hostile as the files: every quoting rule is needed for it too.
    program = folder.path / "bin 'q' \"d\" $HOME;`id`;%f %% \\x\nnl" / "orvessa stub";
    write_file(program, recorder_script);
    fs::permissions(program, fs::perms::owner_all);
    install_desktop_menu(data, program);
    documents = folder.path / "docs";
    fs::create_directories(documents);
    ASSERT_EQ(chdir(documents.c_str()), 0);  // where an injected "touch canary" would land
  }
  void TearDown() override {
    EXPECT_FALSE(fs::exists(documents / "canary")) << "a file name ran a command";
    EXPECT_EQ(chdir(original_folder.c_str()), 0);
  }

  // The recorder's output; launches through GIO are asynchronous and need the wait.
  std::vector<std::string> recorded_arguments(bool wait = false) {
    for (int attempt = 0; wait && attempt < 500 && !fs::exists(log); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> arguments = split_nul(read_file(log));
    fs::remove(log);
    return arguments;
  }

  static void spawn_and_wait(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    gint status = 0;
    if (!g_spawn_sync(folder.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      nullptr, &status, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    }
  }

  fs::path original_folder = fs::current_path();
  temporary_folder folder;
  fs::path data = folder.path / "data";
  fs::path log = folder.path / "argv.log";
  scoped_environment log_variable{"ORVESSA_ARGV_LOG", log.string()};
  fs::path program;
  fs::path documents;
};

TEST_F(MenuCommandLines, KdeActionPassesEachFileAsOneArgument) {
  // GIO implements the Desktop Entry rules for Exec (quoting, escapes, %F); the action's Exec line is
  // run through it as the main command of a probe entry.
  // GIO looks the program up from the Exec line before it expands "%%", so it cannot find a program
  // whose path holds a '%' (KDE can); that doubling is checked on its own and GIO gets a program
  // folder with every other hostile character.
  EXPECT_NE(key_file(data / kde_file).raw("Desktop Action mask", "Exec").find("`;%%f %%%% "),
            std::string::npos);
  program = folder.path / "bin 'q' \"d\" $HOME;`id`; \\x\nnl" / "orvessa stub";
  write_file(program, recorder_script);
  fs::permissions(program, fs::perms::owner_all);
  install_desktop_menu(data, program);

  key_file menu(data / kde_file);
  for (const auto& [text, action] : expected_commands) {
    const std::string exec = menu.raw("Desktop Action " + action, "Exec");
    GKeyFile* probe = g_key_file_new();
    g_key_file_set_string(probe, "Desktop Entry", "Type", "Application");
    g_key_file_set_string(probe, "Desktop Entry", "Name", "probe");
    g_key_file_set_value(probe, "Desktop Entry", "Exec", exec.c_str());
    GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(probe);
    ASSERT_NE(info, nullptr) << "GIO rejects the Exec line: " << exec;
    for (const std::string& name : hostile_names) {
      const fs::path file = documents / name;
      GFile* target = g_file_new_for_path(file.c_str());
      GList* files = g_list_append(nullptr, target);
      GError* error = nullptr;
      ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), files, nullptr, &error)) << error->message;
      EXPECT_EQ(recorded_arguments(true), (std::vector<std::string>{action, file.string()})) << exec;
      g_list_free(files);
      g_object_unref(target);
    }
    // The whole selection in one run, in order.
    GList* selection = nullptr;
    std::vector<std::string> expected = {action};
    for (const std::string& name : hostile_names) {
      selection = g_list_append(selection, g_file_new_for_path((documents / name).c_str()));
      expected.push_back((documents / name).string());
    }
    GError* error = nullptr;
    ASSERT_TRUE(g_app_info_launch(G_APP_INFO(info), selection, nullptr, &error)) << error->message;
    EXPECT_EQ(recorded_arguments(true), expected) << exec;
    g_list_free_full(selection, g_object_unref);
    g_object_unref(info);
    g_key_file_free(probe);

    // KDE runs an Exec line that still holds shell syntax after its own quoting rules through
    // /bin/sh, the file quoted for it: the line must mean the same to a shell.
    std::string line;
    const std::string unescaped = menu.get("Desktop Action " + action, "Exec");
    for (const std::string& name : hostile_names) {
      line.clear();
      for (size_t at = 0; at < unescaped.size(); ++at) {
        if (unescaped.compare(at, 2, "%F") == 0)
          line += shell_word((documents / name).string()), ++at;
        else if (unescaped.compare(at, 2, "%%") == 0)
          line += '%', ++at;
        else
          line += unescaped[at];
      }
      spawn_and_wait({"/bin/sh", "-c", line}, documents);
      EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{action, (documents / name).string()}))
          << line;
    }
  }
}

TEST_F(MenuCommandLines, NemoActionPassesTheFileAsOneArgument) {
  // Nemo replaces %F by the path wrapped in single quotes (each ' written as '\'') and %% by %, in
  // the whole line, then splits the line like a shell without running one.
  for (size_t i = 0; i < expected_commands.size(); ++i) {
    const std::string& action = expected_commands[i].second;
    key_file nemo(data / nemo_file(i, action));
    ASSERT_EQ(nemo.get("Nemo Action", "Quote"), "single");
    const std::string exec = nemo.get("Nemo Action", "Exec");
    for (const std::string& name : hostile_names) {
      const fs::path file = documents / name;
      std::string quoted = "'";
      for (const char c : file.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      quoted += "'";
      std::string line;
      for (size_t at = 0; at < exec.size(); ++at) {
        if (exec[at] == '%' && at + 1 < exec.size() && exec[at + 1] == 'F')
          line += quoted, ++at;
        else if (exec[at] == '%' && at + 1 < exec.size() && exec[at + 1] == '%')
          line += '%', ++at;
        else
          line += exec[at];
      }
      gchar** argv = nullptr;
      GError* error = nullptr;
      ASSERT_TRUE(g_shell_parse_argv(line.c_str(), nullptr, &argv, &error)) << error->message;
      std::vector<std::string> arguments;
      for (gchar** word = argv; *word != nullptr; ++word) arguments.emplace_back(*word);
      g_strfreev(argv);
      ASSERT_FALSE(arguments.empty());
      EXPECT_EQ(arguments[0], program.string());
      spawn_and_wait(arguments, documents);
      EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{action, file.string()})) << line;
    }
  }
}

TEST_F(MenuCommandLines, NautilusScriptPassesEachSelectedFileAsOneArgument) {
  for (const auto& [text, action] : expected_commands) {
    const fs::path script = data / scripts_folder / text;
    for (const std::string& name : hostile_names) {
      const fs::path file = documents / name;
      spawn_and_wait({script.string(), file.string()}, documents);
      EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{action, file.string()})) << name;
      // Local files may come relative to the current folder; "-h.pdf" must not look like an option.
      spawn_and_wait({script.string(), name}, documents);
      EXPECT_EQ(recorded_arguments(), (std::vector<std::string>{action, "./" + name})) << name;
    }
  }
}

TEST_F(MenuCommandLines, NautilusScriptRunsOnceForTheWholeSelection) {
  const fs::path script = data / scripts_folder / "AI için hazırla";
  // A marker file counts the runs: one line per run, with its number of arguments.
  write_file(program, "#!/bin/sh\necho \"$#\" >> \"$ORVESSA_ARGV_LOG.runs\"\n");
  spawn_and_wait({script.string(), (documents / "a b.pdf").string(), "c.pdf", "-h.pdf"}, documents);
  EXPECT_EQ(read_file(log.string() + ".runs"), "4\n");

  write_file(program, recorder_script);
  fs::permissions(program, fs::perms::owner_all);
  std::vector<std::string> arguments = {script.string()};
  std::vector<std::string> expected = {"mask"};
  for (const std::string& name : hostile_names) {
    arguments.push_back(name);
    expected.push_back("./" + name);
  }
  spawn_and_wait(arguments, documents);
  EXPECT_EQ(recorded_arguments(), expected);
}

}  // namespace
}  // namespace orvessa::shell
