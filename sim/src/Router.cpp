/*
 * Handles each request under the state mutex. It first drops expired subscriptions, then takes at
 * most one queued fault. Only if no fault answered does it route the target below "/vozoz" to the
 * command, document, feed or voice handler. Every reply, fault or not, then gets the field text
 * applied and its delay set, and is appended to the request log. WatchLine turns a request and its
 * reply into one line for a live watch.
 */
#include "Router.hpp"

#include "Commands.hpp"
#include "DocumentService.hpp"
#include "FeedService.hpp"
#include "FieldText.hpp"

#include <optional>

namespace QuillhavenSim {

namespace {

// Only a prefix compare is made against this, so any target starting with these characters passes
// the first check.
const std::string root = "/vozoz";
constexpr std::size_t requestLogCapacity = 10000;

// A fault replaces the answer, except a slow one, which only delays it.
std::optional<Reply> TakeFault(State& state, int& delayMs)
{
    // Faults are used first in, first out, one per request; with none queued, delayMs stays 0.
    if (state.faults.empty()) return std::nullopt;
    Fault fault = state.faults.front();
    state.faults.pop_front();
    switch (fault.kind) {
    // Slow yields no reply, so the request is still dispatched and only its answer waits.
    case FaultKind::Slow: delayMs = fault.delayMs; return std::nullopt;
    case FaultKind::Busy: return CommandAnswer("", "FAIL_MACHINE_BUSY");
    case FaultKind::Wrong: return CommandAnswer("", "FAIL_UNEXPECTED");
    case FaultKind::NonXml: {
        Reply reply;
        reply.contentType = "text/html; charset=UTF-8";
        reply.body = "<html><body>maintenance</body></html>\n";
        return reply;
    }
    case FaultKind::Forbidden: return TextReply(403, "forbidden");
    case FaultKind::Failure: return TextReply(500, "internal error");
    }
    return std::nullopt;
}

Reply Dispatch(State& state, const Request& request)
{
    const std::string& target = request.target;
    // A target shorter than the prefix compares unequal and gets 404.
    if (target.compare(0, root.size(), root) != 0) return TextReply(404, "not found");
    std::string rest = target.substr(root.size());
    std::string query;
    // Example: "/vozoz/rss/amy?x=1" gives rest "/rss/amy" and query "x=1". Only the document
    // handler is given the query.
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest.resize(q);
    }
    // The bare root and "/" both mean a command request.
    if (rest.empty() || rest == "/") return HandleCommand(state, request);
    if (IsDocumentPath(rest)) return HandleDocument(state, request, query);
    if (IsFeedPath(rest)) return HandleFeed(state, request, rest);
    if (IsVoicePath(rest)) return HandleVoice(state, request, rest);
    return TextReply(404, "not found");
}

}  // namespace

Reply Route(State& state, const Request& request)
{
    std::lock_guard lock(state.mutex);
    state.DropExpired();
    int delayMs = 0;
    // An empty Reply stands for "no fault". The next step takes an empty content type as that
    // signal, so a fault reply is kept only if it carries one.
    Reply reply = TakeFault(state, delayMs).value_or(Reply{});
    if (reply.contentType.empty()) reply = Dispatch(state, request);
    // Applied to fault replies as well as handled ones.
    ApplyAnswerText(state.fieldText, reply);
    // Overwrites any delay the handler set, so only a Slow fault delays an answer.
    reply.delayMs = delayMs;
    // A machine left running keeps only its recent history.
    if (state.requests.size() >= requestLogCapacity)
        state.requests.erase(state.requests.begin(), state.requests.begin() + requestLogCapacity / 10);
    // The scheme is the text before the first space, e.g. "Digest" from "Digest username=..."; a
    // header without a space is taken whole, an empty one gives an empty scheme.
    const std::string scheme = request.authorization.substr(0, request.authorization.find(' '));
    // The trim above caps the log. At 10000 records the oldest 1000 go before this push, leaving
    // 9001.
    state.requests.push_back(
        {request.peer, request.method, request.target, reply.user, scheme, reply.command, reply.status, reply.result});
    return reply;
}

std::string WatchLine(const Request& request, const Reply& reply)
{
    std::string line = "HTTP " + request.peer + " " + request.method + " " + request.target;
    if (!reply.command.empty()) line += " " + reply.command;
    if (!reply.user.empty()) line += " user=" + reply.user;
    line += " -> " + std::to_string(reply.status);
    if (!reply.result.empty()) line += " " + reply.result;
    // A streamed reply has no string body, so its declared length is reported instead.
    const std::uint64_t size = reply.stream ? reply.streamLength : reply.body.size();
    line += " (" + reply.contentType + ", " + std::to_string(size) + " bytes";
    if (reply.delayMs > 0) line += ", delayed " + std::to_string(reply.delayMs) + " ms";
    return line + ")";
}

}  // namespace QuillhavenSim
