#include "Norvane/UI/Desktop/CertificatePrompt.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Jobs/Job.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <deque>
#include <mutex>

namespace UI {

namespace {

std::wstring QuestionText(const HTTP::CertificateChange& change)
{
    return QString::fromStdWString(LoadString(StringId::CertificateChanged))
        .arg(QString::fromStdString(change.host + ":" + std::to_string(change.port)),
             QString::fromStdString(change.pinned), QString::fromStdString(change.shown))
        .toStdWString();
}

} // namespace

struct CertificatePrompt::Queue : std::enable_shared_from_this<Queue> {
    struct Question {
        HTTP::CertificateChange change;
        std::function<void(bool)> answer;
    };

    mutable std::mutex lock;
    std::deque<Question> waiting;  // the open question stays at the front until answered
    bool open = false;             // a question is on screen, or about to be shown

    // Any thread: shows the next question on the GUI thread unless one is open.
    void Schedule()
    {
        {
            std::lock_guard guard(lock);
            if (open || waiting.empty()) return;
            open = true;
        }
        GuiThread::Post([self = shared_from_this()] { self->ShowFront(); });
    }

    // GUI thread.
    void ShowFront()
    {
        std::wstring text;
        {
            std::lock_guard guard(lock);
            text = QuestionText(waiting.front().change);
        }
        Message::AskText(nullptr, text, [self = shared_from_this()](bool yes) { self->Answered(yes); }, false);
    }

    // GUI thread: the open question was answered.
    void Answered(bool yes)
    {
        std::function<void(bool)> answer;
        {
            std::lock_guard guard(lock);
            answer = std::move(waiting.front().answer);
            waiting.pop_front();
            open = false;
        }
        // Accepting writes the certificates file: the disk is a worker's to wait for.
        if (auto* app = QCoreApplication::instance())
            Job::Start(app, [answer = std::move(answer), yes](JobControl&) { answer(yes); });
        else
            answer(yes);
        // The next question as a call of its own: a box that answers at once (no screen)
        // does not nest the questions into each other.
        Schedule();
    }
};

CertificatePrompt::CertificatePrompt() : queue_(std::make_shared<Queue>()) {}

void OpenCertificates()
{
    auto& store = HTTP::Certificates::Instance();
    // A file that could not be read was set aside and replaced by one without
    // certificates: the person is told this once.
    if (!store.Open(HTTP::Certificates::DefaultPath())) Message::Tell(nullptr, StringId::CertificatesSetAside);
    store.SetQuestion(std::make_shared<CertificatePrompt>());
}

void CertificatePrompt::Ask(const HTTP::CertificateChange& change, std::function<void(bool accept)> answer)
{
    if (!QCoreApplication::instance()) {
        answer(false);
        return;
    }
    {
        std::lock_guard guard(queue_->lock);
        queue_->waiting.push_back({change, std::move(answer)});
    }
    // Shown from the queue even when asked on the GUI thread itself: the request that
    // found the change ends first.
    queue_->Schedule();
}

std::size_t CertificatePrompt::Unanswered() const
{
    std::lock_guard guard(queue_->lock);
    return queue_->waiting.size();
}

} // namespace UI
