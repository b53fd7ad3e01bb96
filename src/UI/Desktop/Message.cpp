#include "Norvane/UI/Desktop/Message.hpp"

#include "Norvane/UI/Window/GuiThread.hpp"

#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <mutex>

namespace UI {

namespace {

bool screenVisible()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

// Runs `work` on the GUI thread and waits for it, so that worker threads can ask too.
template <class Work>
void onGuiThread(Work work)
{
    // Without an application object the message goes to the terminal from any thread.
    if (auto* app = QCoreApplication::instance())
        GuiThread::Run(app, work);
    else
        work();
}

class DesktopMessageService : public MessageService {
public:
    void Show(const std::wstring& text, MessageIcon icon) override
    {
        if (!screenVisible()) {
            std::fprintf(stderr, "%s: %s\n", caption().c_str(), Text::Narrow(text).c_str());
            std::fflush(stderr);
            return;
        }
        onGuiThread([&] {
            QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::Warning,
                            QString::fromStdString(caption()), QString::fromStdWString(text), QMessageBox::Ok);
            box.exec();
        });
    }

    bool Ask(const std::wstring& text) override { return Question(text, true); }
    bool AskDefaultNo(const std::wstring& text) override { return Question(text, false); }

private:
    // Without a screen the question is printed and takes its default answer.
    static bool Question(const std::wstring& text, bool defaultYes)
    {
        if (!screenVisible()) {
            std::fprintf(stderr, "%s: %s\n", caption().c_str(), Text::Narrow(text).c_str());
            std::fflush(stderr);
            return defaultYes;
        }
        bool yes = defaultYes;
        onGuiThread([&] {
            QMessageBox box(defaultYes ? QMessageBox::Question : QMessageBox::Warning,
                            QString::fromStdString(caption()), QString::fromStdWString(text),
                            QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
            yes = box.exec() == QMessageBox::Yes;
        });
        return yes;
    }

    static std::string caption()
    {
        if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
            return QCoreApplication::applicationName().toStdString();
        return "Norvane4";
    }
};

std::mutex serviceMutex;
std::shared_ptr<MessageService>& serviceSlot()
{
    static std::shared_ptr<MessageService> service = MakeDefaultMessageService();
    return service;
}

std::shared_ptr<MessageService> currentService()
{
    std::lock_guard lock(serviceMutex);
    return serviceSlot();
}

}  // namespace

void ReportHandlerFailure(const char* handler, const std::exception& error)
{
    std::fprintf(stderr, "%s: %s\n", handler, error.what());
    std::fflush(stderr);
    // A failure that repeats with every change notice would otherwise stack boxes.
    static bool boxOpen = false;
    if (boxOpen) return;
    boxOpen = true;
    try {
        Message::Show(StringId::ActionFailed);
    } catch (...) {
    }
    boxOpen = false;
}

std::shared_ptr<MessageService> MakeDefaultMessageService() { return std::make_shared<DesktopMessageService>(); }

namespace Message {

void Show(unsigned int textId, MessageIcon icon) { currentService()->Show(LoadString(textId), icon); }

void Show(unsigned int textId, const std::wstring& detail, MessageIcon icon)
{
    currentService()->Show(LoadString(textId) + L"\n" + detail, icon);
}

bool Affirmation(unsigned int textId) { return currentService()->Ask(LoadString(textId)); }

bool QuestionDefaultNo(const std::wstring& text) { return currentService()->AskDefaultNo(text); }

void SetService(std::shared_ptr<MessageService> service)
{
    std::lock_guard lock(serviceMutex);
    serviceSlot() = service ? std::move(service) : MakeDefaultMessageService();
}

}  // namespace Message

}  // namespace UI
