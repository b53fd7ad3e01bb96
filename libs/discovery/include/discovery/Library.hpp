#pragma once
// The three operations of the discovery library: the selection window and the last
// choice, the machines found (or a new search), and the release of a machine array.
// They never throw; a failure is a zero or null result with an error code.

#include "discovery/Backend.hpp"
#include "discovery/Record.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace Discovery {

/// Whether the service found at a machine's address answers as a machine does. The
/// checks of one search run side by side, each on a thread of its own that is
/// interrupted (boost::thread::interrupt) when the search's caller gives up.
using MachineCheck = std::function<bool(const Machine&)>;

/// Receives each machine of a search as soon as it is known to be one.
using Found = std::function<void(const Record&)>;

/// How the selection window runs its searches off the window thread: `work` runs
/// elsewhere, told by `killed` when the runner ends it (the program's end); then
/// `done` runs on the window thread, where it looks itself whether its window is still
/// there. The work is told to stop before `owner` goes.
/// The program hands over its own way; the library has one of its own until then.
using SearchWork = std::function<void(const Stopped& killed)>;
using Runner = std::function<void(QObject* owner, SearchWork work, std::function<void()> done)>;

/// The error codes the operations set.
enum ErrorCode : std::int32_t {
    NoError = 0,
    Cancelled = 1,      // the person closed the selection window without a choice
    SearchFailed = 2,   // the network search failed
    NothingChosen = 3,  // no machine has been chosen yet
    SystemFailure = 4,  // bad arguments or a failure of the system; errno tells which
    Unavailable = 5,    // this computer has no discovery service: machines are typed in
};

/// The modes of Select.
enum SelectMode : int {
    LastChoice = 1,       // fill the record with the last machine chosen
    SelectionWindow = 2,  // let the person choose in the selection window
};

/// The flags of Machines.
enum MachinesFlag : int {
    NewSearch = 0,   // search again
    FoundSoFar = 1,  // the machines of the last search (one is run first if none ran)
};

class Library {
public:
    explicit Library(std::shared_ptr<Backend> backend);
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    /// The process-wide library, searching through Avahi unless given another backend.
    static Library& Instance();
    /// Replaces the backend and forgets the machines found and the last choice.
    void SetBackend(std::shared_ptr<Backend> backend);
    /// From the next search on, only the machines the check accepts are listed; the
    /// checks of one search run side by side. An empty check lists everything found.
    void SetMachineCheck(MachineCheck check);

    /// SelectionWindow: shows the selection window as a modal child of `parent` (may be
    /// null) and returns nonzero when the person confirmed a machine, which then fills
    /// `record` and becomes the last choice; on cancel returns 0 with Cancelled.
    /// LastChoice: fills `record` with the last choice (0 with NothingChosen if none).
    /// `reserved` must be 0.
    int Select(QWidget* parent, Record* record, int mode, int reserved, std::int32_t* error);

    /// Returns an array of `*count` records to be released with Release, or null (and
    /// `*count` 0) with the error code set. A search on the window thread shows the
    /// wait cursor; `window` is accepted for the callers' sake and not otherwise used.
    Record* Machines(QWidget* window, int flag, int* count, std::int32_t* error);

    /// Releases an array returned by Machines; null is allowed.
    static void Release(Record* records);

    /// Runs a new search on the calling thread (not the window thread): each machine
    /// goes to `found` as soon as its check accepted it, from this thread; the machines
    /// are then kept as the machines found. Once `stopped` says so (it is asked a few
    /// times a second) the search ends early, its checks interrupted, and nothing is
    /// kept. Returns nonzero when the search ran to its end; otherwise 0 with the
    /// error code: Cancelled when stopped, SearchFailed, Unavailable, SystemFailure.
    int Browse(const Found& found, const Stopped& stopped, std::int32_t* error);

    /// How the selection window runs its searches.
    void SetRunner(Runner runner);
    Runner CurrentRunner();

private:
    /// Runs the backend's search and keeps its answer as the machines found.
    using Each = std::function<void(const Machine&)>;
    std::vector<Machine> Search(const Each& each = {}, const Stopped& stopped = {});
    /// The machines found; a first search is run if none ran yet.
    std::vector<Machine> KnownMachines();

    std::mutex mutex_;
    std::shared_ptr<Backend> backend_;
    MachineCheck check_;
    Runner runner_;
    unsigned generation_ = 0;  // counts backend changes
    std::optional<std::vector<Machine>> found_;
    std::optional<Machine> chosen_;
};

}  // namespace Discovery
