#pragma once
// Replacing a user's files safely: new content is written to a temporary file in the target's
// own folder and then renamed over the target, so a failed or interrupted write never leaves a
// half-written file where the old one was.

#include <filesystem>
#include <string_view>

namespace orvessa::base {

// A path for a new temporary file in the folder of target, whose name starts with target's
// file name and is unlikely to exist (a random suffix). Nothing is created.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Moves temporary over target in one step (the old target, if any, is replaced and its access
// rights carried over). On failure the temporary file is removed, target is left as it was, and
// std::runtime_error is raised.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Removes a temporary file that will not be used; never fails.
void discard_file(const std::filesystem::path& temporary) noexcept;

// A temporary path beside a target; the file there, if any, is removed again on destruction
// unless it was moved into place.
struct temporary_file {
  std::filesystem::path path;
  explicit temporary_file(const std::filesystem::path& target) : path(temporary_path_beside(target)) {}
  ~temporary_file() { discard_file(path); }
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
};

// Writes bytes to a new file at path (created or truncated); raises std::runtime_error.
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes bytes to a temporary file beside target, then replaces target with it.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Puts two new, complete files in place of two targets: both or neither. The first target is set
// aside first (this fails while another program holds it open, before anything changed) and put
// back if the second cannot take its place; a new first file without its partner is removed.
// On failure the new second file stays where it was, for its owner to discard.
void replace_file_pair(const std::filesystem::path& new_first, const std::filesystem::path& first,
                       const std::filesystem::path& new_second, const std::filesystem::path& second);

}  // namespace orvessa::base
