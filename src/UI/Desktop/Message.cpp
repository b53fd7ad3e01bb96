/*
 * Shows notices and yes/no questions through a replaceable MessageService, by default
 * DesktopMessageService. The Message functions load text by id and forward it to the current
 * service, which is fetched under a mutex. SetService swaps the service, and null restores the
 * default. With no visible screen the desktop service prints to stderr instead of showing a box.
 * Show and Ask run a modal box on the GUI thread and wait for it. ShowOver and AskOver open a
 * self-deleting box over an owner and return at once, with AskOver answering through a callback.
 */
#include "Norvane/UI/Desktop/Message.hpp"

#include "Norvane/UI/Window/GuiThread.hpp"

#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"
#include "Utility/Text.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <mutex>

namespace UI {

namespace {

bool screenVisible()
{
    // A bare QCoreApplication without widgets counts as no screen, as do the offscreen and minimal
    // platforms.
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
            Print(text);
            return;
        }
        // The lambda captures `text` and `icon` by reference, which relies on onGuiThread
        // returning only after `work` has run.
        onGuiThread([&] {
            QMessageBox box(BoxIcon(icon), QString::fromStdString(caption()), QString::fromStdWString(text),
                            QMessageBox::Ok);
            box.exec();
        });
    }

    bool Ask(const std::wstring& text) override { return Question(text, true); }
    bool AskDefaultNo(const std::wstring& text) override { return Question(text, false); }

    void ShowOver(QWidget* owner, const std::wstring& text, MessageIcon icon) override
    {
        if (!screenVisible()) {
            Print(text);
            return;
        }
        auto* box = MakeBox(owner, BoxIcon(icon), text, QMessageBox::Ok);
        // A notice that only confirms need not hold the window up.
        box->setWindowModality(icon == MessageIcon::Information || !owner ? Qt::NonModal : Qt::WindowModal);
        box->show();
    }

    void AskOver(QWidget* owner, const std::wstring& text, bool defaultYes, std::function<void(bool)> answer) override
    {
        if (!screenVisible()) {
            Print(text);
            // Without a screen the callback runs before AskOver returns, with the default answer.
            answer(defaultYes);
            return;
        }
        // A question whose default is No gets the warning icon.
        auto* box = MakeBox(owner, defaultYes ? QMessageBox::Question : QMessageBox::Warning, text,
                            QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
        // Escape counts as No.
        box->setEscapeButton(QMessageBox::No);
        box->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
        // `answer` is moved into the slot, so it lives as long as the box. Any button but Yes
        // answers false, and the box deletes itself after `finished`.
        QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)] {
            answer(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
        });
        box->show();
    }

private:
    // Exclamation, and any value outside the switch, map to Warning.
    static QMessageBox::Icon BoxIcon(MessageIcon icon)
    {
        switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::Exclamation:
            break;
        }
        return QMessageBox::Warning;
    }

    // A box of `owner`'s that goes when it is closed; over a window that stays on top
    // (a popup) it stays on top as well, or it would open underneath.
    static QMessageBox* MakeBox(QWidget* owner, QMessageBox::Icon icon, const std::wstring& text,
                                QMessageBox::StandardButtons buttons)
    {
        // The box is parented to the owner's top-level window, not to the owner widget itself.
        QWidget* window = owner ? owner->window() : nullptr;
        auto* box = new QMessageBox(icon, QString::fromStdString(caption()), QString::fromStdWString(text), buttons,
                                    window);
        // Nothing else deletes these heap boxes, so closing one frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        if (window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        return box;
    }

    static void Print(const std::wstring& text)
    {
        std::fprintf(stderr, "%s: %s\n", caption().c_str(), Text::Narrow(text).c_str());
        std::fflush(stderr);
    }

    // Without a screen the question is printed and takes its default answer.
    static bool Question(const std::wstring& text, bool defaultYes)
    {
        if (!screenVisible()) {
            Print(text);
            return defaultYes;
        }
        // `yes` keeps the default only if `work` never assigns it.
        bool yes = defaultYes;
        onGuiThread([&] {
            QMessageBox box(defaultYes ? QMessageBox::Question : QMessageBox::Warning,
                            QString::fromStdString(caption()), QString::fromStdWString(text),
                            QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
            // exec returns the standard button pressed; anything but Yes is false.
            yes = box.exec() == QMessageBox::Yes;
        });
        return yes;
    }

    // Falls back to the fixed name when there is no application object or its name is empty.
    static std::string caption()
    {
        if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
            return QCoreApplication::applicationName().toStdString();
        return "Norvane4";
    }
};

// Guards only the slot. The shared_ptr handed out keeps a service alive for a call in progress
// even after SetService replaces it.
std::mutex serviceMutex;
std::shared_ptr<MessageService>& serviceSlot()
{
    // A function-local static, so the default service is made on first use.
    static std::shared_ptr<MessageService> service = MakeDefaultMessageService();
    return service;
}

std::shared_ptr<MessageService> currentService()
{
    std::lock_guard lock(serviceMutex);
    return serviceSlot();
}

}  // namespace

// With no owner the report goes through the blocking Message::Show.
void ReportHandlerFailure(const char* handler, const std::exception& error)
{
    ReportHandlerFailure(nullptr, handler, error);
}

void ReportHandlerFailure(QWidget* owner, const char* handler, const std::exception& error)
{
    std::fprintf(stderr, "%s: %s\n", handler, error.what());
    std::fflush(stderr);
    // A failure that repeats with every change notice would otherwise stack boxes.
    static bool boxOpen = false;
    // A call arriving while the box is up only logs. With an owner, Tell returns as soon as the
    // box is shown, so the flag is cleared at once there.
    if (boxOpen) return;
    boxOpen = true;
    // Any exception from showing the box is swallowed, so reporting never throws and the flag is
    // always reset.
    try {
        if (owner)
            Message::Tell(owner, StringId::ActionFailed);
        else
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
    // The detail goes on its own line below the loaded text.
    currentService()->Show(LoadString(textId) + L"\n" + detail, icon);
}

bool Affirmation(unsigned int textId) { return currentService()->Ask(LoadString(textId)); }

bool QuestionDefaultNo(const std::wstring& text) { return currentService()->AskDefaultNo(text); }

void Tell(QWidget* owner, unsigned int textId, MessageIcon icon) { TellText(owner, LoadString(textId), icon); }

void Tell(QWidget* owner, unsigned int textId, const std::wstring& detail, MessageIcon icon)
{
    TellText(owner, LoadString(textId) + L"\n" + detail, icon);
}

void TellText(QWidget* owner, const std::wstring& text, MessageIcon icon)
{
    currentService()->ShowOver(owner, text, icon);
}

void Ask(QWidget* owner, unsigned int textId, std::function<void(bool yes)> answer, bool defaultYes)
{
    AskText(owner, LoadString(textId), std::move(answer), defaultYes);
}

void AskText(QWidget* owner, const std::wstring& text, std::function<void(bool yes)> answer, bool defaultYes)
{
    currentService()->AskOver(owner, text, defaultYes, std::move(answer));
}

void SetService(std::shared_ptr<MessageService> service)
{
    std::lock_guard lock(serviceMutex);
    // A null service restores the default instead of leaving the slot empty.
    serviceSlot() = service ? std::move(service) : MakeDefaultMessageService();
}

}  // namespace Message

}  // namespace UI
