#pragma once
// Replacing a user's files safely: new content is written to a temporary file in the target's
// own folder and then renamed over the target, so a failed or interrupted write never leaves a
// half-written file where the old one was.

#include <filesystem>
#include <string_view>

namespace orvessa::base {

// A path for a new temporary file in the folder of target: a short hidden name that holds this
// process's id and a random part (".orvessa-PID-RANDOM.tmp"), so it fits beside any target
// name the file system accepts and is unlikely to exist. Nothing is created.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Removes the temporary files in folder that processes no longer running left behind (a killed
// or crashed run); the files of running processes stay. Never fails.
void remove_stale_temporary_files(const std::filesystem::path& folder) noexcept;

// Moves temporary over target in one step (the old target, if any, is replaced; the new file
// keeps its own access rights, so a private temporary file never turns into a readable target).
// On failure the temporary file is removed, target is left as it was, and std::runtime_error is
// raised.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Gives path the read and write permission bits of source (never execute bits), so an output
// is as private as the document it was made from. Only the read-only flag exists on Windows.
void copy_permission_bits(const std::filesystem::path& source, const std::filesystem::path& path);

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

// Writes bytes to the file at path; a new file is readable and writable by its owner only, and
// a symbolic link at path is refused rather than followed. Raises std::runtime_error.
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
