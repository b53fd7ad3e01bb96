#pragma once
// The one way a window asks a machine, a process or the disk for something.
//
// The GUI thread never waits: the window starts a job with the work to do, the work runs
// on a worker thread of its own, and the job delivers one result on the GUI thread. A job
// can be killed at once: its worker is interrupted, which aborts a transfer in progress,
// and nothing of its result reaches the window afterwards. A job belongs to the object
// that started it (a window): when that object goes, its jobs are killed. The end of the
// program kills every job and waits for their workers up to a deadline.
//
//   auto* job = Job::Start(this, [mfp, user, code](JobControl& control) {
//       control.Info(LoadString(...));
//       QuillhavenServer(mfp).PrintDocument(user, code, timeout);
//   });
//   connect(job, &Job::Finished, this, [this](const JobResult& result) { ... });

#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace UI {

class Job;

/// What the work sees of its job, on the worker thread.
class JobControl {
public:
    virtual ~JobControl() = default;
    /// True once the job was killed; long work looks here between its steps.
    virtual bool Killed() const = 0;
    /// How far the work is, 0 to 100; -1 when it cannot tell.
    virtual void Progress(int percent) = 0;
    /// What the work is doing or waiting for now, in the person's words.
    virtual void Info(const std::wstring& text) = 0;
    /// Waits for `duration`; false when the job was killed meanwhile (at once).
    virtual bool Sleep(std::chrono::milliseconds duration) = 0;
    /// Runs `work` on the GUI thread and waits for it: for a question that only the
    /// person can answer in the middle of the work (a file name). False when the job
    /// was killed or its owner went before the work ran.
    virtual bool OnGuiThread(const std::function<void()>& work) = 0;
};

/// The one result of a job.
struct JobResult {
    enum class Outcome { Done, Failed, Killed };
    Outcome outcome = Outcome::Done;
    /// The exception the work ended with (Failed only).
    std::exception_ptr failure;

    bool Done() const { return outcome == Outcome::Done; }
    bool Failed() const { return outcome == Outcome::Failed; }
    bool Killed() const { return outcome == Outcome::Killed; }
    /// The failure's text for the person: a machine that is gone or silent, a document
    /// it no longer has, a refused password are told as such; anything else is
    /// `fallback` (a string number). Empty when the job did not fail.
    std::wstring FailureText(unsigned fallback) const;
    /// The string number FailureText chooses.
    unsigned FailureTextId(unsigned fallback) const;
};

class Job : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(JobControl&)>;

    /// Starts `work` on a worker. The job belongs to `owner` (an object of the GUI
    /// thread, usually a window): it is killed when the owner is destroyed. The job
    /// deletes itself after its result.
    static Job* Start(QObject* owner, Work work);

    /// Ends the job at once: the worker is interrupted (a transfer in progress is
    /// aborted) and the job is deleted later. Killed quietly, nothing more reaches the
    /// owner; otherwise Finished comes once more, with the outcome Killed.
    enum class Kill { Quietly, WithResult };
    void KillJob(Kill how = Kill::Quietly);

    /// True until the result was delivered or the job was killed.
    bool Running() const { return running_; }
    int LastProgress() const { return progress_; }
    QString LastInfo() const { return info_; }

    /// Every job still running: killed, then their workers are waited for until
    /// `deadline`. False when a worker is still running at the deadline.
    static bool KillAll(std::chrono::steady_clock::time_point deadline);
    /// How many workers are still running (tests, the shutdown's report).
    static int RunningWorkers();

    ~Job() override;

    struct Worker;  // the worker's side, inside the service

signals:
    void ProgressChanged(int percent);
    void InfoChanged(const QString& text);
    /// The one result, on the GUI thread.
    void Finished(const UI::JobResult& result);

private:
    explicit Job(QObject* owner);
    void Deliver(JobResult result);

    std::shared_ptr<Worker> worker_;
    bool running_ = true;
    int progress_ = -1;
    QString info_;
};

}  // namespace UI
