#pragma once
// One HTTP request as the machine's services see it, and the answer they give.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <utility>

namespace QuillhavenSim {

struct Request {
    std::string method;         // "GET", "POST", ...
    std::string target;         // path and query as sent
    std::string authorization;  // the Authorization header, empty if none
    std::string body;
    std::string peer;           // the client's address, textual
    bool peerIsLoopback = false;
};

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;            // hold the answer back this long
    std::string command;        // for the request log: the XML command answered
    std::string result;         // for the request log: the RESULT text answered
    std::string user;           // for the request log: the user of the credentials
    // A body written as it is sent: `streamLength` bytes that `stream` fills piece by
    // piece (offset, destination, count). Used instead of `body` when set.
    std::uint64_t streamLength = 0;
    std::function<void(std::uint64_t, char*, std::size_t)> stream;
    // How the streamed body goes out: chunked without a Content-Length, and in pieces of
    // at most `pieceBytes` (0: 64 KiB) each sent `pieceDelayMs` after the one before.
    bool chunked = false;
    std::size_t pieceBytes = 0;
    int pieceDelayMs = 0;
    // A streamed body stops after this many bytes and the connection stays open without
    // another byte (a machine that hangs in the middle of a document); 0: never.
    std::uint64_t stallAfter = 0;
};

inline const char* XmlContentType() { return "text/xml; charset=UTF-8"; }

Reply TextReply(int status, const std::string& text);

}  // namespace QuillhavenSim
