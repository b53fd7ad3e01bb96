// Exit time of norvane4: from the end-of-session request (SIGTERM, or the installer's
// `close` on the instance channel) until the process is gone, with no monitored
// machine and with three that hang while a request to each is under way: two take
// requests and never answer, one stalls in the TLS handshake.
//
//   build/bench/exit_bench [--runs 5] [path/to/norvane4]

#include "HangServer.hpp"
#include "Norvane4Process.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "MonitoredEntry/Password.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Machine {
    std::unique_ptr<HangServer> server;
    std::wstring host;
    bool ssl;
};

/// A data file whose entries watch the hung machines.
void WriteEntries(const std::vector<Machine>& machines, const boost::filesystem::path& file)
{
    auto manager = std::make_shared<MonitoredEntry::EntryManager>();
    {
        MonitoredEntry::EntryManager::Transaction transaction(*manager);
        for (const Machine& m : machines) {
            const int port = m.server->Port();
            transaction.Append(MonitoredEntry::EntryProperty(
                true, MonitoredEntry::MFP(boost::none, m.host, m.ssl ? 80 : port, m.ssl ? port : 443, m.ssl),
                MonitoredEntry::User(boost::none, L"alice", MonitoredEntry::Password(L"secret")),
                MonitoredEntry::Config(200, 60000, true, true, false, 10000, false, false, 0)));
        }
        transaction.Commit();
    }
    MonitoredEntry::DataFile::Save(*manager, file);
}

/// One start and end; the milliseconds from the request to the end, or a negative value.
double ExitOnce(const std::string& program, int hung, bool bySignal)
{
    std::vector<Machine> machines;
    const wchar_t* hosts[] = {L"127.0.0.2", L"127.0.0.3", L"127.0.0.4"};
    const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < hung; ++i) machines.push_back({std::make_unique<HangServer>(addresses[i]), hosts[i], i == 2});

    const Bench::Folders folders("norvane-exit-%%%%%%");
    if (hung > 0) WriteEntries(machines, folders.DataFile());
    const pid_t pid = Bench::Spawn(program, folders);
    if (!pid) return -1;
    const int fd = Bench::WaitForChannel(folders, std::chrono::seconds(30));
    if (fd < 0) return -1;
    // Every machine has a request of ours in hand.
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (std::any_of(machines.begin(), machines.end(), [](const Machine& m) { return m.server->Accepted() == 0; })) {
        if (Clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = Clock::now();
    if (bySignal) {
        ::kill(pid, SIGTERM);
    } else {
        [[maybe_unused]] auto written = ::write(fd, "close\n", 6);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(fd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? millis : -2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string program = NORVANE4_BIN;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            program = arg;
    }

    std::printf("norvane4 exit time, from the request until the process is gone (%d runs each)\n", runs);
    for (const int hung : {0, 3}) {
        for (const bool bySignal : {true, false}) {
            std::vector<double> millis;
            for (int run = 0; run < runs; ++run) {
                const double m = ExitOnce(program, hung, bySignal);
                if (m < 0) {
                    std::fprintf(stderr, "run failed (%s)\n", m == -1 ? "no start" : "bad exit");
                    return 1;
                }
                millis.push_back(m);
            }
            std::sort(millis.begin(), millis.end());
            std::printf("  %d hung machines, %-8s median %.0f ms   worst %.0f ms\n", hung,
                        bySignal ? "SIGTERM" : "close", millis[millis.size() / 2], millis.back());
        }
    }
    return 0;
}
