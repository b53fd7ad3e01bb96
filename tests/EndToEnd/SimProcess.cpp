/*
 * Starts the simulated machine as a child process and talks to it, and drives the notifier
 * executable for end-to-end tests. SimProcess launches the simulator, waits for "ready" on its
 * stdout and reads the ports it chose from that log. It sends commands over a fresh TCP connection
 * to the control port and counts log lines. NotifierEnvironment runs the notifier offscreen inside
 * an isolated directory. It edits the settings file by exact text replacement and reads the saved
 * event log back. The free-port helpers bind port 0 and report what the system assigned.
 */
#include "SimProcess.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"

#include <boost/algorithm/string/replace.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

SimProcess::SimProcess(const std::vector<std::string>& users, const boost::filesystem::path& outputDirectory,
                       int httpPort, const std::vector<std::string>& options)
{
    // Control port 0 lets the machine pick one; the real value is read back from its log below.
    std::vector<std::string> arguments{"--control-port", "0", "--http-port", std::to_string(httpPort)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const auto& user : users)
        arguments.insert(arguments.end(), {"--user", user});
    process_ =
        std::make_unique<Process>(QUILLHAVEN_SIM_BIN, arguments, std::map<std::string, std::string>{}, outputDirectory);
    // Only stdout is polled; after 20 seconds without "ready" the constructor throws with whatever
    // the machine wrote to stderr.
    const bool ready = WaitUntil([&] { return process_->Stdout().find("ready") != std::string::npos; }, 20s);
    if (!ready) throw std::runtime_error("the simulated machine did not start: " + process_->Stderr());
    std::smatch match;
    const std::string log = process_->Stdout();
    // A pattern that finds no match leaves its port at 0, so a missing log line makes later
    // connections target port 0.
    if (std::regex_search(log, match, std::regex("HTTP port (\\d+)"))) httpPort_ = std::stoi(match[1]);
    if (std::regex_search(log, match, std::regex("control port (\\d+)"))) controlPort_ = std::stoi(match[1]);
    if (std::regex_search(log, match, std::regex("HTTPS port (\\d+)"))) httpsPort_ = std::stoi(match[1]);
}

SimProcess::~SimProcess()
{
    // Sends SIGTERM (15) first so the machine can stop cleanly, then waits at most 10 seconds.
    process_->Signal(15);
    process_->Wait(10s);
}

std::string SimProcess::Command(const std::string& command)
{
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    // Each command opens a new connection, so commands need no shared socket state.
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(controlPort_)});
    asio::write(socket, asio::buffer(command + "\n"));
    asio::streambuf answer;
    // read_until may buffer bytes past the newline; only the first line is returned and the rest
    // is dropped.
    asio::read_until(socket, answer, '\n');
    std::istream in(&answer);
    std::string line;
    std::getline(in, line);
    return line;
}

// Counts matching lines, not occurrences: a line containing `text` twice adds 1.
int SimProcess::Count(const std::string& text) const
{
    std::istringstream log(Log());
    int n = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

std::unique_ptr<Process> NotifierEnvironment::Start(const std::vector<std::string>& arguments)
{
    return std::make_unique<Process>(Norvane4Executable(), arguments,
                                     std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "offscreen"}},
                                     env.root().path());
}

int NotifierEnvironment::Run(const std::vector<std::string>& arguments)
{
    const auto code = Start(arguments)->Wait(120s);
    // When Wait yields no exit code, for example after the 120-second limit, -1 is returned.
    return code ? *code : -1;
}

void NotifierEnvironment::Install(const SimProcess& machine, const std::string& account, const std::string& password,
                                  int listenPort)
{
    ASSERT_EQ(Run({"-i", "--host=127.0.0.1", "--http=" + std::to_string(machine.HttpPort()), "--uname=" + account,
                   "--uid=" + account, "--upass=" + password}),
              0);
    auto content = ReadFile(settings());
    // replace_all leaves the file unchanged if the exact default text is absent, so these defaults
    // must match the installer's output byte for byte.
    boost::replace_all(content, "PORT = 61010", "PORT = " + std::to_string(listenPort));
    boost::replace_all(content, "REGULAR_SERIALIZE_INTERVAL_MS = 300000", "REGULAR_SERIALIZE_INTERVAL_MS = 500");
    WriteFile(settings(), content);
}

void NotifierEnvironment::SetSubscriptionIntervals(int renewMs, int retryMs)
{
    auto content = ReadFile(settings());
    boost::replace_all(content, "RETRY_SUBSCRIBE_INTERVAL_MS = 300000",
                       "RETRY_SUBSCRIBE_INTERVAL_MS = " + std::to_string(retryMs));
    // The renewal pattern also matches inside a RETRY_ line holding 1800000; the retry line was
    // rewritten just before, so it no longer carries that value.
    boost::replace_all(content, "SUBSCRIBE_INTERVAL_MS = 1800000",
                       "SUBSCRIBE_INTERVAL_MS = " + std::to_string(renewMs));
    WriteFile(settings(), content);
}

int NotifierEnvironment::LoggedEvents() const
{
    try {
        auto manager = std::make_shared<MonitoredEntry::EntryManager>();
        MonitoredEntry::DataFile::Load(manager, dataFile());
        // The manager is locked while its database is read.
        std::lock_guard lock(*manager);
        if (manager->GetDB().Count() == 0) return 0;
        return static_cast<int>(manager->GetDB().GetEntryList().front()->ReadEventLog().GetEventList().size());
    } catch (...) {
        // Any load or read failure gives -1, which stays distinct from 0 for an empty database.
        return -1;
    }
}

unsigned short FreeUdpPort()
{
    boost::asio::io_context io;
    // Binding port 0 makes the system choose a port; the socket closes on return, so another
    // process may take that port before the caller uses it.
    boost::asio::ip::udp::socket socket(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return socket.local_endpoint().port();
}

unsigned short FreeTcpPort()
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}
