#pragma once
// What the event windows ask of a machine, run on a job's worker: the document actions
// with the machine's preparation stage, the thumbnail and the browser pages. Nothing
// here touches a widget; every function takes copies of what it needs.

#include "HTTP/Error.hpp"
#include "Monitoring/Popup.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QuillhavenServer;

namespace QH {
class MemoryImage;
}

namespace UI {

class JobControl;
struct JobResult;

namespace DocumentWork {

/// The messages of the document actions (string numbers).
namespace Messages {
inline constexpr unsigned SaveFailed = 177;
inline constexpr unsigned NoData = 178;
inline constexpr unsigned DeleteQuestion = 213;
inline constexpr unsigned NoRightToDelete = 214;
inline constexpr unsigned PrintSent = 217;
}  // namespace Messages

/// The document an event window acts on, copied from its snapshot.
struct Document {
    MonitoredEntry::MFP mfp;
    MonitoredEntry::User user;
    std::wstring code;       // the document code; empty when the event has none
    bool readFlag = false;   // sent as the document option: the machine marks it read
};
Document Of(const MachineEvent::Event& snapshot, bool readFlag);

/// The machine gave no document, also after preparing it.
class NoDocument : public HTTP::Error {
public:
    const char* what() const noexcept override { return "the machine gave no document"; }
};

/// A failure on this computer, told with its own message (a string number), and what it
/// concerns (a file) on a line of its own when there is one.
class LocalFailure : public std::runtime_error {
public:
    LocalFailure(unsigned message, std::wstring detail = {})
        : std::runtime_error("local failure"), message_(message), detail_(std::move(detail))
    {
    }
    unsigned Message() const { return message_; }
    const std::wstring& Detail() const { return detail_; }

private:
    unsigned message_;
    std::wstring detail_;
};

/// The words for a failed job: a machine that is gone or silent, a document it no
/// longer has, a failure on this computer with its own message; any other failure of a
/// machine is `machineFallback`, anything else `otherFallback`.
std::wstring FailureText(const JobResult& result, unsigned machineFallback, unsigned otherFallback);
/// True when the job failed because the machine refused (HTTP 403).
bool Refused(const JobResult& result);

/// The thumbnail of the event, or null without a thumbnail address. Throws on failure.
std::shared_ptr<QH::MemoryImage> Thumbnail(const MachineEvent::Event& snapshot);

/// Downloads the document into a new private folder and opens it with the desktop's
/// viewer. Returns the file.
std::wstring Preview(const Document& document, JobControl& control);

/// A document downloaded for a save: its extension (".pdf") and the temporary file
/// that holds it once the download is complete.
struct Download {
    std::wstring extension;
    std::wstring temporaryFile;
};

/// Asks for the document (through the machine's preparation), tells `offered` on the GUI
/// thread its extension and the person's documents folder (the window asks for the file
/// name meanwhile), then downloads it into a temporary file of its own, which a failure
/// or a kill removes.
using Offered = std::function<void(const std::wstring& extension, const std::wstring& folder)>;
void DownloadForSave(const Document& document, JobControl& control, Download& download, const Offered& offered);

/// Copies the downloaded document to the chosen file (replacing one there) and removes
/// the temporary file.
void WriteChosenFile(const std::wstring& temporaryFile, const std::wstring& chosen);
/// Removes a temporary file; failures are ignored.
void RemoveFile(const std::wstring& file);

void Print(const Document& document);
void Delete(const Document& document);

/// Opens one of the machine's pages in the browser (LocalFailure 169 when the desktop
/// has none).
void OpenPage(const MonitoredEntry::MFP& mfp, const std::function<bool(QuillhavenServer&)>& open);

/// The proposed file name of a saved document: its name on the machine made safe for a
/// file name, or a general one, with the extension.
std::wstring ProposedFileName(const MachineEvent::Event& snapshot, const std::wstring& extension);

}  // namespace DocumentWork
}  // namespace UI
