#pragma once
// Durable file replacement: a file written under a temporary name is flushed to the
// disk and then renamed over the target, so the target is always complete.

#include <boost/filesystem/path.hpp>

namespace ostrel::filesystem {

/// Flushes a written file to the disk; throws open_file_failure if that fails.
void sync_file(const boost::filesystem::path& file);
/// Flushes a directory's entries (a rename in it) to the disk; failures are ignored.
void sync_directory(const boost::filesystem::path& directory);
/// sync_file(temporary), rename it over target, sync the target's directory.
void commit_replacement(const boost::filesystem::path& temporary, const boost::filesystem::path& target);

/// Creates the file, or empties it, with mode 0600 (only its owner may read it).
void create_private_file(const boost::filesystem::path& file);
/// Replaces `target` by a byte copy of `source`, mode 0600, through "<target>.tmp" and
/// commit_replacement. Throws open_file_failure; the target is untouched then.
void copy_privately(const boost::filesystem::path& source, const boost::filesystem::path& target);

}  // namespace ostrel::filesystem
