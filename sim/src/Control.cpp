/*
 * Runs the text control interface a test driver uses to steer the simulated machine. Each line is
 * split into whitespace-separated words; the first picks a command and Run turns the rest into
 * calls on Machine, returning a one-line confirmation. ExecuteControl catches every exception
 * thrown while parsing or running and returns it as an "error: " line, so a bad line never ends
 * the session, while quit and exit report that it should end. Commands not matched here go to
 * RunFieldTextCommand before being reported as unknown.
 */
#include "QuillhavenSim/Control.hpp"

#include "FieldText.hpp"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace QuillhavenSim {

namespace {

std::vector<std::string> Words(const std::string& line)
{
    // Runs of whitespace collapse, so text rebuilt by Rest has single spaces between words.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The words from `first` on, joined by single spaces.
std::string Rest(const std::vector<std::string>& words, std::size_t first)
{
    // For words {"scan","ann","pdf","My","Report"} and first 3 this gives "My Report"; a first
    // past the end gives "".
    std::string text;
    for (std::size_t i = first; i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

int Number(const std::string& text)
{
    std::size_t used = 0;
    // std::stoi throws on text that does not start with a number or does not fit an int; trailing
    // characters such as "12x" are refused here, while "-5" passes.
    int value = std::stoi(text, &used);
    if (used != text.size()) throw std::invalid_argument("not a number: " + text);
    return value;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // "a|b||c" gives {"a","b","","c"}; text without a bar gives one line, and a trailing bar adds
    // an empty last line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = text.find('|', start);
        lines.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return lines;
}

FaultKind FaultNamed(const std::string& name)
{
    if (name == "busy") return FaultKind::Busy;
    if (name == "slow") return FaultKind::Slow;
    if (name == "wrong") return FaultKind::Wrong;
    if (name == "nonxml") return FaultKind::NonXml;
    if (name == "403") return FaultKind::Forbidden;
    if (name == "500") return FaultKind::Failure;
    throw std::invalid_argument("unknown fault: " + name);
}

// One line of ports, one line per current subscription, then a line of counters.
std::string Status(Machine& machine)
{
    std::ostringstream out;
    out << "http " << machine.HttpPort() << " https " << machine.HttpsPort() << "\n";
    for (const Subscription& s : machine.Subscriptions())
        out << "subscription " << s.user << " " << s.address << ":" << s.listenPort << "\n";
    out << "requests " << machine.Requests().size() << " datagrams " << machine.Datagrams().size()
        << " preparation-refusals " << machine.PreparationRefusals() << " cancelled-downloads "
        << machine.CancelledDownloads() << " expired-subscriptions " << machine.ExpiredSubscriptions() << "\n";
    return out.str();
}

// ExecuteControl never passes an empty word list, so w[0] exists; need(n) counts the command word
// too.
std::string Run(Machine& machine, const std::vector<std::string>& w)
{
    const std::string& c = w[0];
    auto need = [&](std::size_t n) {
        if (w.size() < n) throw std::invalid_argument("missing arguments; try help");
    };
    if (c == "help") return ControlHelp();
    if (c == "status") return Status(machine);
    if (c == "user") {
        need(3);
        if (w[1] == "add") {
            need(4);
            // The display name defaults to the id: "user add ann pw Ann Lee" shows "Ann Lee",
            // "user add ann pw" shows "ann".
            machine.AddUser(w[2], w[3], w.size() > 4 ? Rest(w, 4) : w[2]);
            return "user " + w[2] + " added\n";
        }
        if (w[1] == "remove") return machine.RemoveUser(w[2]) ? "user " + w[2] + " removed\n" : "no such user\n";
        throw std::invalid_argument("user add|remove");
    }
    if (c == "name") {
        need(2);
        machine.SetMachineName(Rest(w, 1));
        return "machine name set\n";
    }
    if (c == "policy") {
        need(2);
        machine.SetSecurityPolicy(Number(w[1]));
        return "security policy set\n";
    }
    if (c == "guest") {
        need(2);
        if (w[1] != "on" && w[1] != "off") throw std::invalid_argument("guest on|off");
        machine.SetGuestLogin(w[1] == "on");
        return "guest login " + w[1] + "\n";
    }
    if (c == "scan") {
        need(2);
        DocumentFormat format = DocumentFormat::Pdf;
        std::size_t titleAt = 2;
        // The format word is optional and only taken when it is exactly pdf, jpeg or tiff: "scan
        // ann Report" is a PDF titled "Report", "scan ann" a PDF with an empty title.
        if (w.size() > 2 && (w[2] == "pdf" || w[2] == "jpeg" || w[2] == "tiff")) {
            format = w[2] == "pdf" ? DocumentFormat::Pdf : w[2] == "jpeg" ? DocumentFormat::Jpeg : DocumentFormat::Tiff;
            titleAt = 3;
        }
        return "document " + machine.PublishScan(w[1], format, Rest(w, titleAt)) + "\n";
    }
    if (c == "fax") {
        need(2);
        return "document " + machine.PublishFax(w[1], Rest(w, 2)) + "\n";
    }
    if (c == "detail") {
        need(3);
        machine.PublishDetailList(w[1], {}, SplitLines(Rest(w, 2)));
        return "detail list published\n";
    }
    if (c == "notice") {
        need(4);
        // notice takes the status in w[2] and content from w[3]; renotice adds the id in w[2],
        // with status in w[3] and content from w[4].
        return "notice " + machine.PublishNotice(w[1], Rest(w, 3), w[2]) + "\n";
    }
    if (c == "renotice") {
        need(5);
        return "notice " + machine.PublishNotice(w[1], Rest(w, 4), w[3], w[2]) + "\n";
    }
    if (c == "fault") {
        need(2);
        FaultKind kind = FaultNamed(w[1]);
        std::size_t countAt = 2;
        int delay = 0;
        // Only slow takes a delay, which comes before the optional count: "fault slow 500 3" is
        // 500 ms for 3 answers, "fault busy 2" is 2 answers, and the count defaults to 1.
        if (kind == FaultKind::Slow) {
            need(3);
            delay = Number(w[2]);
            countAt = 3;
        }
        int count = w.size() > countAt ? Number(w[countAt]) : 1;
        machine.InjectFault(kind, count, delay);
        return "next " + std::to_string(count) + " answer(s): " + w[1] + "\n";
    }
    if (c == "result") {
        need(3);
        int count = w.size() > 3 ? Number(w[3]) : 1;
        machine.InjectResult(w[1], w[2], count);
        return "next " + std::to_string(count) + " answer(s) to " + w[1] + ": RESULT " + w[2] + "\n";
    }
    if (c == "strict") {
        need(2);
        if (w[1] != "on" && w[1] != "off") throw std::invalid_argument("strict on|off");
        machine.SetStrict(w[1] == "on");
        return "strict checks " + w[1] + "\n";
    }
    if (c == "lifetime") {
        need(2);
        const int ms = Number(w[1]);
        // Zero and negative lifetimes are refused.
        if (ms < 1) throw std::invalid_argument("the lifetime is at least 1 ms");
        machine.SetSubscriptionLifetime(std::chrono::milliseconds(ms));
        return "subscriptions last " + w[1] + " ms unless renewed\n";
    }
    if (c == "restart") {
        machine.Restart();
        return "restarted: every subscription forgotten\n";
    }
    if (c == "feeds") {
        need(2);
        if (w[1] != "serve" && w[1] != "refuse") throw std::invalid_argument("feeds serve|refuse");
        machine.RefuseEveryFeedRead(w[1] == "refuse");
        return w[1] == "refuse" ? "every feed read refused\n" : "feeds served to subscribers\n";
    }
    if (c == "unsubscribed") {
        need(2);
        if (w[1] == "result") machine.SetFeedRefusal(FeedRefusal::Result);
        else if (w[1] == "401") machine.SetFeedRefusal(FeedRefusal::Unauthorized);
        else if (w[1] == "404") machine.SetFeedRefusal(FeedRefusal::NotFound);
        else throw std::invalid_argument("unsubscribed result|401|404");
        return "feed reads without a subscription answered " + w[1] + "\n";
    }
    if (c == "auth") {
        need(2);
        if (w[1] != "basic" && w[1] != "digest" && w[1] != "both") throw std::invalid_argument("auth basic|digest|both");
        machine.SetChallenge(w[1] == "basic" ? Challenge::Basic : w[1] == "digest" ? Challenge::Digest : Challenge::Both);
        return "credentials asked for with " + w[1] + "\n";
    }
    if (c == "chunked") {
        need(2);
        if (w[1] != "on" && w[1] != "off") throw std::invalid_argument("chunked on|off");
        machine.SetChunkedDocuments(w[1] == "on");
        // "on" means documents go out without their length.
        return "documents sent " + std::string(w[1] == "on" ? "without" : "with") + " their length\n";
    }
    if (c == "endless") {
        need(2);
        // off resets to default settings; otherwise the piece size must be at least 1 byte and the
        // pause at least 0 ms.
        if (w[1] == "off") {
            machine.SetEndlessThumbnails({});
            return "thumbnails end\n";
        }
        need(3);
        const int bytes = Number(w[1]);
        const int ms = Number(w[2]);
        if (bytes < 1 || ms < 0) throw std::invalid_argument("endless <piece bytes> <ms between pieces>|off");
        machine.SetEndlessThumbnails({true, static_cast<std::size_t>(bytes), std::chrono::milliseconds(ms)});
        return "thumbnails never end: " + w[1] + " bytes every " + w[2] + " ms\n";
    }
    // std::stoull accepts a leading minus and wraps it to a huge value, so a minus sign is refused
    // explicitly; w[1] cannot be empty, as need(2) ran and Words yields no empty words.
    auto size = [&] {
        need(2);
        std::size_t used = 0;
        const unsigned long long bytes = std::stoull(w[1], &used);
        if (used != w[1].size() || w[1][0] == '-') throw std::invalid_argument("not a size: " + w[1]);
        return bytes;
    };
    if (c == "docsize") {
        machine.SetDocumentSize(size());
        return "documents padded to " + w[1] + " bytes\n";
    }
    if (c == "docstall") {
        const auto bytes = size();
        machine.SetDocumentStall(bytes);
        // A stall of 0 bytes means documents are sent whole.
        return bytes ? "documents stop after " + w[1] + " bytes\n" : std::string("documents sent whole\n");
    }
    if (c == "certificate") {
        // Without an argument the current fingerprint is reported unchanged; new and authority
        // pick the two renewal calls.
        if (w.size() > 1 && w[1] != "new" && w[1] != "authority")
            throw std::invalid_argument("certificate [new|authority]");
        const std::string fingerprint = w.size() == 1     ? machine.CertificateFingerprint()
                                        : w[1] == "new" ? machine.RenewCertificate()
                                                        : machine.RenewCertificateByAuthority();
        return "certificate " + fingerprint + "\n";
    }
    if (c == "authority") return machine.AuthorityPem();
    if (c == "prepare") {
        need(2);
        machine.SetPreparationCount(Number(w[1]));
        return "downloads answer 403 " + w[1] + " time(s) while preparing\n";
    }
    // Commands for text encoding and related settings are tried last; only when none matches is
    // the command unknown.
    if (auto answer = RunFieldTextCommand(machine, w)) return *answer;
    throw std::invalid_argument("unknown command: " + c + "; try help");
}

}  // namespace

const char* ControlHelp()
{
    // quit never reaches Run, as ExecuteControl handles quit and exit first.
    return "commands:\n"
           "  user add <id> <password> [display name]   user remove <id>\n"
           "  name <machine name>   policy 1|2   guest on|off\n"
           "  scan <user> [pdf|jpeg|tiff] [title]   fax <user> [title]\n"
           "  detail <user> <line>[|<line>...]\n"
           "  notice <user> <status 0|1|2> <content>   renotice <user> <id> <status> <content>\n"
           "  fault busy|wrong|nonxml|403|500 [count]   fault slow <ms> [count]\n"
           "  text utf-8|windows-31j [label]   descriptions xhtml|html   trailing on|off\n"
           "  noticedates rfc822|local\n"
           "  result <COMMAND|RSS|*> <RESULT> [count]   strict on|off   lifetime <ms>\n"
           "  auth basic|digest|both   docsize <bytes>   docstall <bytes>   chunked on|off\n"
           "  endless <piece bytes> <ms between pieces>|off   (thumbnails)\n"
           "  certificate [new|authority]   authority (its certificate, PEM)\n"
           "  restart   feeds serve|refuse   unsubscribed result|401|404\n"
           "  prepare <refusals>   status   help   quit\n";
}

ControlAnswer ExecuteControl(Machine& machine, const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    // A blank line is ignored and answered with a default ControlAnswer.
    if (words.empty()) return {};
    if (words[0] == "quit" || words[0] == "exit") return {"bye\n", true};
    try {
        return {Run(machine, words), false};
    } catch (const std::exception& e) {
        return {std::string("error: ") + e.what() + "\n", false};
    }
}

}  // namespace QuillhavenSim
