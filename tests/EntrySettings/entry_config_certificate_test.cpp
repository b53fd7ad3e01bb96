// The certificate kept for a machine: shown on the machine page of the entry settings,
// and the question that asks the person about a changed one.

#include "Fakes.hpp"
#include "Support.hpp"
#include "TempDir.hpp"

#include "HTTP/Certificates.hpp"
#include "Norvane/UI/Desktop/CertificatePrompt.hpp"
#include "Norvane/UI/EntryWindows/EntryConfigSheet.hpp"
#include "Utility/LoadString.hpp"
#include "Utility/StringIds.hpp"

#include <QLabel>

#include <boost/filesystem/operations.hpp>

#include <optional>

namespace {

std::string Fingerprint(char fill)
{
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += std::string(i ? ":" : "") + fill + fill;
    return text;
}

class Certificate : public ::testing::Test {
protected:
    Certificate()
    {
        EntrySettings::EnsureApplication();
        HTTP::Certificates::Instance().Reset();
        HTTP::Certificates::Instance().Open(env.root() / "certificates.dat");
    }
    ~Certificate() override { HTTP::Certificates::Instance().Reset(); }

    IsolatedEnvironment env;
    EntrySettings::ScopedMessages messages;
};

TEST_F(Certificate, MachinePageShowsTheKeptFingerprint)
{
    MonitoredEntry::EntryManager manager;
    const ID id = Fakes::AddEntry(manager, L"127.0.0.1", 80); // HTTPS port 443
    {
        UI::EntryConfigSheet sheet(manager, id);
        EXPECT_EQ(EntrySettings::Control<QLabel>(sheet, 2024)->text().toStdWString(),
                  LoadString(StringId::CertificateNone));
    }
    HTTP::Certificates::Instance().Remember("127.0.0.1", 443, Fingerprint('A'));
    HTTP::Certificates::Instance().Remember("127.0.0.1", 8443, Fingerprint('B'));
    UI::EntryConfigSheet sheet(manager, id);
    EXPECT_EQ(EntrySettings::Control<QLabel>(sheet, 2024)->text().toStdString(), Fingerprint('A'));
}

// The question names the machine and both fingerprints and is answered on the GUI
// thread, never during Ask itself; the person's answer is passed on.
TEST_F(Certificate, PromptAsksWithBothFingerprints)
{
    const HTTP::CertificateChange change{"127.0.0.1", 8443, Fingerprint('A'), Fingerprint('C')};
    for (bool yes : {true, false}) {
        messages.recorder->answer = yes;
        std::optional<bool> answered;
        UI::CertificatePrompt().Ask(change, [&](bool accept) { answered = accept; });
        EXPECT_FALSE(answered.has_value());
        ASSERT_TRUE(EntrySettings::SpinUntil([&] { return answered.has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(*answered, yes);
    }
    const std::wstring text = messages.recorder->Texts().back();
    for (const std::string& part : {std::string("127.0.0.1:8443"), Fingerprint('A'), Fingerprint('C')})
        EXPECT_NE(text.find(std::wstring(part.begin(), part.end())), std::wstring::npos) << part;
}

// Where nobody can see the question, the changed certificate is not accepted.
TEST_F(Certificate, WithoutAScreenTheAnswerIsNo)
{
    UI::Message::SetService(nullptr); // the program's own service; offscreen here
    std::optional<bool> answered;
    UI::CertificatePrompt().Ask({"127.0.0.1", 8443, Fingerprint('A'), Fingerprint('C')},
                                [&](bool accept) { answered = accept; });
    ASSERT_TRUE(EntrySettings::SpinUntil([&] { return answered.has_value(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(*answered);
}

// A certificates file that cannot be read is told to the person at the start that sets
// it aside, and only then.
TEST_F(Certificate, AnUnreadableFileIsToldOnce)
{
    HTTP::Certificates::Instance().Reset();
    const auto file = HTTP::Certificates::DefaultPath();
    boost::filesystem::create_directories(file.parent_path());
    WriteFile(file, "not a certificates file\n");
    UI::OpenCertificates();
    ASSERT_EQ(messages.recorder->Texts().size(), 1u);
    EXPECT_EQ(messages.recorder->Texts()[0], LoadString(StringId::CertificatesSetAside));
    EXPECT_EQ(ReadFile(file.string() + ".unreadable"), "not a certificates file\n");

    HTTP::Certificates::Instance().Reset();
    UI::OpenCertificates(); // the next start
    EXPECT_EQ(messages.recorder->Texts().size(), 1u);
}

} // namespace
