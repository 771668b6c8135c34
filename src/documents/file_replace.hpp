#pragma once

#include <filesystem>

// Replacing a user's file safely: the new content is written to a temporary file in
// the target's own folder and then renamed over the target, so a failed or
// interrupted write never leaves a half-written file where the old one was.
namespace orvessa::documents {

// A path for a new temporary file in the folder of target, whose name starts with
// target's file name and is unlikely to exist (a random suffix). Nothing is created.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Moves temporary over target in one step (the old target, if any, is replaced and its
// access rights carried over).
// On failure the temporary file is removed, target is left as it was, and
// std::runtime_error is raised.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Removes a temporary file that will not be used; never fails.
void discard_file(const std::filesystem::path& temporary) noexcept;

}  // namespace orvessa::documents
