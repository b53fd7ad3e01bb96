// No plain copy of a password outlives its use: every block of memory given back while
// a password is deciphered, sent in a command, in Basic or Digest credentials, or kept
// by the transport, has been wiped first. The test watches `free` on its own thread
// (the simulated machine runs on another) for blocks that still hold the password in
// any form the program writes it: UTF-8, UTF-16, UTF-32, and "user:password" in Base64.

#include "MonitoredEntry/Distinction.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/QuillhavenServer.hpp"
#include "RSS/RSSFeed.hpp"
#include "Utility/Text.hpp"

#include "QuillhavenSim/Machine.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORVANE_WATCH_FREE 0  // the sanitizers own free
#else
#define NORVANE_WATCH_FREE 1
#endif

namespace {

const char kPassword[] = "Wipe-Me-5c1f!";

thread_local bool watching = false;
std::atomic<int> unwiped{0};
std::vector<std::string> forms;  // set before watching starts, read only while it runs

std::string Encoded(const std::u32string& text, int width)
{
    std::string bytes;
    for (const char32_t c : text)
        for (int i = 0; i < width; ++i) bytes += static_cast<char>((c >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Base64(const std::string& text)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                           (i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) << 8 : 0) |
                           (i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

void Inspect(void* block)
{
    if (!block || !watching) return;
    const std::size_t size = ::malloc_usable_size(block);
    for (const std::string& form : forms)
        if (::memmem(block, size, form.data(), form.size())) {
            ++unwiped;
            return;
        }
}

} // namespace

#if NORVANE_WATCH_FREE
extern "C" void __libc_free(void*);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void free(void* block) noexcept
{
    Inspect(block);
    __libc_free(block);
}

// A block that moves leaves its old copy behind as freed memory.
extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    Inspect(block);
    return __libc_realloc(block, size);
}
#endif

namespace {

class Watch {
public:
    Watch() { watching = true; }
    ~Watch() { watching = false; }
};

MonitoredEntry::MFP Address(const QuillhavenSim::Machine& machine, bool ssl)
{
    return MonitoredEntry::MFP(boost::none, L"127.0.0.1", int(machine.HttpPort()), int(machine.HttpsPort()), ssl);
}

} // namespace

TEST(PasswordWipe, NoPlainCopyOfAPasswordIsLeftInFreedMemory)
{
    if (!NORVANE_WATCH_FREE) GTEST_SKIP() << "the sanitizer's allocator cannot be watched";
    const std::u32string wide(kPassword, kPassword + sizeof kPassword - 1);
    forms = {kPassword, Encoded(wide, 2), Encoded(wide, 4), Base64(std::string("alice:") + kPassword)};

    // The watch sees a copy that is not wiped.
    {
        Watch watch;
        char* copy = ::strdup(kPassword);
        free(copy);
    }
    ASSERT_EQ(unwiped.exchange(0), 1);

    const MonitoredEntry::User user(boost::none, L"alice", MonitoredEntry::Password(Text::Widen(kPassword)));
    const MonitoredEntry::User same(boost::none, L"alice", MonitoredEntry::Password(Text::Widen(kPassword)));
    const HTTP::Timeout timeout{5000, 0, 5000, 5000};
    const struct {
        const char* what;
        QuillhavenSim::Challenge challenge;
        bool ssl;
    } cases[] = {
        {"basic", QuillhavenSim::Challenge::Basic, false},
        {"digest", QuillhavenSim::Challenge::Digest, false},
        {"basic over https", QuillhavenSim::Challenge::Basic, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuillhavenSim::Machine machine;
        machine.SetChallenge(c.challenge);
        machine.AddUser("alice", kPassword, "Alice");
        const std::string code = machine.PublishScan("alice");
        const std::wstring voice = L"http://127.0.0.1/vozoz/voice/" + Text::Widen(code) + L".wav";
        {
            Watch watch;
            EXPECT_TRUE(user.GetPassword().IsValid());
            EXPECT_TRUE(MonitoredEntry::SamePassword(user.GetPassword(), same.GetPassword()));
            QuillhavenServer server(Address(machine, c.ssl));
            EXPECT_TRUE(server.Authenticate(user, timeout));
            const std::wstring location = server.SubscribeToRSSFeed(61010, user, timeout);
            EXPECT_EQ(server.GetRSSFeed(user, location)->GetItemList().size(), 1u);
            EXPECT_FALSE(server.GetImage(voice, user)->empty());
            server.PrintDocument(user, Text::Widen(code), timeout);
        }
        EXPECT_EQ(machine.PrintedDocuments().size(), 1u);
        EXPECT_EQ(unwiped.exchange(0), 0) << "blocks freed with the password still in them";
    }
}
