#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/file_replace.hpp"
#include "documents/test_support.hpp"

namespace orvessa::documents {
namespace {

using testing::read_file;
using testing::scratch_folder;
using testing::write_file;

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

}  // namespace
}  // namespace orvessa::documents
