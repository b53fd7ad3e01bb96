/*
 * Lookup and upkeep helpers for State, which the caller runs with its mutex held, plus the feed
 * path and plain-text reply builders.
 */
#include "State.hpp"

#include "Exchange.hpp"
#include "Text.hpp"

namespace QuillhavenSim {

bool State::Authentic(const std::string& user, const std::string& password) const
{
    auto it = accounts.find(user);
    // An unknown user fails, and so does any password not exactly equal.
    return it != accounts.end() && it->second.password == password;
}

bool State::Subscribed(const std::string& user, const std::string& address) const
{
    for (const Subscription& s : subscriptions)
        if (s.user == user && s.address == address) return true;
    return false;
}

void State::DropExpired()
{
    const auto now = std::chrono::steady_clock::now();
    // Removes each subscription whose expiry has been reached and adds the number removed to the
    // running count.
    expiredSubscriptions +=
        static_cast<int>(std::erase_if(subscriptions, [&](const Subscription& s) { return s.expires <= now; }));
}

std::string State::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(httpPort) + "/vozoz";
}

std::string FeedPath(const std::string& user)
{
    // The user name is percent-encoded so that any name can form one path segment.
    return "/rss/" + Text::PercentEncode(user);
}

Reply TextReply(int status, const std::string& text)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=UTF-8";
    reply.body = text + "\n";
    return reply;
}

}  // namespace QuillhavenSim
