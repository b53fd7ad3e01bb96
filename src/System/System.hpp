#pragma once
// The operating system's services as the program sees them: its folders, and the
// desktop's "open" of a file or web address.

#include <memory>
#include <string>

namespace System {

/// The per-user data folder, ending in a separator: $XDG_DATA_HOME (default
/// ~/.local/share) followed by "Travenor/Norvane4/". Not created here.
std::wstring DataDirectory();
/// The system's temporary folder with a trailing separator ($TMPDIR, else /tmp).
std::wstring GetTempDir();
/// The user's own folder for files of the running program, with a trailing separator:
/// $XDG_RUNTIME_DIR, else "norvane4-<uid>/" in the temporary folder, made with mode 0700.
/// Where someone else made that name (or it is a link or a file), the first of
/// "norvane4-<uid>.1/" to ".8/" that is the user's own or can be made; UnsafeFolder
/// (naming "norvane4-<uid>") when none is. The choice holds for the rest of the process.
std::wstring PrivateDirectory();
/// The program's temporary folder (documents opened for preview): PrivateDirectory()
/// followed by "Travenor/Norvane4/". Not created here.
std::wstring TempDirectory();
/// TempDirectory(), created with mode 0700 where missing.
std::wstring MakeTempDirectory();
/// Removes TempDirectory() with everything in it; failures are ignored.
void RemoveTempDirectory();
/// The user's documents folder with a trailing separator (working directory of opened files).
std::wstring DocumentsDirectory();
/// The folder of the single-instance lock and the instance channel: PrivateDirectory().
std::wstring RuntimeDirectory();

/// A file path in the form the file-system functions take.
std::string NarrowPath(const std::wstring& path);

/// Hands files and addresses to the desktop. The window layer installs the desktop's
/// own; tests install one that records.
class Opener {
public:
    virtual ~Opener() = default;
    /// True when the desktop accepted the request.
    virtual bool Open(const std::wstring& fileOrAddress, const std::wstring& workingDirectory) = 0;
};

/// The desktop's opener "xdg-open": false when it is missing or fails at once (nothing on
/// the desktop opens that kind of file or address).
std::shared_ptr<Opener> MakeXdgOpener();
/// Replaces the opener; the default one starts "xdg-open".
void SetOpener(std::shared_ptr<Opener> opener);
std::shared_ptr<Opener> CurrentOpener();

/// The desktop's "open" of a file or web address; true when it was accepted.
bool ShellOpen(const std::wstring& file);
/// ShellOpen of a web address; true when the desktop accepted it.
bool OpenAddress(const std::wstring& address);
/// OpenAddress of "address?query", or of the address alone when the query text is empty.
bool OpenAddressWithQuery(const std::wstring& address, const std::wstring& queryText);

}  // namespace System
