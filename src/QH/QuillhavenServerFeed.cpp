// Reading the user's RSS feed.

#include "QH/QuillhavenServer.hpp"

#include "QH/Error.hpp"
#include "QH/RSSAnalysis.hpp"
#include "QH/ServerPimpl.hpp"
#include "Utility/Text.hpp"

std::unique_ptr<RSS::RSSFeed> QuillhavenServer::GetRSSFeed(const MonitoredEntry::User& user,
                                                           const std::wstring& location, QH::LeftOutItems* leftOut)
{
    pimpl->connection.Open(pimpl->port, pimpl->ssl, QH::Config::CurrentRecord(QH::Request::General));
    pimpl->connection.SetCredentials(QH::detail::UserId(user), QH::detail::PlainPassword(user).str());
    pimpl->connection.Send(HTTP::Net::GET, Text::Narrow(location), nullptr);
    HTTP::XML::Parser parser;
    pimpl->connection.RecvXml(parser);
    pimpl->connection.Close();
    // A machine that no longer knows the subscription (it restarted) answers with a
    // command result in place of the feed.
    if (parser.FindFirst("CHANNEL").IsEnd()) {
        const auto result = parser.FindFirst("RESULT");
        if (!result.IsEnd() && (*result).GetString() == "FAIL_NO_FEED_REGISTERED") OSTREL_THROW(QH::MissingRSSFeed());
    }
    return QH::AnalyzeRSSFeed(leftOut)(parser);
}
