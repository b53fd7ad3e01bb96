#include "Norvane/UI/EntryWindows/SearchAgent.hpp"

#include "HTTP/Certificates.hpp"
#include "HTTP/Error.hpp"
#include "MonitoredEntry/EntryProperty.hpp"
#include "QH/Error.hpp"
#include "QH/QuillhavenServer.hpp"
#include "System/SystemError.hpp"

#include "Norvane/UI/EntryWindows/Fields.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <discovery/Library.hpp>
#include <discovery/SelectionDialog.hpp>

#include <mutex>
#include <set>
#include <tuple>

namespace {

/// What a discovered machine starts from: the machine part of a new entry.
SearchAgent::MFP DefaultMFP()
{
    return MonitoredEntry::GetDefaultEntryProperty().GetMFP();
}

// The machines that answered only over HTTPS, as the check found them: listed with SSL
// on, since their HTTP port takes nothing.
class HttpsOnly {
public:
    static HttpsOnly& Instance()
    {
        static HttpsOnly* const instance = new HttpsOnly;  // checks may end while the process does
        return *instance;
    }
    void Note(const Discovery::Machine& machine, bool httpsOnly)
    {
        std::lock_guard lock(mutex_);
        if (httpsOnly)
            found_.insert(Key(machine));
        else
            found_.erase(Key(machine));
    }
    bool Contains(const Discovery::Machine& machine) const
    {
        std::lock_guard lock(mutex_);
        return found_.count(Key(machine)) > 0;
    }

private:
    using KeyType = std::tuple<std::wstring, std::uint16_t, std::uint16_t>;
    static KeyType Key(const Discovery::Machine& machine) { return {machine.host, machine.http, machine.https}; }
    mutable std::mutex mutex_;
    std::set<KeyType> found_;
};

SearchAgent::MFP ToMFP(const Discovery::Record& record)
{
    const Discovery::Machine machine = Discovery::Decode(record);
    SearchAgent::MFP mfp = DefaultMFP();
    if (!machine.firstName.empty())
        mfp.SetName(machine.firstName);
    else if (!machine.secondName.empty())
        mfp.SetName(machine.secondName);
    else
        mfp.SetName(boost::none);
    mfp.SetHost(machine.host);
    mfp.SetHTTP(int(machine.http));
    mfp.SetHTTPS(int(machine.https));
    if (HttpsOnly::Instance().Contains(machine)) mfp.SetSSL(true);
    return mfp;
}

// A service that has not answered by then is not offered; the whole check stays within
// the time a person waits for a search.
const HTTP::Timeout checkTimeout{2000, 0, 2000, 3000};

bool AnswersAsMachine(const Discovery::Machine& found)
{
    // Most of what answers is no machine: nothing it shows is kept.
    const HTTP::Certificates::KeepNone keepNone;
    SearchAgent::MFP mfp = DefaultMFP();
    mfp.SetHost(found.host);
    mfp.SetHTTP(int(found.http));
    mfp.SetHTTPS(int(found.https));
    for (bool ssl : {false, true}) {
        mfp.SetSSL(ssl);
        try {
            QuillhavenServer(mfp).GetMachineSettings(checkTimeout);
            HttpsOnly::Instance().Note(found, ssl);
            return true;
        } catch (const QH::ErrorResult&) {
            // The machine answered, with a failure of its own (busy, for one).
            HttpsOnly::Instance().Note(found, ssl);
            return true;
        } catch (const HTTP::OpenFailure&) {
            continue;  // nothing takes this port; the machine may take only HTTPS
        } catch (const HTTP::Error&) {
            return false;  // something answered, but not as a machine
        }
    }
    return false;
}

QString Said(unsigned int id) { return QString::fromStdWString(LoadString(id)); }

// The selection window speaks with the program's texts, catalogue included, and runs its
// searches as the program's jobs (killed with the window, and at the program's end).
void HandOver(Discovery::Library& library)
{
    Discovery::SelectionDialog::Texts texts;
    texts.caption = Said(StringId::MachineSelection);
    texts.prompt = UI::WithKey(110, 'M');
    texts.columns = {Said(121), Said(130), Said(131), Said(132)};
    texts.search = Said(186);
    texts.ok = Said(StringId::Ok);
    texts.cancel = Said(StringId::Cancel);
    texts.searching = Said(StringId::SearchingMachines);
    texts.stop = Said(StringId::StopSearch);
    texts.unavailable = Said(StringId::DiscoveryUnavailable);
    Discovery::SelectionDialog::SetTexts(texts);
    library.SetRunner([](QObject* owner, Discovery::SearchWork work, std::function<void()> done) {
        auto* job = UI::Job::Start(owner, [work = std::move(work)](UI::JobControl& control) {
            work([&control] { return control.Killed(); });
        });
        QObject::connect(job, &UI::Job::Finished, owner, [done = std::move(done)](const UI::JobResult&) { done(); });
    });
}

// Releases a machine array on every path.
struct Records {
    Discovery::Record* array = nullptr;
    ~Records() { Discovery::Library::Release(array); }
};

}  // namespace

struct SearchAgent::Pimpl {
    QWidget* parent;
    Discovery::Library& library;
    MFP chosen;

    // The search failed: the caller reports a communication failure. The library
    // failed: a system error with the code the library left. Any other code lets the
    // operation go on.
    static void CheckError(std::int32_t code, const char* operation)
    {
        if (code == Discovery::SearchFailed)
            OSTREL_THROW(ostrel::communication_failure() << ostrel::error_message(operation));
        if (code == Discovery::SystemFailure) {
            // The library leaves the system's account of the failure in errno.
            const int cause = errno;
            OSTREL_THROW(SystemError(cause) << ostrel::error_message(operation));
        }
    }
};

SearchAgent::SearchAgent(QWidget* parent) : SearchAgent(parent, Discovery::Library::Instance()) {}

SearchAgent::SearchAgent(QWidget* parent, Discovery::Library& library)
    : pimpl_(new Pimpl{parent, library, MFP()})
{
}

SearchAgent::~SearchAgent() = default;

bool SearchAgent::Choose()
{
    HandOver(pimpl_->library);
    Discovery::Record record{};
    std::int32_t error = 0;
    const int confirmed = pimpl_->library.Select(pimpl_->parent, &record, Discovery::SelectionWindow, 0, &error);
    if (!confirmed) Pimpl::CheckError(error, "SearchAgent::Choose");
    return confirmed != 0;
}

SearchAgent::MFP SearchAgent::GetChosen()
{
    Discovery::Record record{};
    std::int32_t error = 0;
    if (!pimpl_->library.Select(nullptr, &record, Discovery::LastChoice, 0, &error))
        Pimpl::CheckError(error, "SearchAgent::GetChosen");
    pimpl_->chosen = ToMFP(record);
    return pimpl_->chosen;
}

std::vector<SearchAgent::MFP> SearchAgent::GetMachines()
{
    int count = 0;
    std::int32_t error = 0;
    Records records{pimpl_->library.Machines(nullptr, Discovery::FoundSoFar, &count, &error)};
    if (!records.array) {
        Pimpl::CheckError(error, "SearchAgent::GetMachines");
        return {};
    }
    std::vector<MFP> machines;
    machines.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) machines.push_back(ToMFP(records.array[i]));
    return machines;
}

void SearchAgent::SearchAgain(QWidget* parent)
{
    int count = 0;
    std::int32_t error = 0;
    // Only the machines found afterwards are read; this array is released unread.
    Records records{pimpl_->library.Machines(parent, Discovery::NewSearch, &count, &error)};
    if (!records.array) Pimpl::CheckError(error, "SearchAgent::SearchAgain");
}

SearchAgent::Browsed SearchAgent::Browse(const std::function<void(const MFP&)>& found,
                                         const std::function<bool()>& stopped)
{
    std::int32_t error = 0;
    const int done = pimpl_->library.Browse(
        [&found](const Discovery::Record& record) {
            if (found) found(ToMFP(record));
        },
        stopped, &error);
    if (done) return Browsed::Done;
    if (error == Discovery::Unavailable) return Browsed::Unavailable;
    if (error == Discovery::Cancelled) return Browsed::Stopped;
    Pimpl::CheckError(error, "SearchAgent::Browse");
    return Browsed::Stopped;
}

void SearchAgent::ListOnlyMachines(Discovery::Library& library) { library.SetMachineCheck(AnswersAsMachine); }

bool SearchAgent::AnswersOnlyOverHttps(const MFP& mfp)
{
    const auto port = [](const boost::optional<int>& p) { return p && *p >= 0 && *p <= 0xFFFF; };
    if (!port(mfp.GetHTTP()) || !port(mfp.GetHTTPS())) return false;
    Discovery::Machine machine;
    machine.host = mfp.GetHost();
    machine.http = static_cast<std::uint16_t>(*mfp.GetHTTP());
    machine.https = static_cast<std::uint16_t>(*mfp.GetHTTPS());
    return HttpsOnly::Instance().Contains(machine);
}

std::wstring SearchAgent::DisplayText(const MFP& mfp) { return mfp.GetName() ? *mfp.GetName() : mfp.GetHost(); }
