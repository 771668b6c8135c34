#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/files.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::base {
namespace {

using test_support::scratch_folder;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> sorted_names(const scratch_folder& folder) {
  std::vector<std::string> names = folder.file_names();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileReplace, TemporaryPathIsANewNameInTheTargetsFolder) {
  scratch_folder folder;
  const std::filesystem::path target = folder / "belge_masked.pdf";
  const std::filesystem::path first = temporary_path_beside(target);
  const std::filesystem::path second = temporary_path_beside(target);
  EXPECT_EQ(first.parent_path(), target.parent_path());
  EXPECT_THAT(first.filename().string(), ::testing::StartsWith("belge_masked.pdf."));
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST(FileReplace, ReplacesTheTargetWithTheTemporaryFile) {
  scratch_folder folder;
  const std::filesystem::path target = folder / "belge.json";
  write_file(target, "eski");
  const std::filesystem::path temporary = temporary_path_beside(target);
  write_file(temporary, "yeni");
  replace_file(temporary, target);
  EXPECT_EQ(read_file(target), "yeni");
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("belge.json"));
}

#ifndef _WIN32
TEST(FileReplace, ReplacedFileKeepsTheAccessRightsOfTheOldOne) {
  using std::filesystem::perms;
  scratch_folder folder;
  const std::filesystem::path target = folder / "belge_unmasked.pdf";
  write_file(target, "eski");
  std::filesystem::permissions(target, perms::owner_read | perms::owner_write);
  const std::filesystem::path temporary = temporary_path_beside(target);
  write_file(temporary, "yeni");
  std::filesystem::permissions(
      temporary, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  replace_file(temporary, target);
  EXPECT_EQ(read_file(target), "yeni");
  EXPECT_EQ(std::filesystem::status(target).permissions(), perms::owner_read | perms::owner_write);
}
#endif

TEST(FileReplace, FailedReplaceKeepsTheTargetAndRemovesTheTemporaryFile) {
  scratch_folder folder;
  const std::filesystem::path target = folder / "belge.json";
  std::filesystem::create_directory(target);
  write_file(target / "icindeki.txt", "kalmalı");
  const std::filesystem::path temporary = temporary_path_beside(target);
  write_file(temporary, "yeni");
  EXPECT_THROW(replace_file(temporary, target), std::runtime_error);
  EXPECT_EQ(read_file(target / "icindeki.txt"), "kalmalı");
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("belge.json"));
}

TEST(FileReplace, WritingAtomicallyReplacesTheWholeFileOrNothing) {
  scratch_folder folder;
  write_file_atomically(folder / "a_metadata.json", "eski içerik, daha uzun");
  write_file_atomically(folder / "a_metadata.json", "yeni");
  EXPECT_EQ(read_file(folder / "a_metadata.json"), "yeni");
  EXPECT_THROW(write_file_atomically(folder / "yok" / "a_metadata.json", "x"), std::runtime_error);
  EXPECT_THAT(folder.file_names(), ::testing::ElementsAre("a_metadata.json"));
}

TEST(FileReplace, PairReplacementFailingAtTheSecondFilePutsTheOldFirstFileBack) {
  scratch_folder folder;
  write_file(folder / "old.pdf", "old masked");
  write_file(folder / "new.pdf", "new masked");
  write_file(folder / "new.json", "{}");
  std::filesystem::create_directories(folder / "target.json" / "occupied");  // cannot be replaced

  EXPECT_ANY_THROW(
      replace_file_pair(folder / "new.pdf", folder / "old.pdf", folder / "new.json", folder / "target.json"));
  EXPECT_EQ(read_file(folder / "old.pdf"), "old masked");
  EXPECT_EQ(sorted_names(folder), (std::vector<std::string>{"new.json", "old.pdf", "target.json"}));

  // Without an earlier first file the new one is taken away again: no PDF without its metadata.
  write_file(folder / "new.pdf", "new masked");
  EXPECT_ANY_THROW(replace_file_pair(folder / "new.pdf", folder / "none.pdf", folder / "new.json",
                                     folder / "target.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "none.pdf"));

  // A folder where the first file belongs is refused before anything moves.
  std::filesystem::create_directories(folder / "folder.pdf" / "inside");
  write_file(folder / "new.pdf", "new masked");
  write_file(folder / "good.json", "{}");
  EXPECT_ANY_THROW(replace_file_pair(folder / "new.pdf", folder / "folder.pdf", folder / "new.json",
                                     folder / "good.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "folder.pdf" / "inside"));
  EXPECT_EQ(read_file(folder / "good.json"), "{}");
}

TEST(FileReplace, PairReplacementMovesBothFiles) {
  scratch_folder folder;
  write_file(folder / "a_masked.pdf", "old pdf");
  write_file(folder / "a_metadata.json", "old json");
  temporary_file new_pdf(folder / "a_masked.pdf");
  temporary_file new_json(folder / "a_metadata.json");
  write_file(new_pdf.path, "new pdf");
  write_file(new_json.path, "new json");
  replace_file_pair(new_pdf.path, folder / "a_masked.pdf", new_json.path, folder / "a_metadata.json");
  EXPECT_EQ(read_file(folder / "a_masked.pdf"), "new pdf");
  EXPECT_EQ(read_file(folder / "a_metadata.json"), "new json");
  EXPECT_EQ(sorted_names(folder), (std::vector<std::string>{"a_masked.pdf", "a_metadata.json"}));
}

}  // namespace
}  // namespace orvessa::base
