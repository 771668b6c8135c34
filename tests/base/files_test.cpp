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

TEST(FileReplace, TemporaryPathIsAShortNewNameInTheTargetsFolder) {
  scratch_folder folder;
  // The longest name a Linux file system accepts: a temporary name built from it would not fit.
  const std::filesystem::path target = folder / (std::string(251, 'a') + ".pdf");
  const std::filesystem::path first = temporary_path_beside(target);
  const std::filesystem::path second = temporary_path_beside(target);
  EXPECT_EQ(first.parent_path(), target.parent_path());
  EXPECT_THAT(first.filename().string(), ::testing::StartsWith(".orvessa-"));
  EXPECT_LT(first.filename().string().size(), 40u);
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
  write_file_atomically(target, "yeni");
  EXPECT_EQ(read_file(target), "yeni");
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
TEST(FileReplace, NewFilesArePrivateAndReplacingNeverWidensThem) {
  using std::filesystem::perms;
  const perms private_bits = perms::owner_read | perms::owner_write;
  scratch_folder folder;
  const std::filesystem::path target = folder / "belge_metadata.json";
  write_file(target, "eski");
  std::filesystem::permissions(target, private_bits | perms::group_read | perms::others_read);
  const std::filesystem::path temporary = temporary_path_beside(target);
  write_file(temporary, "yeni");
  EXPECT_EQ(std::filesystem::status(temporary).permissions(), private_bits);
  replace_file(temporary, target);
  EXPECT_EQ(read_file(target), "yeni");
  EXPECT_EQ(std::filesystem::status(target).permissions(), private_bits);

  // An output takes its source's read and write bits, never its execute bits.
  write_file(folder / "kaynak.pdf", "x");
  std::filesystem::permissions(folder / "kaynak.pdf", perms::owner_all | perms::group_read);
  copy_permission_bits(folder / "kaynak.pdf", target);
  EXPECT_EQ(std::filesystem::status(target).permissions(), private_bits | perms::group_read);
}

TEST(FileReplace, WritingNeverFollowsALinkAndReplacingReplacesTheLinkItself) {
  scratch_folder folder;
  write_file(folder / "baska.txt", "dokunulmamalı");
  std::filesystem::create_symlink(folder / "baska.txt", folder / "orvessa_error.log");
  EXPECT_THROW(write_file(folder / "orvessa_error.log", "log"), std::runtime_error);
  write_file_atomically(folder / "orvessa_error.log", "log");
  EXPECT_EQ(read_file(folder / "baska.txt"), "dokunulmamalı");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "orvessa_error.log"));
  EXPECT_EQ(read_file(folder / "orvessa_error.log"), "log");
}

TEST(FileReplace, StaleTemporaryFilesAreRemovedOnlyWhenTheirProcessHasEnded) {
  scratch_folder folder;
  const std::string own = temporary_path_beside(folder / "x").filename().string();
  for (const std::string name : {".orvessa-4999999-abcdefghij.tmp", own.c_str(), ".orvessa-1-abcdefghij.tmp",
                                 ".orvessa-notes.tmp", "belge.pdf.4999999.tmp"})
    write_file(folder / name, "x");
  remove_stale_temporary_files(folder.path);
  std::vector<std::string> expected{".orvessa-1-abcdefghij.tmp", ".orvessa-notes.tmp",
                                    "belge.pdf.4999999.tmp", own};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_names(folder), expected);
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
