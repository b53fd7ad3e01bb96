#include "discovery/Library.hpp"

#include "discovery/AvahiBackend.hpp"
#include "discovery/SelectionDialog.hpp"

#include <QApplication>
#include <QThread>

#include <boost/thread/thread.hpp>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <thread>
#include <new>

namespace Discovery {
namespace {

void SetError(std::int32_t* error, std::int32_t code)
{
    if (error) *error = code;
}

int SystemFailed(std::int32_t* error, int errnoValue)
{
    errno = errnoValue;
    SetError(error, SystemFailure);
    return 0;
}

// Maps whatever a search or the window threw to the error codes; nothing passes out.
int Failed(std::int32_t* error)
{
    try {
        throw;
    } catch (const SearchFailure&) {
        SetError(error, SearchFailed);
        return 0;
    } catch (const NoDiscoveryService&) {
        SetError(error, Unavailable);
        return 0;
    } catch (const std::bad_alloc&) {
        return SystemFailed(error, ENOMEM);
    } catch (...) {
        return SystemFailed(error, EIO);
    }
}

// A search on the window thread freezes the windows for its length; the cursor says why.
class WaitCursor {
public:
    WaitCursor()
        : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                 QThread::currentThread() == QCoreApplication::instance()->thread())
    {
        if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

// Routers, storage boxes and PCs announce web services too; only what answers as a
// machine is offered. Each check may wait for a slow service, so all run at once, each
// on a thread that is interrupted when the caller gives up (a check's request to a
// machine ends at once then). `each` hears of every accepted machine when its check
// ends; the answer keeps the search's order.
std::vector<Machine> Checked(std::vector<Machine> machines, const MachineCheck& check,
                             const std::function<void(const Machine&)>& each, const Stopped& stopped)
{
    const auto given_up = [&] { return stopped && stopped(); };
    if (!check) {
        for (const Machine& machine : machines)
            if (each) each(machine);
        return machines;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        std::deque<std::size_t> done;  // indices whose check ended, in that order
    };
    auto shared = std::make_shared<Shared>();
    std::vector<char> accepted(machines.size(), 0);
    // The checks use this frame: they are interrupted and joined whatever way it is left.
    // A caller's thread that was interrupted itself (a killed job) would otherwise be
    // thrown out of the join.
    struct Checks {
        std::vector<boost::thread> threads;
        ~Checks()
        {
            const boost::this_thread::disable_interruption joining;
            for (auto& thread : threads) thread.interrupt();
            for (auto& thread : threads)
                if (thread.joinable()) thread.join();
        }
    } running;
    auto& checks = running.threads;
    checks.reserve(machines.size());
    for (std::size_t i = 0; i < machines.size(); ++i)
        checks.emplace_back([shared, &check, &machines, &accepted, i] {
            bool yes = false;
            try {
                yes = check(machines[i]);
            } catch (...) {
                // A check that failed, or was interrupted, found no machine.
            }
            std::lock_guard lock(shared->mutex);
            accepted[i] = yes;
            shared->done.push_back(i);
            shared->ended.notify_all();
        });
    std::size_t reported = 0;
    bool stop = false;
    while (reported < machines.size()) {
        std::deque<std::size_t> ended;
        {
            std::unique_lock lock(shared->mutex);
            shared->ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return !shared->done.empty(); });
            ended.swap(shared->done);
        }
        for (std::size_t i : ended) {
            ++reported;
            if (accepted[i] && each && !stop) each(machines[i]);
        }
        if (given_up()) {
            stop = true;
            break;
        }
    }
    if (stop) return {};
    std::vector<Machine> answer;
    for (std::size_t i = 0; i < machines.size(); ++i)
        if (accepted[i]) answer.push_back(std::move(machines[i]));
    return answer;
}

// The selection window's searches, where the program has not handed over its own way:
// a thread of the library's, waited for when its window goes (the window has told its
// search to stop by then).
void OwnRunner(QObject* owner, SearchWork work, std::function<void()> done)
{
    auto thread = std::make_shared<std::thread>([work = std::move(work), done = std::move(done)]() mutable {
        work(Stopped());
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
    });
    QObject::connect(owner, &QObject::destroyed, [thread] {
        if (thread->joinable()) thread->join();
    });
}

}  // namespace

Library::Library(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}

Library::~Library() = default;

Library& Library::Instance()
{
    static Library library(std::make_shared<AvahiBackend>());
    return library;
}

void Library::SetBackend(std::shared_ptr<Backend> backend)
{
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
    ++generation_;
    found_.reset();
    chosen_.reset();
}

void Library::SetMachineCheck(MachineCheck check)
{
    std::lock_guard lock(mutex_);
    check_ = std::move(check);
}

void Library::SetRunner(Runner runner)
{
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

Runner Library::CurrentRunner()
{
    std::lock_guard lock(mutex_);
    return runner_ ? runner_ : Runner(OwnRunner);
}

std::vector<Machine> Library::Search(const Each& each, const Stopped& stopped)
{
    std::shared_ptr<Backend> backend;
    MachineCheck check;
    unsigned generation;
    {
        std::lock_guard lock(mutex_);
        backend = backend_;
        check = check_;
        generation = generation_;
    }
    // The search may take seconds; the lock is not held meanwhile.
    WaitCursor cursor;
    std::vector<Machine> machines = Checked(backend->Search(stopped), check, each, stopped);
    if (stopped && stopped()) return machines;  // cut short: not the network's whole answer
    std::lock_guard lock(mutex_);
    if (generation == generation_) found_ = machines;  // not an answer of a replaced backend
    return machines;
}

std::vector<Machine> Library::KnownMachines()
{
    {
        std::lock_guard lock(mutex_);
        if (found_) return *found_;
    }
    return Search();
}

int Library::Select(QWidget* parent, Record* record, int mode, int reserved, std::int32_t* error)
{
    if (!record || reserved != 0 || (mode != LastChoice && mode != SelectionWindow)) return SystemFailed(error, EINVAL);
    try {
        std::optional<Machine> chosen;
        if (mode == LastChoice) {
            std::lock_guard lock(mutex_);
            chosen = chosen_;
            if (!chosen) {
                SetError(error, NothingChosen);
                return 0;
            }
        } else {
            // A window needs a widget application on this thread.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return SystemFailed(error, ENXIO);
            std::optional<std::vector<Machine>> known;
            {
                std::lock_guard lock(mutex_);
                known = found_;
            }
            // The window opens at once; it searches by itself when nothing was found yet.
            SelectionDialog dialog(
                std::move(known),
                [this](const SelectionDialog::Each& each, const Stopped& stopped) { return Search(each, stopped); },
                CurrentRunner(), parent);
            const int result = dialog.exec();
            if (dialog.failure()) std::rethrow_exception(dialog.failure());
            if (result != QDialog::Accepted || !dialog.chosen()) {
                SetError(error, Cancelled);
                return 0;
            }
            chosen = dialog.chosen();
            std::lock_guard lock(mutex_);
            chosen_ = chosen;
        }
        Encode(*chosen, *record);
        SetError(error, NoError);
        return 1;
    } catch (...) {
        return Failed(error);
    }
}

Record* Library::Machines(QWidget*, int flag, int* count, std::int32_t* error)
{
    if (count) *count = 0;
    if (!count || (flag != NewSearch && flag != FoundSoFar)) {
        SystemFailed(error, EINVAL);
        return nullptr;
    }
    try {
        const std::vector<Machine> machines = flag == NewSearch ? Search() : KnownMachines();
        if (machines.size() > std::size_t(INT_MAX)) throw std::bad_alloc();
        auto records = std::make_unique<Record[]>(machines.size());
        for (std::size_t i = 0; i < machines.size(); ++i) Encode(machines[i], records[i]);
        *count = int(machines.size());
        SetError(error, NoError);
        return records.release();
    } catch (...) {
        Failed(error);
        return nullptr;
    }
}

int Library::Browse(const Found& found, const Stopped& stopped, std::int32_t* error)
{
    try {
        Search(
            [&found](const Machine& machine) {
                if (!found) return;
                Record record;
                Encode(machine, record);
                found(record);
            },
            stopped);
        if (stopped && stopped()) {
            SetError(error, Cancelled);
            return 0;
        }
        SetError(error, NoError);
        return 1;
    } catch (...) {
        return Failed(error);
    }
}

void Library::Release(Record* records) { delete[] records; }

}  // namespace Discovery
