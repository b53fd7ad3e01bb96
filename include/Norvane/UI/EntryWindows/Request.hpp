#pragma once
// A request of an entry window as a job (Jobs/Job.hpp) that returns an answer: the
// work returns it on the worker, the window's handler gets it with the job's one result
// on the GUI thread. A failure inside the handler is told to the person and goes no
// further.

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Jobs/Job.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace UI {

/// Runs a handler's `work` for `owner`: a failure is told over it (string 2080) and goes
/// no further. False when it failed.
bool RunGuarded(QWidget* owner, const char* handler, const std::function<void()>& work);

/// Starts `work` as a job of `owner`. `answered` runs on the GUI thread while `owner`
/// lives, with the result and, when the work returned, its answer (null otherwise).
template <class T>
Job* StartRequest(QWidget* owner, std::function<T(JobControl&)> work,
                  std::function<void(const JobResult&, const T*)> answered)
{
    auto answer = std::make_shared<std::optional<T>>();
    Job* job = Job::Start(owner, [answer, work = std::move(work)](JobControl& control) { *answer = work(control); });
    QObject::connect(job, &Job::Finished, owner,
                     [owner, answer, answered = std::move(answered)](const JobResult& result) {
                         RunGuarded(owner, "entry window request", [&] {
                             answered(result, result.Done() && answer->has_value() ? &**answer : nullptr);
                         });
                     });
    return job;
}

/// The words for a request to a machine that failed: a machine that cannot be reached
/// or does not answer (2123), any other failure of talking to it (180), a failure of
/// anything else (2080).
unsigned RequestFailureText(const JobResult& result);

}  // namespace UI
