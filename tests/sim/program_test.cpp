// quillhaven-sim as a person runs it: ports printed at start, commands on standard
// input and on the control port, one line per answered request and per signal.

#include "RawHttp.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <vector>

// Passed to posix_spawn so the program runs with the test's own environment.
extern char** environ;

namespace SimTest {
namespace {

namespace asio = boost::asio;

// The program with pipes to its standard input and output.
class Program {
public:
    // Starts the program with two pipes: the child gets the read end of one as standard input and
    // the write end of the other as standard output, and the ends it does not use are closed in
    // the child. QUILLHAVEN_SIM_BIN serves as both the path and argv[0].
    explicit Program(std::vector<std::string> args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), QUILLHAVEN_SIM_BIN);
        std::vector<char*> argv;
        // a.data() gives a writable char* for argv; args lives until spawning is done.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, QUILLHAVEN_SIM_BIN, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close the child's ends, or read on output_ would never see end of file
        // after the child exits.
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    // Closes standard input, then ends and reaps the child unless Wait already did so and set pid_
    // to -1.
    ~Program()
    {
        if (input_ >= 0) close(input_);
        close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Writes the line with its newline in one call; the result is deliberately ignored, and
    // "(void)!" keeps the unused-result warning quiet.
    void Send(const std::string& line) { (void)!write(input_, (line + "\n").data(), line.size() + 1); }

    // Lines up to and including the first that contains `text`; empty if the output ends or stalls first.
    std::vector<std::string> ReadUntil(const std::string& text)
    {
        std::vector<std::string> lines;
        for (;;) {
            // pending_ keeps any partial line, and any lines after a match, for the next call.
            auto nl = pending_.find('\n');
            if (nl != std::string::npos) {
                lines.push_back(pending_.substr(0, nl));
                pending_.erase(0, nl + 1);
                if (lines.back().find(text) != std::string::npos) return lines;
                continue;
            }
            pollfd p{output_, POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            // Waits up to 10 seconds for output. A timeout, a read error or end of file returns an
            // empty list, which callers check with empty().
            if (poll(&p, 1, 10000) != 1 || (n = read(output_, buffer, sizeof buffer)) <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Returns the exit code, or -1 if the child ended another way, e.g. by a signal.
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::string pending_;
};

// Reads the number after the first line that starts with prefix, e.g. "HTTP port 8080" gives 8080;
// -1 if no line matches.
int PortFrom(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0) return std::stoi(line.substr(prefix.size()));
    return -1;
}

// Opens one connection per command and returns the first reply line without its newline.
std::string Control(int port, const std::string& line)
{
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    asio::write(socket, asio::buffer(line + "\n"));
    asio::streambuf buffer;
    asio::read_until(socket, buffer, '\n');
    std::string answer;
    std::getline(std::istream(&buffer) >> std::noskipws, answer);
    return answer;
}

// Port 0 on the command line makes the program print the port it actually bound. The injected
// result answers only the first GETMACHINESETTINGS, so the second gets SUCCESS; each answered
// request and each event must also show up as a line on standard output.
TEST(Program, PrintsItsPortsTakesCommandsAndReportsEveryRequest)
{
    Program sim({"--control-port", "0", "--user", "alice:secret:Alice A", "--prepare", "1", "--inject-result",
                 "GETMACHINESETTINGS:FAIL_QH_NETWORK_MODE"});
    auto start = sim.ReadUntil("ready");
    ASSERT_FALSE(start.empty());
    const int http = PortFrom(start, "HTTP port ");
    const int https = PortFrom(start, "HTTPS port ");
    const int control = PortFrom(start, "control port ");
    ASSERT_GT(http, 0);
    ASSERT_GT(https, 0);
    ASSERT_GT(control, 0);

    Answer list = Command(http, "<REQUEST><COMMAND>GETUSERLIST</COMMAND></REQUEST>");
    EXPECT_EQ(FirstText(list.body, "DISPLAYNAME"), "Alice A");
    EXPECT_FALSE(sim.ReadUntil("POST /vozoz GETUSERLIST -> 200 SUCCESS").empty());
    for (const char* result : {"FAIL_QH_NETWORK_MODE", "SUCCESS"})
        EXPECT_EQ(FirstText(Command(http, "<REQUEST><COMMAND>GETMACHINESETTINGS</COMMAND></REQUEST>").body, "RESULT"),
                  result);

    EXPECT_EQ(Control(control, "scan alice"), "document 0001");
    EXPECT_FALSE(sim.ReadUntil("EVENT scan 0001 for alice").empty());
    EXPECT_EQ(Control(control, "bogus").rfind("error: unknown command", 0), 0u);

    // The preparation count from the command line holds.
    const std::string download =
        "http://127.0.0.1:" + std::to_string(http) + "/vozoz/norvane?NVF=1&DC=0001&UN=alice&QHR=0&IDR=2&UID=9";
    // With --prepare 1, the first stage-2 request is refused and the second succeeds.
    EXPECT_EQ(Fetch({download}).status, 403);
    EXPECT_EQ(Fetch({download}).status, 200);

    // The fault sent on standard input lands on the next answer, which here is over HTTPS.
    sim.Send("fault 500");
    EXPECT_FALSE(sim.ReadUntil("next 1 answer(s): 500").empty());
    EXPECT_EQ(Command(https, "<REQUEST><COMMAND>GETUSERLIST</COMMAND></REQUEST>", true).status, 500);

    sim.Send("quit");
    EXPECT_FALSE(sim.ReadUntil("stopped").empty());
    EXPECT_EQ(sim.Wait(), 0);
}

// Each command line is invalid, and the program must exit on its own with 1 for a bad --user or
// --inject-result value and 2 for the rest.
TEST(Program, ABadCommandLineIsRefused)
{
    for (auto args : std::vector<std::vector<std::string>>{{"--http-port", "70000"},
                                                           {"--user", "nopassword"},
                                                           {"--no-such-option"},
                                                           {"--subscription-lifetime-ms", "0"},
                                                           {"--inject-result", "GETUSERLIST"}}) {
        Program sim(args);
        EXPECT_EQ(sim.Wait(), args[0] == "--user" || args[0] == "--inject-result" ? 1 : 2) << args[0];
    }
}

}  // namespace
}  // namespace SimTest
