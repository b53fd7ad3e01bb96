/*
 * Carries out an install start. Begin checks the options, takes the single-instance lock, resets
 * the configuration, builds one entry from the command line, discovery and the machine, and
 * appends it in a transaction. It then lets the person review the entry, and reports any failure
 * through the application's exit code. End saves the data file only after a successful Begin and
 * always tries to release the lock. The constructor enciphers the password and wipes the plain
 * copies it holds.
 */
#include "Application/InstallMode.hpp"

#include "Application/Application.hpp"
#include "Settings/Config.hpp"
#include "System/ExitCode.hpp"
#include "Utility/Limits.hpp"
#include "Application/UninstallMode.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/Duplicate.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "MonitoredEntry/EntryProperty.hpp"
#include "Norvane/UI/Desktop/CertificatePrompt.hpp"
#include "Norvane/UI/Desktop/InstanceChannel.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/EntryWindows/SearchAgent.hpp"
#include "Norvane/UI/Window/SingleWindow.hpp"
#include "QH/QuillhavenServer.hpp"
#include "System/InstanceLock.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"
#include "Utility/Wipe.hpp"

#include <mutex>

namespace {

// An absent port passes; a given one must lie in 0..65535, so -1 and 65536 both fail.
bool portInRange(const boost::optional<int>& port) { return !port || (*port >= 0 && *port <= 65535); }
bool presentAndFilled(const boost::optional<std::string>& value) { return value && !value->empty(); }

// A step that ends the install with its own exit code and no message.
struct InstallExit {
    // The exit code Begin's handler hands to the application, with no message shown.
    int code;
};

// Three tries to take the lock, a running instance asked to close between them.
constexpr int lockTakeOverRounds = 2;
// Both values are passed only to TakeOverInstanceLock in Begin.
constexpr int pauseWithoutInstanceMs = 300;

// The machine discovery knows of, if one has exactly the given address.
boost::optional<MonitoredEntry::MFP> discoveredMachine(const std::wstring& host)
{
    SearchAgent agent;
    // The host comparison is exact text, and the first machine with that host is returned.
    for (const auto& machine : agent.GetMachines())
        if (machine.GetHost() == host) return machine;
    return boost::none;
}

// The name the machine's web service reports, if it answers.
boost::optional<std::wstring> reportedMachineName(const MonitoredEntry::MFP& mfp)
{
    // Only HTTP errors mean "no name"; any other exception escapes to Begin's catch-all and ends
    // the install as failed. An empty reported name also gives none.
    try {
        QuillhavenServer server(mfp);
        const auto settings = server.GetMachineSettings();
        if (!settings->machineName.empty()) return Text::Widen(settings->machineName);
    } catch (const HTTP::Error&) {
    }
    return boost::none;
}

}  // namespace

bool InstallOptionsComplete(const CommandLine& line)
{
    // The machine name may be left out but not given empty. Host, user name and account id must be
    // present and non-empty, and the password may be absent.
    return (!line.machineName || !line.machineName->empty()) && presentAndFilled(line.host) &&
           portInRange(line.http) && portInRange(line.https) && presentAndFilled(line.userName) &&
           presentAndFilled(line.accountId);
}

struct InstallMode::Pimpl {
    CommandLine line;
    boost::optional<MonitoredEntry::Password> password;  // enciphered as soon as it is read
    // Held by a shared pointer so the review sheet and End's save work on the same entries.
    std::shared_ptr<MonitoredEntry::EntryManager> manager = std::make_shared<MonitoredEntry::EntryManager>();
    // Set only when Begin reaches its end, so End saves nothing otherwise.
    bool succeeded = false;

    MonitoredEntry::EntryProperty BuildProperty() const;
};

MonitoredEntry::EntryProperty InstallMode::Pimpl::BuildProperty() const
{
    using namespace MonitoredEntry;
    // Starting from the default entry means fields the command line does not cover keep their
    // defaults.
    EntryProperty property = GetDefaultEntryProperty();
    MFP mfp = property.GetMFP();
    mfp.SetHost(Text::Widen(*line.host));

    // Discovery is asked once. Its ports fill in only where the command line gives none and
    // discovery reports a non-zero one.
    const auto discovered = discoveredMachine(mfp.GetHost());
    if (line.http)
        mfp.SetHTTP(*line.http);
    else if (discovered && discovered->GetHTTP())
        mfp.SetHTTP(discovered->GetHTTP());
    if (line.https)
        mfp.SetHTTPS(*line.https);
    else if (discovered && discovered->GetHTTPS())
        mfp.SetHTTPS(discovered->GetHTTPS());
    // The name last: asking the machine needs its ports.
    if (line.machineName)
        mfp.SetName(Text::Widen(*line.machineName));
    else if (discovered && discovered->GetName())
        mfp.SetName(discovered->GetName());
    else
        mfp.SetName(reportedMachineName(mfp));
    property.SetMFP(mfp);

    property.SetUser(User(Text::Widen(*line.userName), Text::Widen(*line.accountId),
                          password ? *password : Password(std::wstring())));
    return property;
}

InstallMode::InstallMode(Application& application, const CommandLine& line)
    : application_(application), pimpl_(std::make_unique<Pimpl>())
{
    // The caller's CommandLine keeps its own copy; Application wipes that copy after this
    // constructor returns.
    pimpl_->line = line;
    if (pimpl_->line.password) {
        // The plain text is not kept: every copy of it here is overwritten once enciphered.
        std::wstring plain = Text::Widen(*pimpl_->line.password);
        pimpl_->password = MonitoredEntry::Password(plain);
        Text::Wipe(plain);
        Text::Wipe(*pimpl_->line.password);
        pimpl_->line.password.reset();
    }
}

InstallMode::~InstallMode() = default;

bool InstallMode::Begin()
{
    pimpl_->succeeded = false;
    try {
        // The host check reads *line.host safely only because InstallOptionsComplete, evaluated
        // first, has ensured the host is present.
        if (!InstallOptionsComplete(pimpl_->line) ||
            !MonitoredEntry::MFP::IsValidHost(Text::Widen(*pimpl_->line.host)) ||
            (pimpl_->password && !pimpl_->password->IsValid()))
            throw InstallExit{ExitCode::InvalidOptions};
        // Invalid options end the install before the lock is touched.
        if (!TakeOverInstanceLock(application_, lockTakeOverRounds, pauseWithoutInstanceMs))
            throw InstallExit{ExitCode::InstanceNotStoppedOrDuplicate};

        UI::OpenCertificates();
        auto& config = Config::Instance();
        // The stored configuration is removed before it is loaded again and copied for the
        // install.
        config.Remove();
        config.Load();
        config.MakeInstallCopy();

        // Built only after the lock and configuration steps. It may contact the machine over HTTP
        // when no name is known.
        const MonitoredEntry::EntryProperty property = pimpl_->BuildProperty();
        ID entry;
        if (!property.IsValid()) throw InstallExit{ExitCode::InvalidEntry};
        {
            // The transaction's scope closes before the review opens.
            MonitoredEntry::EntryManager::Transaction transaction(*pimpl_->manager);
            const auto& db = transaction.GetDB();
            // The count is checked before appending, so once entryMax entries exist the install
            // stops with EntryLimitReached.
            if (static_cast<int>(db.Count()) >= Limits::Current().entryMax)
                throw InstallExit{ExitCode::EntryLimitReached};
            // A duplicate entry ends with the same exit code as a lock that could not be taken.
            if (!db.Search(MonitoredEntry::Conditions::Duplicate<MonitoredEntry::EntryProperty>(property))->empty())
                throw InstallExit{ExitCode::InstanceNotStoppedOrDuplicate};
            entry = transaction.Append(property);
            transaction.Commit();
        }

        // The installing person reviews the new entry; without a screen it stands as built.
        // Meanwhile this run holds the lock: a start of the program is answered here, with
        // the review brought forward and told why the program itself has not started.
        UI::EntryConfigSheet review(*pimpl_->manager, entry);
        UI::InstanceChannelServer channel(
            [&review](UI::ChannelRequest) {
                UI::BringToFront(&review);
                UI::Message::Tell(&review, StringId::InstallReviewOpen, UI::MessageIcon::Information);
            },
            nullptr);
        channel.Listen();
        review.Run();

        // Begin returns true only on this path, after the review's Run has returned.
        application_.SetExitCode(ExitCode::Normal);
        pimpl_->succeeded = true;
        return true;
    } catch (const InstallExit& exit) {
        // Codes from InstallExit come without a message; every other failure shows the generic
        // one.
        application_.SetExitCode(exit.code);
    } catch (...) {
        UI::Message::Show(StringId::InitializationFailed);
        application_.SetExitCode(ExitCode::InitializationFailed);
    }
    return false;
}

void InstallMode::End()
{
    // The save comes after the review, so the entries are written as the review left them.
    if (pimpl_->succeeded) {
        try {
            MonitoredEntry::DataFile::Save(*pimpl_->manager, MonitoredEntry::DataFile::DefaultPath());
        } catch (...) {
            // A failed save replaces the Normal exit code with DataNotSaved.
            UI::Message::Show(StringId::DataNotSaved, Text::Widen(MonitoredEntry::DataFile::DefaultPath().string()));
            application_.SetExitCode(ExitCode::DataNotSaved);
        }
    }
    try {
        // Release is tried whether or not Begin succeeded, and its exceptions are dropped so a
        // release failure does not escape End.
        application_.InstanceLock().Release();
    } catch (...) {
    }
}
