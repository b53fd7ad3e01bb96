#pragma once
// Inputs of the fuzz targets whose readers take files: each target writes its input to
// one file of a folder of its own, made once per process in the temporary directory.

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace Fuzz {

inline const boost::filesystem::path& Folder()
{
    static const boost::filesystem::path folder = [] {
        auto made = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("norvane-fuzz-%%%%%%%%");
        boost::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

/// Writes the input to `name` in the folder and returns the file's path.
inline std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const auto file = (Folder() / name).string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

/// Points the program's data and runtime folders into the fuzz folder, so that nothing
/// of the person's own is read or written.
inline void IsolateFolders()
{
    ::setenv("XDG_DATA_HOME", (Folder() / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", Folder().c_str(), 1);
}

} // namespace Fuzz
