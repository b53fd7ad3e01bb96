// The job service: work runs off the GUI thread and its one result comes back on it;
// a kill ends the work at once, a transfer to a machine that never answers included;
// the owner's end kills its jobs; the program's end waits for every worker up to a
// deadline. Run it under TSan too.

#include "HTTP/Error.hpp"
#include "HTTP/Net.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Jobs/JobStatus.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using UI::Job;
using UI::JobControl;
using UI::JobResult;

// Each test gets its own QApplication. TearDown kills every job that is left, with a 10 s
// deadline, so no worker outlives the test.
class JobTest : public ::testing::Test {
protected:
    // Polls the event loop in 20 ms slices until `done` holds or `ms` runs out. The caller checks
    // the condition again afterwards.
    static void ProcessUntil(const std::function<bool()>& done, int ms = 10000)
    {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // True only if the worker count reached 0 within `ms`, while queued results are still being
    // delivered meanwhile.
    static bool WorkersEnd(int ms = 15000)
    {
        ProcessUntil([] { return Job::RunningWorkers() == 0; }, ms);
        return Job::RunningWorkers() == 0;
    }
    void TearDown() override { Job::KillAll(std::chrono::steady_clock::now() + std::chrono::seconds(10)); }

    int argc = 1;
    char name[16] = "job_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// A machine that takes the connection and never says a word: a listening socket that
// nobody accepts from (the kernel completes the connection, the request goes unread).
class SilentMachine {
public:
    // The address is zeroed, so it binds loopback at port 0. The kernel picks a free port, and
    // getsockname reads that port back.
    SilentMachine()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 8);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        // The port as stored is in network order, so ntohs gives the number that clients connect
        // to.
        port_ = ntohs(address.sin_port);
    }
    ~SilentMachine() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A request that would wait two minutes for its answer.
void AskSilently(int port)
{
    // Sends a GET to the silent port, then blocks in Recv because no reply ever comes. Only a kill
    // can end this early.
    HTTP::Net net("127.0.0.1");
    net.Open(port, false, HTTP::Timeout{5000, 1, 120000, 120000});
    net.Send(HTTP::Net::GET, "/feed", nullptr);
    net.Recv();
}

TEST_F(JobTest, TheWorkRunsElsewhereAndItsOneResultComesBackOnTheGuiThread)
{
    QObject owner;
    const auto gui = std::this_thread::get_id();
    std::atomic<bool> ranElsewhere{false};
    std::vector<JobResult::Outcome> results;
    bool deliveredOnGui = false;
    // Finished is connected after Start. This works because the result is only handed over through
    // the event loop, which has not run yet.
    Job* job = Job::Start(&owner, [&](JobControl&) { ranElsewhere = std::this_thread::get_id() != gui; });
    QObject::connect(job, &Job::Finished, &owner, [&](const JobResult& result) {
        results.push_back(result.outcome);
        deliveredOnGui = std::this_thread::get_id() == gui;
    });
    ProcessUntil([&] { return !results.empty() && Job::RunningWorkers() == 0; });
    // A further 100 ms of events, so that a second Finished would show up as a second entry.
    ProcessUntil([] { return false; }, 100);  // nothing more may come
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], JobResult::Outcome::Done);
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(deliveredOnGui);
}

TEST_F(JobTest, AFailureComesBackWithTheWordsForThePerson)
{
    struct Case {
        std::function<void()> fail;
        unsigned expected;
    };
    // Each thrown value maps to a string id. HTTP NotFound maps to DocumentGone, and OpenFailure
    // or NoAnswer map to MachineSilent. Anything else, including a non-std throw such as 42, falls
    // back to `fallback`.
    const unsigned fallback = StringId::DataNotAccessible;
    const std::vector<Case> cases = {
        {[] { throw HTTP::NotFound(); }, StringId::DocumentGone},
        {[] { throw HTTP::OpenFailure(); }, StringId::MachineSilent},
        {[] { throw HTTP::NoAnswer(); }, StringId::MachineSilent},
        {[] { throw HTTP::InvalidResponse(); }, fallback},
        {[] { throw std::runtime_error("disk full"); }, fallback},
        {[] { throw 42; }, fallback},
    };
    QObject owner;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // `got` is declared inside the loop, so each case waits for its own result.
        std::optional<JobResult> got;
        Job* job = Job::Start(&owner, [fail = cases[i].fail](JobControl&) { fail(); });
        QObject::connect(job, &Job::Finished, &owner, [&](const JobResult& result) { got = result; });
        ProcessUntil([&] { return got.has_value(); });
        ASSERT_TRUE(got) << "case " << i;
        EXPECT_TRUE(got->Failed()) << "case " << i;
        EXPECT_EQ(got->FailureTextId(fallback), cases[i].expected) << "case " << i;
        EXPECT_EQ(got->FailureText(fallback), LoadString(cases[i].expected)) << "case " << i;
    }
}

TEST_F(JobTest, AKillAbortsATransferToAMachineThatNeverAnswers)
{
    SilentMachine machine;
    QObject owner;
    std::optional<JobResult> got;
    std::atomic<bool> asking{false};
    Job* job = Job::Start(&owner, [&, port = machine.Port()](JobControl&) {
        asking = true;
        AskSilently(port);
    });
    QObject::connect(job, &Job::Finished, &owner, [&](const JobResult& result) { got = result; });
    ProcessUntil([&] { return asking.load(); });
    ProcessUntil([] { return false; }, 300);  // the request is on its way
    // There is no event processing between the kill and the ASSERT, so a kill with a result must
    // deliver Killed at once.
    job->KillJob(Job::Kill::WithResult);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->Killed());
    // The request's own limit is two minutes; the worker ends long before.
    EXPECT_TRUE(WorkersEnd());
    // After the worker has really ended, the result seen must still read Killed.
    ProcessUntil([] { return false; }, 100);
    EXPECT_TRUE(got->Killed()) << "the worker's own end was delivered as well";
}

TEST_F(JobTest, WhenItsOwnerGoesTheJobIsKilledAndTellsNoOne)
{
    SilentMachine machine;
    auto owner = std::make_unique<QWidget>();
    bool delivered = false;
    std::atomic<bool> asking{false};
    Job* job = Job::Start(owner.get(), [&, port = machine.Port()](JobControl&) {
        asking = true;
        AskSilently(port);
    });
    QObject context;
    QObject::connect(job, &Job::Finished, &context, [&] { delivered = true; });
    ProcessUntil([&] { return asking.load(); });
    // Destroying the owner kills the job. Finished must not reach `context` even though `context`
    // is still alive.
    owner.reset();
    EXPECT_TRUE(WorkersEnd());
    ProcessUntil([] { return false; }, 100);
    EXPECT_FALSE(delivered);
}

TEST_F(JobTest, TheEndOfTheProgramEndsEveryWorkerByItsDeadline)
{
    SilentMachine machine;
    QObject owner;
    std::atomic<int> asking{0};
    std::atomic<bool> slept{false};
    for (int i = 0; i < 3; ++i)
        Job::Start(&owner, [&, port = machine.Port()](JobControl&) {
            ++asking;
            AskSilently(port);
        });
    // Sleep returns false when it is cut short, so `slept` staying false shows that KillAll
    // interrupted it rather than letting it run out.
    Job::Start(&owner, [&](JobControl& control) { slept = control.Sleep(std::chrono::minutes(5)); });
    // Waits until all three transfers are blocked in Recv, so KillAll has to end real waits within
    // its 15 s deadline.
    ProcessUntil([&] { return asking == 3; });
    EXPECT_TRUE(Job::KillAll(std::chrono::steady_clock::now() + std::chrono::seconds(15)));
    EXPECT_EQ(Job::RunningWorkers(), 0);
    EXPECT_FALSE(slept);
}

TEST_F(JobTest, ProgressWordsAndQuestionsReachTheGuiThreadInOrder)
{
    QObject owner;
    const auto gui = std::this_thread::get_id();
    std::vector<QString> events;
    bool askedOnGui = false;
    Job* job = Job::Start(&owner, [&](JobControl& control) {
        control.Info(L"接続しています");
        control.Progress(40);
        // The call returns true once the lambda has run on the GUI thread. It emits nothing, so
        // the event order stays Info, 40, 100, end.
        EXPECT_TRUE(control.OnGuiThread([&] { askedOnGui = std::this_thread::get_id() == gui; }));
        control.Progress(100);
    });
    QObject::connect(job, &Job::InfoChanged, &owner, [&](const QString& text) { events.push_back(text); });
    QObject::connect(job, &Job::ProgressChanged, &owner,
                     [&](int percent) { events.push_back(QString::number(percent)); });
    QObject::connect(job, &Job::Finished, &owner, [&] { events.push_back(QStringLiteral("end")); });
    ProcessUntil([&] { return !events.empty() && events.back() == QStringLiteral("end"); });
    const std::vector<QString> expected = {QStringLiteral("接続しています"), QStringLiteral("40"),
                                           QStringLiteral("100"), QStringLiteral("end")};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(askedOnGui);
}

TEST_F(JobTest, TheStatusLineFollowsTheJobAndItsCancelKillsIt)
{
    QWidget window;
    auto* status = new UI::JobStatus(&window);
    auto* button = new QPushButton(&window);
    window.show();
    std::optional<JobResult> got;
    Job* job = Job::Start(&window, [](JobControl& control) { control.Sleep(std::chrono::minutes(5)); });
    QObject::connect(job, &Job::Finished, &window, [&](const JobResult& result) { got = result; });
    // The status line shows while it follows the job, and MarkBusy disables the button until the
    // job ends.
    status->Follow(job, QStringLiteral("印刷しています"));
    UI::MarkBusy(button, job);
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // The cancel button is found by its object name, which is the decimal CancelId.
    auto* cancel = status->findChild<QPushButton*>(QString::number(UI::JobStatus::CancelId));
    ASSERT_NE(cancel, nullptr);
    // The click kills the job at once: the result, the hidden status line and the re-enabled
    // button are all checked without running the event loop.
    cancel->click();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->Killed());
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(WorkersEnd());
}

}  // namespace
