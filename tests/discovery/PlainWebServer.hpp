#pragma once
// A web server that is no machine: every request gets a small HTML page, as a router's
// or a storage box's configuration pages would answer.

#include "ScriptedServer.hpp"

#include <string>

inline testing_http::ScriptedServer PlainWebServer(const std::string& address)
{
    return testing_http::ScriptedServer(
        [](const testing_http::Request&) {
            return testing_http::Response::Make(200, "text/html",
                                  "<!DOCTYPE html><html><head><title>Router</title></head><body>Login</body></html>");
        },
        address);
}
