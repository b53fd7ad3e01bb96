// Start-up time of norvane4 in the normal mode with empty data: from starting the
// process until its instance channel accepts a connection, over 20 starts. Each run
// is closed through the channel before the next one starts.
//
//   build/bench/startup_bench [path/to/norvane4]

#include "Norvane4Process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : NORVANE4_BIN;
    const int runs = 20;
    std::vector<double> millis;

    for (int run = 0; run < runs; ++run) {
        const Bench::Folders folders("norvane-startup-%%%%%%");
        const auto start = Clock::now();
        const pid_t pid = Bench::Spawn(program, folders);
        if (!pid) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            return 1;
        }
        const int fd = Bench::WaitForChannel(folders, std::chrono::seconds(30));
        if (fd < 0) {
            std::fprintf(stderr, "no answer within 30 s\n");
            return 1;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        [[maybe_unused]] auto written = ::write(fd, "close\n", 6);
        char buffer[64];
        [[maybe_unused]] auto read = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    std::sort(millis.begin(), millis.end());
    const double median = (millis[runs / 2 - 1] + millis[runs / 2]) / 2;
    std::printf("norvane4 start-up until the instance channel answers (%d starts, empty data)\n", runs);
    std::printf("  median %.1f ms   best %.1f ms   worst %.1f ms\n", median, millis.front(), millis.back());
    return 0;
}
