// The certificate question: asked from the engine's threads, shown one at a time in a
// box that waits for nobody, answered off the GUI thread.

#include "EventLoop.hpp"
#include "QtApplication.hpp"

#include "Norvane/UI/Desktop/CertificatePrompt.hpp"
#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Jobs/Job.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds the questions it is shown until the test answers them, as a person would.
class HeldQuestions : public UI::MessageService {
public:
    struct Shown {
        std::wstring text;
        QWidget* owner;
        bool defaultYes;
        std::function<void(bool)> answer;
    };
    std::vector<Shown> open;
    int shown = 0;

    void Show(const std::wstring&, UI::MessageIcon) override {}
    bool Ask(const std::wstring&) override
    {
        ADD_FAILURE() << "a question that waits for its answer";
        return false;
    }
    void AskOver(QWidget* owner, const std::wstring& text, bool defaultYes, std::function<void(bool)> answer) override
    {
        ++shown;
        open.push_back({text, owner, defaultYes, std::move(answer)});
    }
    void AnswerFirst(bool yes)
    {
        auto answer = std::move(open.front().answer);
        open.erase(open.begin());
        answer(yes);
    }
};

class CertificateQuestion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override { UI::Message::SetService(boxes); }
    void TearDown() override
    {
        UI::Message::SetService(nullptr);
        // The answers ran as jobs: their workers are joined as at the end of the program.
        EXPECT_TRUE(UI::Job::KillAll(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }

    std::shared_ptr<HeldQuestions> boxes = std::make_shared<HeldQuestions>();
    UI::CertificatePrompt prompt;

    struct Answers {
        std::mutex lock;
        std::vector<std::pair<std::string, bool>> given;  // host, accepted
        std::vector<std::thread::id> threads;
    };
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();

    // Asks about `host` from a thread of its own, as the engine does; true when the call
    // returned by itself (the GUI thread is not running meanwhile).
    bool askFromEngine(const std::string& host)
    {
        std::atomic<bool> returned{false};
        std::thread engine([&] {
            prompt.Ask({host, 443, "AA:AA", "BB:BB"}, [answers = answers, host](bool accept) {
                std::lock_guard guard(answers->lock);
                answers->given.emplace_back(host, accept);
                answers->threads.push_back(std::this_thread::get_id());
            });
            returned = true;
        });
        engine.join();
        return returned;
    }

    size_t given()
    {
        std::lock_guard guard(answers->lock);
        return answers->given.size();
    }
};

TEST_F(CertificateQuestion, QuestionsWaitInTheirQueueAndAreShownOneAtATimeOverNoWindow)
{
    EXPECT_TRUE(askFromEngine("mfp-a"));
    EXPECT_TRUE(askFromEngine("mfp-b"));
    EXPECT_EQ(boxes->shown, 0) << "shown only when the GUI thread gets to it";
    ASSERT_TRUE(SpinUntil([&] { return boxes->shown == 1; }));
    // The second question waits while the first is open; the GUI thread goes on.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes->shown, 1);
    EXPECT_EQ(prompt.Unanswered(), 2u);
    EXPECT_EQ(boxes->open[0].owner, nullptr) << "modal to no window";
    EXPECT_FALSE(boxes->open[0].defaultYes) << "the safe answer is the default";
    EXPECT_NE(boxes->open[0].text.find(L"mfp-a:443"), std::wstring::npos);
    EXPECT_NE(boxes->open[0].text.find(L"BB:BB"), std::wstring::npos);

    boxes->AnswerFirst(true);
    ASSERT_TRUE(SpinUntil([&] { return boxes->shown == 2 && given() == 1; }));
    EXPECT_NE(boxes->open[0].text.find(L"mfp-b:443"), std::wstring::npos);
    boxes->AnswerFirst(false);
    ASSERT_TRUE(SpinUntil([&] { return given() == 2; }));
    EXPECT_EQ(prompt.Unanswered(), 0u);

    std::lock_guard guard(answers->lock);
    EXPECT_EQ(answers->given, (std::vector<std::pair<std::string, bool>>{{"mfp-a", true}, {"mfp-b", false}}));
    // Accepting writes the certificates file: that is a worker's, never the GUI thread's.
    for (const auto& thread : answers->threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(CertificateQuestion, WithoutAScreenEveryQuestionIsAnsweredNo)
{
    UI::Message::SetService(nullptr);  // the desktop's boxes, which print here (offscreen)
    EXPECT_TRUE(askFromEngine("mfp-a"));
    EXPECT_TRUE(askFromEngine("mfp-b"));
    ASSERT_TRUE(SpinUntil([&] { return given() == 2; }));
    std::lock_guard guard(answers->lock);
    // Each refusal is handed over on a worker of its own, so they may arrive in either order.
    std::sort(answers->given.begin(), answers->given.end());
    EXPECT_EQ(answers->given, (std::vector<std::pair<std::string, bool>>{{"mfp-a", false}, {"mfp-b", false}}));
}

}  // namespace
