#include "UI/EventWindows/DocumentWork.hpp"

#include "Norvane/UI/Jobs/Job.hpp"
#include "QH/MemoryImage.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QH/TimeoutTable.hpp"
#include "System/System.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <ostrel/filesystem/unique_entry.hpp>

#include <QString>

#include <boost/filesystem.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace UI::DocumentWork {

namespace {

constexpr int PreparationAttempts = 120;
constexpr auto PreparationPause = std::chrono::milliseconds(5000);

// A download's identifier: the UTC time as "mmddHHMMSS".
std::wstring MakeDownloadId()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[16];
    if (!gmtime_r(&now, &utc) || std::strftime(text, sizeof text, "%m%d%H%M%S", &utc) == 0) return {};
    return Text::Widen(text);
}

std::wstring Preparing(int attempt)
{
    return QString::fromStdWString(LoadString(StringId::MachinePreparing))
        .arg(attempt)
        .arg(PreparationAttempts)
        .toStdWString();
}

// The machine was preparing the document when the person gave up: it is told to drop
// it. The kill interrupted this thread and the transport aborts every request of an
// interrupted thread, so the request is cleared first (an interruption point clears
// it); a second kill, or the end of the program's deadline, still ends this request.
void CancelAfterKill(const Document& document, const std::wstring& downloadId)
{
    try {
        boost::this_thread::interruption_point();
    } catch (const boost::thread_interrupted&) {
    }
    try {
        // A connection of its own: the one of the download was cut in the middle.
        QuillhavenServer server(document.mfp);
        server.SetDocumentOption(document.readFlag);
        server.CancelDownload(document.user, document.code, downloadId);
    } catch (...) {
        // The machine drops an unfinished preparation by itself in the end.
    }
}

// Asks with `request(kind)` (true: no document yet) as the machine wants it: kind 7
// first; while the machine says it is still preparing (403), kind 8 again every five
// seconds, at most 120 times. Throws NoDocument when no document comes.
void Fetch(const Document& document, const std::wstring& downloadId, JobControl& control,
           const std::function<bool(int kind)>& request)
{
    if (!request(7)) return;
    for (int attempt = 0; attempt < PreparationAttempts; ++attempt) {
        control.Info(Preparing(attempt + 1));
        bool preparing = false;
        try {
            if (!request(8)) return;
        } catch (const HTTP::CredentialsRefused&) {
            throw;  // a refused password is no preparation: told at once
        } catch (const HTTP::AuthenticationDowngrade&) {
            throw;
        } catch (const HTTP::NoAuthority&) {
            preparing = true;
        } catch (const HTTP::Error&) {
            if (control.Killed()) CancelAfterKill(document, downloadId);
            throw;
        }
        if (!preparing) OSTREL_THROW(NoDocument());
        if (control.Killed()) {
            CancelAfterKill(document, downloadId);
            throw boost::thread_interrupted();
        }
        if (attempt == PreparationAttempts - 1) break;
        if (!control.Sleep(PreparationPause)) {
            CancelAfterKill(document, downloadId);
            throw boost::thread_interrupted();
        }
    }
    // Still preparing after every attempt: the machine is told to give up.
    CancelAfterKill(document, downloadId);
    OSTREL_THROW(NoDocument());
}

// A file that goes again unless it is kept: a failure or a kill leaves nothing behind.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!path_.empty()) RemoveFile(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring Keep() { return std::exchange(path_, std::wstring()); }

private:
    std::wstring path_;
};

}  // namespace

Document Of(const MachineEvent::Event& snapshot, bool readFlag)
{
    const auto& code = snapshot.GetProperty().GetDocID();
    return Document{snapshot.GetMFP(), snapshot.GetUser(), code ? *code : std::wstring(), readFlag};
}

std::wstring FailureText(const JobResult& result, unsigned machineFallback, unsigned otherFallback)
{
    if (!result.Failed()) return {};
    try {
        std::rethrow_exception(result.failure);
    } catch (const LocalFailure& failure) {
        const std::wstring text = LoadString(failure.Message());
        return failure.Detail().empty() ? text : text + L"\n" + failure.Detail();
    } catch (const HTTP::Error&) {
        return result.FailureText(machineFallback);
    } catch (...) {
        return LoadString(otherFallback);
    }
}

bool Refused(const JobResult& result)
{
    if (!result.Failed() || !result.failure) return false;
    try {
        std::rethrow_exception(result.failure);
    } catch (const HTTP::CredentialsRefused&) {
        return false;  // the password, not the request, was refused
    } catch (const HTTP::AuthenticationDowngrade&) {
        return false;
    } catch (const HTTP::NoAuthority&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<QH::MemoryImage> Thumbnail(const MachineEvent::Event& snapshot)
{
    const auto& address = snapshot.GetProperty().GetThumbNailURL();
    if (!address) return nullptr;
    QuillhavenServer server(snapshot.GetMFP());
    return std::shared_ptr<QH::MemoryImage>(server.GetThumbnail(*address, snapshot.GetUser()));
}

std::wstring Preview(const Document& document, JobControl& control)
{
    control.Info(LoadString(StringId::FetchingDocument));
    std::wstring path;
    try {
        std::wstring directory = System::MakeTempDirectory();
        while (!directory.empty() && directory.back() == L'/') directory.pop_back();
        const auto made = ostrel::filesystem::unique_entry(System::NarrowPath(directory), "");
        boost::filesystem::permissions(*made, boost::filesystem::owner_all);
        path = Text::Widen(made->string()) + L"/prev";
    } catch (const std::exception&) {
        OSTREL_THROW(LocalFailure(StringId::ViewerNotOpened));
    }

    QuillhavenServer server(document.mfp);
    const std::wstring id = MakeDownloadId();
    const HTTP::Timeout timeout = QH::Config::CurrentRecord(QH::Request::DownloadImage);
    try {
        Fetch(document, id, control, [&](int kind) {
            server.SetDocumentOption(document.readFlag);
            return server.DownloadDocument(document.user, document.code, path, id, kind, timeout);
        });
    } catch (const HTTP::Error&) {
        throw;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception&) {
        // The preview file could not be written.
        OSTREL_THROW(LocalFailure(StringId::ViewerNotOpened));
    }
    // The document is the person's alone, like the folder it lies in.
    ::chmod(System::NarrowPath(path).c_str(), 0600);
    control.Info(LoadString(StringId::OpeningViewer));
    if (!System::ShellOpen(path)) OSTREL_THROW(LocalFailure(StringId::ViewerNotOpened));
    return path;
}

void DownloadForSave(const Document& document, JobControl& control, Download& download, const Offered& offered)
{
    control.Info(LoadString(StringId::DownloadingDocument));
    QuillhavenServer server(document.mfp);
    server.SetDocumentOption(document.readFlag);
    const std::wstring id = MakeDownloadId();
    Fetch(document, id, control, [&](int kind) {
        if (server.RequestDownload(document.user, document.code, id, kind)) return true;
        download.extension = server.GetDownloadExtension();
        return false;
    });
    // The document is coming: the person chooses the file while it downloads.
    const std::wstring extension = download.extension;
    const std::wstring folder = System::DocumentsDirectory();
    if (!control.OnGuiThread([&offered, extension, folder] { offered(extension, folder); }))
        throw boost::thread_interrupted();
    control.Info(LoadString(StringId::DownloadingDocument));

    std::string name = System::NarrowPath(System::GetTempDir()) + "~NVXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) OSTREL_THROW(LocalFailure(Messages::SaveFailed));
    ::close(fd);
    TemporaryFile file(Text::Widen(name));
    try {
        server.SaveDownload(file.Path());
    } catch (const HTTP::Error&) {
        throw;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception&) {
        OSTREL_THROW(LocalFailure(Messages::SaveFailed));
    }
    download.temporaryFile = file.Keep();
}

void WriteChosenFile(const std::wstring& temporaryFile, const std::wstring& chosen)
{
    TemporaryFile file(temporaryFile);
    boost::system::error_code error;
    boost::filesystem::copy_file(System::NarrowPath(temporaryFile), System::NarrowPath(chosen),
                                 boost::filesystem::copy_option::overwrite_if_exists, error);
    if (error) OSTREL_THROW(LocalFailure(Messages::SaveFailed, chosen));
}

void RemoveFile(const std::wstring& file)
{
    boost::system::error_code ignored;
    boost::filesystem::remove(System::NarrowPath(file), ignored);
}

void Print(const Document& document)
{
    QuillhavenServer server(document.mfp);
    server.SetDocumentOption(document.readFlag);
    server.PrintDocument(document.user, document.code, QH::Config::CurrentRecord(QH::Request::Print));
}

void Delete(const Document& document)
{
    QuillhavenServer server(document.mfp);
    server.DeleteDocument(document.user, document.code, QH::Config::CurrentRecord(QH::Request::Delete));
}

void OpenPage(const MonitoredEntry::MFP& mfp, const std::function<bool(QuillhavenServer&)>& open)
{
    QuillhavenServer server(mfp);
    if (!open(server)) OSTREL_THROW(LocalFailure(StringId::BrowserNotOpened));
}

std::wstring ProposedFileName(const MachineEvent::Event& snapshot, const std::wstring& extension)
{
    std::wstring name;
    for (wchar_t c : snapshot.GetProperty().GetInfo()) {
        // Nothing that a folder name, a hidden file or a terminal would take for its own.
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) c = L'_';
        name += c;
    }
    while (!name.empty() && (name.front() == L'.' || name.front() == L' ')) name.erase(name.begin());
    while (!name.empty() && name.back() == L' ') name.pop_back();
    if (name.size() > 200) name.resize(200);
    if (name.empty()) name = LoadString(StringId::DefaultDocumentName);
    if (!extension.empty() && (name.size() < extension.size() ||
                               name.compare(name.size() - extension.size(), extension.size(), extension) != 0))
        name += extension;
    return name;
}

}  // namespace UI::DocumentWork
