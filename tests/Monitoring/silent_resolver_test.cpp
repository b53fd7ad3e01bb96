// Host lookups against a resolver that never answers, in a network namespace of the
// test's own (tests/support/in-isolated-namespace: a private resolv.conf names
// 127.0.0.1, where this test keeps a resolver silent; the C library would wait 150 s).
// The engine's own lookups end at their limit, and both they and the transport's end
// at the stop deadline.

#include "HTTP/Abort.hpp"
#include "HTTP/Error.hpp"
#include "HTTP/Net.hpp"
#include "Monitoring/HostAddresses.hpp"

#include "Process.hpp"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char kSilentName[] = "printer.office.test";

// A resolver on 127.0.0.1:53 that reads every query and answers none.
class SilentResolver {
public:
    SilentResolver() : socket_(io_, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 53))
    {
        thread_ = std::thread([this] {
            char buffer[1500];
            boost::asio::ip::udp::endpoint from;
            boost::system::error_code error;
            while (!stopping_) {
                socket_.receive_from(boost::asio::buffer(buffer), from, 0, error);
                if (!error) ++queries_;
            }
        });
    }
    ~SilentResolver()
    {
        stopping_ = true;
        boost::system::error_code ignored;
        boost::asio::ip::udp::socket poke(io_, boost::asio::ip::udp::v4());
        poke.send_to(boost::asio::buffer("x", 1), socket_.local_endpoint(), 0, ignored);
        thread_.join();
    }
    int Queries() const { return queries_; }

private:
    boost::asio::io_context io_;
    boost::asio::ip::udp::socket socket_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> queries_{0};
};

bool Isolated() { return std::getenv("NORVANE_ISOLATED_NETWORK") != nullptr; }

}  // namespace

TEST(SilentResolver, ALookupEndsAtItsLimit)
{
    if (!Isolated()) GTEST_SKIP() << "run by tests/support/in-isolated-namespace";
    SilentResolver resolver;
    Monitor::HostAddresses cache(std::chrono::minutes(1), 300ms);
    const auto start = Clock::now();
    EXPECT_TRUE(cache.Lookup(kSilentName).empty());
    // Generous: the C library alone would wait 150 s for this resolver.
    EXPECT_LT(Clock::now() - start, 60s);
    EXPECT_GE(resolver.Queries(), 1) << "the name went to the silent resolver";
    // Remembered as without addresses for the lifetime: a flood of signals waits no more.
    EXPECT_TRUE(cache.Lookup(kSilentName).empty());
    EXPECT_EQ(cache.Resolutions(), 1u);
}

// The stop deadline of the program ends a lookup and a request that wait for the
// resolver, whatever their own limits; neither waits for the resolver's threads.
TEST(SilentResolver, LookupsAndRequestsEndAtTheStopDeadline)
{
    if (!Isolated()) GTEST_SKIP() << "run by tests/support/in-isolated-namespace";
    SilentResolver resolver;
    Monitor::HostAddresses cache(std::chrono::minutes(1), std::chrono::hours(1));
    auto lookup = std::async(std::launch::async, [&] { return cache.Lookup(kSilentName); });
    ASSERT_TRUE(WaitUntil([&] { return resolver.Queries() >= 1; }, 30s));
    const int asked = resolver.Queries();
    auto request = std::async(std::launch::async, [] {
        HTTP::Net net(kSilentName);
        net.Open(80, false, HTTP::Timeout{0, 0, 0, 0});  // no limit of its own
        net.Send(HTTP::Net::GET, "", nullptr);
    });
    ASSERT_TRUE(WaitUntil([&] { return resolver.Queries() > asked; }, 30s)) << "the request looks the name up";

    HTTP::EndRequestsBy(Clock::now() + 200ms);
    // Generous: without the deadline both would wait 150 s for the resolver.
    const bool looked = lookup.wait_for(60s) == std::future_status::ready;
    const bool requested = request.wait_for(60s) == std::future_status::ready;
    HTTP::ClearRequestDeadline();
    ASSERT_TRUE(looked);
    ASSERT_TRUE(requested);
    EXPECT_TRUE(lookup.get().empty());
    EXPECT_THROW(request.get(), HTTP::Error);
}

// A request's connect timeout bounds the name lookup too, and the transfer does not
// wait for the resolver's thread to give up.
TEST(SilentResolver, ARequestEndsAtItsConnectTimeout)
{
    if (!Isolated()) GTEST_SKIP() << "run by tests/support/in-isolated-namespace";
    SilentResolver resolver;
    auto request = std::async(std::launch::async, [] {
        HTTP::Net net(kSilentName);
        net.Open(80, false, HTTP::Timeout{300, 0, 300, 300});
        net.Send(HTTP::Net::GET, "", nullptr);
    });
    // Generous: the resolver's thread alone would take 150 s.
    ASSERT_EQ(request.wait_for(60s), std::future_status::ready);
    EXPECT_THROW(request.get(), HTTP::OpenFailure);
    EXPECT_GE(resolver.Queries(), 1);
}
