#include "Norvane/UI/Desktop/CertificatePrompt.hpp"

#include "Norvane/UI/Desktop/Message.hpp"
#include "Norvane/UI/Window/GuiThread.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QCoreApplication>
#include <QString>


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

void OpenCertificates()
{
    auto& store = HTTP::Certificates::Instance();
    // A file that could not be read was set aside and replaced by one without
    // certificates: the person is told this once.
    if (!store.Open(HTTP::Certificates::DefaultPath())) Message::Show(StringId::CertificatesSetAside);
    store.SetQuestion(std::make_shared<CertificatePrompt>());
}

void CertificatePrompt::Ask(const HTTP::CertificateChange& change, std::function<void(bool accept)> answer)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        answer(false);
        return;
    }
    // Queued even from the GUI thread itself: the request that found the change ends first.
    GuiThread::Post([change, answer = std::move(answer)] { answer(Message::QuestionDefaultNo(QuestionText(change))); });
}

} // namespace UI
