#include "Norvane/UI/Jobs/Job.hpp"

#include "HTTP/Error.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QCoreApplication>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace UI {

// Shared by the job (GUI thread) and its worker thread.
struct Job::Worker : JobControl {
    // GUI thread only: the job, while it lives and waits for this worker.
    QPointer<Job> job;

    // Under `lock`.
    mutable std::mutex lock;
    std::condition_variable wake;
    bool killed = false;
    bool done = false;        // the work has returned; the thread is ending
    bool guiWorkRan = false;  // OnGuiThread's work ran
    boost::thread thread;

    bool Killed() const override
    {
        std::lock_guard guard(lock);
        return killed;
    }

    void Progress(int percent) override
    {
        auto self = Self();
        GuiThread::Post([self, percent] {
            if (Job* job = self->job; job && job->running_) {
                job->progress_ = percent;
                emit job->ProgressChanged(percent);
            }
        });
    }

    void Info(const std::wstring& text) override
    {
        auto self = Self();
        GuiThread::Post([self, text = QString::fromStdWString(text)] {
            if (Job* job = self->job; job && job->running_) {
                job->info_ = text;
                emit job->InfoChanged(text);
            }
        });
    }

    bool Sleep(std::chrono::milliseconds duration) override
    {
        std::unique_lock guard(lock);
        return !wake.wait_for(guard, duration, [this] { return killed; });
    }

    bool OnGuiThread(const std::function<void()>& work) override
    {
        auto self = Self();
        {
            std::lock_guard guard(lock);
            if (killed) return false;
            guiWorkRan = false;
        }
        // The work is copied: a killed worker stops waiting before the GUI thread gets to it.
        GuiThread::Post([self, work] {
            {
                std::lock_guard guard(self->lock);
                if (self->killed || !self->job) return;
            }
            work();
            {
                std::lock_guard guard(self->lock);
                self->guiWorkRan = true;
            }
            self->wake.notify_all();
        });
        std::unique_lock guard(lock);
        wake.wait(guard, [this] { return guiWorkRan || killed; });
        return guiWorkRan && !killed;
    }

    // Called on the GUI thread only.
    void Kill()
    {
        {
            std::lock_guard guard(lock);
            killed = true;
            // Interruption aborts the transfer in progress (the transport looks for it).
            thread.interrupt();
        }
        wake.notify_all();
    }

    std::shared_ptr<Worker> Self();
    std::weak_ptr<Worker> weakSelf;
};

namespace {

// Every worker that was started and not yet joined. Workers end by themselves; the
// finished ones are joined whenever a job starts or delivers, and by KillAll.
struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<std::shared_ptr<Job::Worker>> workers;
};

Registry& TheRegistry()
{
    // Never destroyed: a worker may still end while the process does.
    static Registry* const registry = new Registry;
    return *registry;
}

// Joins the workers whose work has returned (they are at their last instruction).
void ReapEnded()
{
    std::vector<std::shared_ptr<Job::Worker>> ended;
    {
        auto& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        auto split = std::stable_partition(registry.workers.begin(), registry.workers.end(), [](const auto& worker) {
            std::lock_guard workerGuard(worker->lock);
            return !worker->done;
        });
        ended.assign(std::make_move_iterator(split), std::make_move_iterator(registry.workers.end()));
        registry.workers.erase(split, registry.workers.end());
    }
    for (auto& worker : ended)
        if (worker->thread.joinable()) worker->thread.join();
}

}  // namespace

std::shared_ptr<Job::Worker> Job::Worker::Self() { return weakSelf.lock(); }

std::wstring JobResult::FailureText(unsigned fallback) const
{
    if (!Failed()) return {};
    return LoadString(FailureTextId(fallback));
}

unsigned JobResult::FailureTextId(unsigned fallback) const
{
    if (!failure) return fallback;
    try {
        std::rethrow_exception(failure);
    } catch (const HTTP::NotFound&) {
        return StringId::DocumentGone;
    } catch (const HTTP::NoRoomForDocument&) {
        return StringId::NoRoomForDocument;
    } catch (const HTTP::CredentialsRefused&) {
        return StringId::CredentialsRefused;
    } catch (const HTTP::OpenFailure&) {
        return StringId::MachineSilent;
    } catch (const HTTP::NoAnswer&) {
        return StringId::MachineSilent;
    } catch (...) {
        return fallback;
    }
}

Job::Job(QObject* owner) : QObject(owner) {}

Job::~Job()
{
    // The owner went (a window closed) or the job is done: a worker still running is
    // killed, and nothing of it reaches anyone.
    if (worker_) {
        worker_->job = nullptr;
        if (running_) worker_->Kill();
    }
}

Job* Job::Start(QObject* owner, Work work)
{
    ReapEnded();
    auto* job = new Job(owner);
    auto worker = std::make_shared<Worker>();
    worker->weakSelf = worker;
    worker->job = job;
    job->worker_ = worker;

    auto body = [worker, work = std::move(work)]() mutable {
        JobResult result;
        try {
            work(*worker);
        } catch (const boost::thread_interrupted&) {
            result.outcome = JobResult::Outcome::Killed;
        } catch (...) {
            result.outcome = JobResult::Outcome::Failed;
            result.failure = std::current_exception();
        }
        // What the work captured goes here, on its own thread.
        work = nullptr;
        if (worker->Killed()) result = JobResult{JobResult::Outcome::Killed, nullptr};
        GuiThread::Post([worker, result] {
            if (Job* job = worker->job) job->Deliver(result);
            ReapEnded();
        });
        auto& registry = TheRegistry();
        {
            std::lock_guard registryGuard(registry.lock);
            std::lock_guard guard(worker->lock);
            worker->done = true;
        }
        registry.ended.notify_all();
    };

    auto& registry = TheRegistry();
    {
        std::lock_guard registryGuard(registry.lock);
        std::lock_guard guard(worker->lock);
        worker->thread = boost::thread(std::move(body));
        registry.workers.push_back(worker);
    }
    return job;
}

void Job::Deliver(JobResult result)
{
    if (!running_) return;
    running_ = false;
    // A handler may delete the owner: the job no longer belongs to it and goes after
    // its handlers ran.
    setParent(nullptr);
    deleteLater();
    emit Finished(result);
}

void Job::KillJob(Kill how)
{
    if (!running_) return;
    if (worker_) worker_->Kill();
    if (how == Kill::WithResult) {
        Deliver(JobResult{JobResult::Outcome::Killed, nullptr});
    } else {
        running_ = false;
        deleteLater();
    }
}

bool Job::KillAll(std::chrono::steady_clock::time_point deadline)
{
    auto& registry = TheRegistry();
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard guard(registry.lock);
        workers = registry.workers;
    }
    for (auto& worker : workers) {
        if (Job* job = worker->job) {
            job->running_ = false;
            job->deleteLater();
        }
        worker->job = nullptr;
        worker->Kill();
    }
    {
        std::unique_lock guard(registry.lock);
        registry.ended.wait_until(guard, deadline, [&] {
            return std::all_of(registry.workers.begin(), registry.workers.end(), [](const auto& worker) {
                std::lock_guard workerGuard(worker->lock);
                return worker->done;
            });
        });
    }
    ReapEnded();
    const int left = RunningWorkers();
    if (left > 0) std::fprintf(stderr, "Norvane4: %d request(s) of the windows did not end in time\n", left);
    return left == 0;
}

int Job::RunningWorkers()
{
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    return static_cast<int>(registry.workers.size());
}

}  // namespace UI
