// Resident memory while a large document is previewed and saved from the simulated
// machine (in this process, so its own buffers count too): the peak above the idle
// figure, sampled every 2 ms, over HTTP and HTTPS. The document is 300 MiB unless
// BENCH_QUICK=1 (64 MiB).

#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/QuillhavenServer.hpp"
#include "QuillhavenSim/Machine.hpp"
#include "Utility/Text.hpp"

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = boost::filesystem;

// Parses the VmRSS line of /proc/self/status; the number after the six-character prefix is in KiB
// and strtol skips the spaces before it. Returns 0 when no such line is found.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs `work` while a second thread samples the resident size; the highest sample.
long PeakKiBDuring(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    // Starts at the current size so work that allocates nothing yields about the idle figure; only
    // the sampler thread writes peak while work runs.
    std::atomic<long> peak{ResidentKiB()};
    std::thread sampler([&] {
        while (!done) {
            const long now = ResidentKiB();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    done = true;
    sampler.join();
    // One more sample after the join catches growth in the last interval before done was set.
    return std::max(peak.load(), ResidentKiB());
}

} // namespace

int main()
{
    const bool quick = std::getenv("BENCH_QUICK") && std::string(std::getenv("BENCH_QUICK")) == "1";
    // Shifting by 20 turns MiB into bytes: 300 << 20 is 314 572 800.
    const std::uint64_t size = (quick ? std::uint64_t{64} : std::uint64_t{300}) << 20;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("norvane-bench-%%%%%%%%");
    fs::create_directories(folder);

    QuillhavenSim::Machine machine;
    machine.AddUser("alice", "secret", "Alice");
    const MonitoredEntry::User alice(boost::none, L"alice", MonitoredEntry::Password(L"secret"));
    const HTTP::Timeout patient{5000, 0, 30000, 30000};
    const std::wstring code = Text::Widen(machine.PublishScan("alice"));

    for (const bool ssl : {false, true}) {
        QuillhavenServer server(
            MonitoredEntry::MFP(boost::none, L"127.0.0.1", machine.HttpPort(), machine.HttpsPort(), ssl));
        // Idle: everything set up, one small document fetched.
        machine.SetDocumentSize(0);
        // With the size set to 0 just before, this fetch runs the whole download path once; the
        // large size is set only afterwards, and idle is read before any large transfer starts.
        std::wstring warm = (folder / "warm").wstring();
        server.DownloadDocument(alice, code, warm, L"1", 7, patient);
        machine.SetDocumentSize(size);
        const long idle = ResidentKiB();

        const auto start = std::chrono::steady_clock::now();
        std::wstring preview = (folder / "preview").wstring();
        const long previewPeak =
            PeakKiBDuring([&] { server.DownloadDocument(alice, code, preview, L"2", 7, patient); });
        // Request and save fall in one sampling window, so the peak covers both steps together.
        const long savePeak = PeakKiBDuring([&] {
            server.RequestDownload(alice, code, L"3", 8);
            server.SaveDownload((folder / "saved.pdf").wstring());
        });
        // The clock spans preview and save, hence 2.0 times the size in the rate: 300 MiB twice in
        // 6 s prints 100 MiB/s.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Complete only when both files hold exactly size bytes.
        const bool complete = fs::file_size(preview) == size && fs::file_size(folder / "saved.pdf") == size;
        std::printf("%s %llu MiB document: idle %.1f MiB; preview peak +%.1f MiB, save peak +%.1f MiB over idle "
                    "(limit +30 MiB)%s; %.0f MiB/s\n",
                    ssl ? "HTTPS" : "HTTP", static_cast<unsigned long long>(size >> 20), idle / 1024.0,
                    (previewPeak - idle) / 1024.0, (savePeak - idle) / 1024.0, complete ? "" : " INCOMPLETE",
                    2.0 * static_cast<double>(size >> 20) / seconds);
        // Each pass deletes its files so the HTTPS pass starts without the HTTP pass's output on
        // disk.
        fs::remove(preview);
        fs::remove(folder / "saved.pdf");
    }
    fs::remove_all(folder);
    return 0;
}
