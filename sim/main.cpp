// quillhaven-sim: a simulated Quillhaven machine on 127.0.0.1 that a person can run
// and watch. Every answered request and every signal sent prints one line.

#include "QuillhavenSim/Control.hpp"
#include "QuillhavenSim/Machine.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/program_options.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

namespace po = boost::program_options;
namespace asio = boost::asio;
using QuillhavenSim::ExecuteControl;
using QuillhavenSim::Machine;

namespace {

// Serialises console output from the standard-input thread, each control client thread and the
// machine's watch callback, so that their lines never interleave.
std::mutex outputMutex;
// quitRequested, guarded by quitMutex and announced through quitCondition, is how any thread ends
// the program: main waits for it.
std::mutex quitMutex;
std::condition_variable quitCondition;
bool quitRequested = false;

void Print(const std::string& text)
{
    std::lock_guard lock(outputMutex);
    std::cout << text;
    // Answers may or may not end in a newline; one is added so that each prints as whole lines,
    // and empty text prints nothing.
    if (!text.empty() && text.back() != '\n') std::cout << '\n';
    std::cout.flush();
}

void RequestQuit()
{
    std::lock_guard lock(quitMutex);
    quitRequested = true;
    quitCondition.notify_all();
}

void ServeStandardInput(Machine& machine)
{
    for (std::string line; std::getline(std::cin, line);) {
        auto answer = ExecuteControl(machine, line);
        Print(answer.text);
        if (answer.quit) return RequestQuit();
    }
    // Without standard input the machine keeps running until it is told to stop.
}

void ServeControlClient(Machine& machine, asio::ip::tcp::socket socket)
{
    boost::system::error_code ec;
    // The buffer is capped at 64 KiB, so a longer line makes read_until fail and drops the client;
    // it is kept across lines because read_until may take in bytes past the newline, which the
    // next round must see.
    asio::streambuf buffer(64 * 1024);
    for (;;) {
        asio::read_until(socket, buffer, '\n', ec);
        if (ec) return;
        std::istream in(&buffer);
        std::string line;
        std::getline(in, line);
        // Clients that end their lines with CR LF get the CR removed before the command runs.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Print("CONTROL " + line);
        auto answer = ExecuteControl(machine, line);
        asio::write(socket, asio::buffer(answer.text), ec);
        // A quit is honoured even if the answer could not be written; otherwise a write error ends
        // only this client.
        if (answer.quit) return RequestQuit();
        if (ec) return;
    }
}

void ServeControlPort(Machine& machine, asio::ip::tcp::acceptor& acceptor)
{
    for (;;) {
        boost::system::error_code ec;
        asio::ip::tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket, ec);
        // Any accept error ends the loop, which is how shutting the acceptor down at exit stops
        // this thread.
        if (ec) return;
        // Each client runs on its own detached thread, so a slow client does not hold up new
        // connections.
        std::thread(ServeControlClient, std::ref(machine), std::move(socket)).detach();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int httpPort = 0, httpsPort = 0, prepare = 0, feedCapacity = 100;
    long lifetimeMs = 3600000;
    std::uint64_t documentSize = 0;
    std::optional<int> controlPort;
    std::vector<std::string> users, injections;
    po::options_description options("quillhaven-sim options");
    options.add_options()("help,h", "show this help")
        ("http-port", po::value(&httpPort)->default_value(0), "HTTP port on 127.0.0.1 (0: pick a free one)")
        ("https-port", po::value(&httpsPort)->default_value(0), "HTTPS port on 127.0.0.1 (0: pick a free one)")
        ("control-port", po::value<int>(), "also take commands on this TCP port of 127.0.0.1 (0: pick one)")
        ("shift-jis", "serve the RSS feeds in Shift_JIS")
        ("windows-31j", po::value<std::string>()->implicit_value("Shift_JIS"),
         "write every XML answer in Windows-31J under this label (default Shift_JIS)")
        ("html-descriptions", "write item descriptions as tag soup")
        ("trailing-channel", "write lastBuildDate and ttl after the items")
        ("local-notice-dates", "write notice dates as 2008/06/10 04:00:05 instead of RFC 822")
        ("digest", "ask for HTTP Digest credentials instead of Basic")
        ("refuse-feeds", "take subscriptions but refuse every feed read as unsubscribed")
        ("unsubscribed-feed", po::value<std::string>()->default_value("result"),
         "how a feed read without a subscription is refused: result, 401 or 404")
        ("document-size", po::value(&documentSize)->default_value(0), "pad documents to this many bytes")
        ("feed-capacity", po::value(&feedCapacity)->default_value(100), "items a feed keeps (at least 1)")
        ("user", po::value(&users), "add a user: id:password[:display name] (repeatable)")
        ("prepare", po::value(&prepare)->default_value(0), "403 answers of the download preparation stage")
        ("lenient", "accept parameters out of order, missing or doubled, and downloads without IDR")
        ("subscription-lifetime-ms", po::value(&lifetimeMs)->default_value(3600000),
         "a subscription not renewed within this time is forgotten")
        ("inject-result", po::value(&injections),
         "COMMAND:RESULT[:count]: answer the next commands of that name (RSS: feed reads, *: any) with RESULT");
    po::variables_map vm;
    try {
        po::store(po::parse_command_line(argc, argv, options), vm);
        po::notify(vm);
        // Read here rather than through a bound variable, so that an absent option stays distinct
        // from port 0, which means pick one.
        if (vm.count("control-port")) controlPort = vm["control-port"].as<int>();
    } catch (const std::exception& e) {
        // Command-line errors print the options and exit with 2; failures after start-up begins
        // exit with 1.
        std::cerr << "quillhaven-sim: " << e.what() << "\n" << options;
        return 2;
    }
    if (vm.count("help")) {
        std::cout << options << "\n" << QuillhavenSim::ControlHelp();
        return 0;
    }
    // Checked before the 16-bit casts below, which would otherwise turn 70000 into 4464.
    auto port = [](int p) { return p >= 0 && p <= 65535; };
    if (!port(httpPort) || !port(httpsPort) || (controlPort && !port(*controlPort))) {
        std::cerr << "quillhaven-sim: ports are 0 to 65535\n";
        return 2;
    }
    if (lifetimeMs < 1) {
        std::cerr << "quillhaven-sim: the subscription lifetime is at least 1 ms\n";
        return 2;
    }

    // Signals are taken by one thread only, so that stopping is orderly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread starts, including any that the Machine starts, because new threads
    // inherit the mask; SIGINT and SIGTERM then wait until the sigwait thread below takes them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        QuillhavenSim::Options machineOptions;
        machineOptions.httpPort = static_cast<std::uint16_t>(httpPort);
        machineOptions.httpsPort = static_cast<std::uint16_t>(httpsPort);
        machineOptions.shiftJisFeed = vm.count("shift-jis") > 0;
        if (vm.count("windows-31j")) machineOptions.fieldText.windows31jLabel = vm["windows-31j"].as<std::string>();
        machineOptions.fieldText.htmlDescriptions = vm.count("html-descriptions") > 0;
        machineOptions.fieldText.trailingChannelElements = vm.count("trailing-channel") > 0;
        machineOptions.fieldText.localNoticeDates = vm.count("local-notice-dates") > 0;
        machineOptions.digest = vm.count("digest") > 0;
        machineOptions.refuseEveryFeedRead = vm.count("refuse-feeds") > 0;
        // Always present because of its default_value; any text other than result, 401 or 404
        // throws and exits with 1.
        const std::string refusal = vm["unsubscribed-feed"].as<std::string>();
        if (refusal == "401") machineOptions.feedRefusal = QuillhavenSim::FeedRefusal::Unauthorized;
        else if (refusal == "404") machineOptions.feedRefusal = QuillhavenSim::FeedRefusal::NotFound;
        else if (refusal != "result") throw std::invalid_argument("--unsubscribed-feed wants result, 401 or 404");
        machineOptions.documentSize = documentSize;
        // Zero or negative capacities become 1, so --feed-capacity 0 keeps one item.
        machineOptions.feedCapacity = static_cast<std::size_t>(feedCapacity < 1 ? 1 : feedCapacity);
        machineOptions.strict = vm.count("lenient") == 0;
        machineOptions.subscriptionLifetime = std::chrono::milliseconds(lifetimeMs);
        // Request and datagram lines go through Print, sharing its lock with the command answers.
        machineOptions.watch = Print;
        Machine machine(machineOptions);
        machine.SetPreparationCount(prepare);
        // "u1:pw" gives the display name u1, and "u1:pw:Front Desk" gives "Front Desk"; the
        // password ends at the second colon, so it cannot hold one, while the display name can.
        for (const std::string& account : users) {
            auto first = account.find(':');
            if (first == std::string::npos) throw std::invalid_argument("--user wants id:password[:display name]");
            auto second = account.find(':', first + 1);
            std::string id = account.substr(0, first);
            std::string password = account.substr(first + 1, second == std::string::npos ? second : second - first - 1);
            std::string display = second == std::string::npos ? id : account.substr(second + 1);
            machine.AddUser(id, password, display);
        }
        for (std::string injection : injections) {
            // Every colon becomes a space, so "SCAN:FAIL_X:2" runs as the control command "result
            // SCAN FAIL_X 2"; an answer that starts with "error" stops start-up.
            std::replace(injection.begin(), injection.end(), ':', ' ');
            const auto answer = ExecuteControl(machine, "result " + injection);
            if (answer.text.rfind("error", 0) == 0) throw std::invalid_argument("--inject-result: " + answer.text);
        }
        // Printed after construction, so a requested port of 0 shows the port actually chosen.
        Print("HTTP port " + std::to_string(machine.HttpPort()));
        Print("HTTPS port " + std::to_string(machine.HttpsPort()));

        asio::io_context controlIo;
        asio::ip::tcp::acceptor acceptor(controlIo);
        std::thread controlThread;
        if (controlPort) {
            asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                             static_cast<unsigned short>(*controlPort));
            acceptor.open(endpoint.protocol());
            // reuse_address lets a restarted simulator bind the same control port while earlier
            // connections are still closing.
            acceptor.set_option(asio::socket_base::reuse_address(true));
            acceptor.bind(endpoint);
            acceptor.listen();
            // local_endpoint reports the bound port, which matters when --control-port 0 lets the
            // system choose.
            Print("control port " + std::to_string(acceptor.local_endpoint().port()));
            controlThread = std::thread(ServeControlPort, std::ref(machine), std::ref(acceptor));
        }
        Print("ready; type help for commands");

        // Detached because a blocking getline cannot be woken; the thread is never joined and ends
        // with the process.
        std::thread(ServeStandardInput, std::ref(machine)).detach();
        std::thread([&stopSignals] {
            int signal = 0;
            // Waits for whichever blocked signal arrives first; its number is not used.
            sigwait(&stopSignals, &signal);
            RequestQuit();
        }).detach();

        {
            std::unique_lock lock(quitMutex);
            // The predicate also covers a quit requested before this wait began, as well as
            // spurious wakeups.
            quitCondition.wait(lock, [] { return quitRequested; });
        }
        if (controlThread.joinable()) {
            // Shutting the listening socket down wakes the blocking accept.
            ::shutdown(acceptor.native_handle(), SHUT_RDWR);
            // Joined before Stop, so no new control client is accepted while the machine shuts
            // down.
            controlThread.join();
        }
        machine.Stop();
        Print("stopped");
    } catch (const std::exception& e) {
        // Bind failures such as a control port already in use, and bad --user or --inject-result
        // values, land here and exit with 1.
        std::cerr << "quillhaven-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
