#include "Norvane/UI/EntryWindows/SearchAgent.hpp"

#include "HTTP/Error.hpp"
#include "MonitoredEntry/EntryProperty.hpp"
#include "QH/Error.hpp"
#include "QH/QuillhavenServer.hpp"
#include "System/SystemError.hpp"

#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <discovery/Library.hpp>
#include <discovery/SelectionDialog.hpp>

namespace {

/// What a discovered machine starts from: the machine part of a new entry.
SearchAgent::MFP DefaultMFP()
{
    return MonitoredEntry::GetDefaultEntryProperty().GetMFP();
}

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
    return mfp;
}

// A service that has not answered by then is not offered; the whole check stays within
// the time a person waits for a search.
const HTTP::Timeout checkTimeout{2000, 0, 2000, 3000};

bool AnswersAsMachine(const Discovery::Machine& found)
{
    SearchAgent::MFP mfp = DefaultMFP();
    mfp.SetHost(found.host);
    mfp.SetHTTP(int(found.http));
    mfp.SetHTTPS(int(found.https));
    for (bool ssl : {false, true}) {
        mfp.SetSSL(ssl);
        try {
            QuillhavenServer(mfp).GetMachineSettings(checkTimeout);
            return true;
        } catch (const QH::ErrorResult&) {
            return true;  // the machine answered, with a failure of its own (busy, for one)
        } catch (const HTTP::OpenFailure&) {
            continue;  // nothing takes this port; the machine may take only HTTPS
        } catch (const HTTP::Error&) {
            return false;  // something answered, but not as a machine
        }
    }
    return false;
}

QString Said(unsigned int id) { return QString::fromStdWString(LoadString(id)); }

// The selection window speaks with the program's texts, catalogue included.
void HandOverTexts()
{
    Discovery::SelectionDialog::Texts texts;
    texts.caption = Said(StringId::MachineSelection);
    texts.prompt = Said(110);
    texts.columns = {Said(121), Said(130), Said(131), Said(132)};
    texts.search = Said(186);
    texts.ok = Said(StringId::Ok);
    texts.cancel = Said(StringId::Cancel);
    Discovery::SelectionDialog::SetTexts(texts);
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
    HandOverTexts();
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

void SearchAgent::ListOnlyMachines(Discovery::Library& library) { library.SetMachineCheck(AnswersAsMachine); }

std::wstring SearchAgent::DisplayText(const MFP& mfp) { return mfp.GetName() ? *mfp.GetName() : mfp.GetHost(); }
