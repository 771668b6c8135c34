#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/platform.hpp"
#include "app_test_support.hpp"
#include "base/paths.hpp"
#include "base/process.hpp"

namespace orvessa::app {
namespace {

using testing::scratch_folder;
using testing::write_file;

TEST(ProgramLayout, IsPackagedWhenResourcesSitBesideTheProgram) {
  scratch_folder folder;
  const program_layout plain = locate_program_layout(folder.path / "orvessa");
  EXPECT_FALSE(plain.packaged);
  EXPECT_EQ(plain.executable_dir, folder.path);

  std::filesystem::create_directory(folder.path / "resources");
  const program_layout packaged = locate_program_layout(folder.path / "orvessa");
  EXPECT_TRUE(packaged.packaged);
  EXPECT_EQ(packaged.resource_dir, folder.path / "resources");
}

TEST(ProgramLayout, IconIsLookedUpInResourcesThenTheirParentOrBesideTheProgram) {
  scratch_folder folder;
  const std::filesystem::path program = folder.path / "orvessa";
  EXPECT_EQ(find_icon_file(locate_program_layout(program)), std::filesystem::path());

  write_file(folder.path / "app_icon.ico", "icon");
  EXPECT_EQ(find_icon_file(locate_program_layout(program)), folder.path / "app_icon.ico");

  std::filesystem::create_directory(folder.path / "resources");
  // Packaged but the icon is not in resources/: the resource directory's parent holds it.
  EXPECT_EQ(find_icon_file(locate_program_layout(program)), folder.path / "app_icon.ico");
  write_file(folder.path / "resources" / "app_icon.ico", "icon");
  EXPECT_EQ(find_icon_file(locate_program_layout(program)), folder.path / "resources" / "app_icon.ico");
}

TEST(ProcessEnvironment, SearchPathPutsTheLibraryFolderAndResourcesFirst) {
  EXPECT_EQ(
      extended_search_path("/opt/o/resources/lib", "/opt/o/resources", std::string("/usr/bin:/bin"), ':'),
      "/opt/o/resources/lib:/opt/o/resources:/usr/bin:/bin");
  EXPECT_EQ(extended_search_path("r/lib", "r", std::nullopt, ';'), "r/lib;r;");
}

TEST(ProcessEnvironment, SetsTheRuntimeSwitchesAndExtendsPathOnlyForAPackagedRuntime) {
  const std::optional<std::string> saved_path = base::environment_value("PATH");
  scratch_folder folder;
  std::filesystem::create_directories(folder.path / "resources");
  const program_layout layout = locate_program_layout(folder.path / "orvessa");

  ::unsetenv("KMP_DUPLICATE_LIB_OK");
  prepare_process_environment(layout);
  EXPECT_EQ(base::environment_value("KMP_DUPLICATE_LIB_OK"), std::optional<std::string>("TRUE"));
  EXPECT_EQ(base::environment_value("PATH"), saved_path);  // no runtime library folder: PATH untouched

  std::filesystem::create_directories(folder.path / "resources" / "lib");
  prepare_process_environment(layout);
  EXPECT_EQ(
      base::environment_value("PATH"),
      extended_search_path(folder.path / "resources" / "lib", folder.path / "resources", saved_path, ':'));
  if (saved_path) ::setenv("PATH", saved_path->c_str(), 1);

  ::unsetenv("HF_HUB_OFFLINE");
  switch_model_store_offline();
  EXPECT_EQ(base::environment_value("HF_HUB_OFFLINE"), std::optional<std::string>("1"));
}

}  // namespace
}  // namespace orvessa::app
