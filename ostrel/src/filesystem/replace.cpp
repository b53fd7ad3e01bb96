/*
 * Replaces files so that a crash leaves either the old or the new content. commit_replacement
 * flushes a finished temporary, renames it over the target, then flushes the directory so that the
 * rename is recorded. copy_privately builds an owner-only "<target>.tmp" and commits it the same
 * way.
 */
#include <ostrel/exception.hpp>
#include <ostrel/filesystem/replace.hpp>

#include <boost/filesystem/operations.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace ostrel::filesystem {

void sync_file(const boost::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) OSTREL_THROW(open_file_failure());
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) OSTREL_THROW(open_file_failure());
}

void sync_directory(const boost::filesystem::path& directory)
{
    const auto dir = directory.empty() ? boost::filesystem::path(".") : directory;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened is skipped without an error.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void commit_replacement(const boost::filesystem::path& temporary, const boost::filesystem::path& target)
{
    sync_file(temporary);
    boost::filesystem::rename(temporary, target);
    sync_directory(target.parent_path());
}

void create_private_file(const boost::filesystem::path& file)
{
    // The open mode applies only when the file is created, and the umask narrows it; fchmod also
    // sets 0600 on an existing file, which O_TRUNC empties.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) OSTREL_THROW(open_file_failure() << error_message(file.string()));
    const bool restricted = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!restricted) OSTREL_THROW(open_file_failure() << error_message(file.string()));
}

void copy_privately(const boost::filesystem::path& source, const boost::filesystem::path& target)
{
    std::ifstream in(source.string(), std::ios::binary);
    if (!in) OSTREL_THROW(open_file_failure() << error_message(source.string()));
    boost::filesystem::path temporary = target;
    temporary += ".tmp";
    create_private_file(temporary);
    {
        std::ofstream out(temporary.string(), std::ios::binary | std::ios::trunc);
        char buffer[65536];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.write(buffer, in.gcount());
        if (in.bad()) out.setstate(std::ios::failbit);
        out.close();
        if (out.fail()) {
            boost::system::error_code ignored;
            boost::filesystem::remove(temporary, ignored);
            OSTREL_THROW(open_file_failure() << error_message(temporary.string()));
        }
    }
    commit_replacement(temporary, target);
}

}  // namespace ostrel::filesystem
