// The account and subscription commands: XML requests posted to "/vozoz".

#include "QH/QuillhavenServer.hpp"

#include "Utility/Limits.hpp"
#include "HTTP/Command.hpp"
#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"
#include "QH/Error.hpp"
#include "QH/ServerPimpl.hpp"
#include "Utility/Text.hpp"

#include <boost/throw_exception.hpp>

using HTTP::Command::Cmd;
using HTTP::Command::ETag;
using HTTP::Command::LongNode;
using HTTP::Command::Node;
using HTTP::Command::SecretNode;
using HTTP::Command::Tag;
using HTTP::XML::Parser;
using QH::Request;

namespace QH::detail {

// The user's ID, narrowed, as every command and query names the user.
std::string UserId(const MonitoredEntry::User& user) { return Text::Narrow(user.GetID()); }
// The wide plain text is held in an ostrel::wsecret, and only its narrowed form leaves as an
// ostrel::secret.
ostrel::secret PlainPassword(const MonitoredEntry::User& user)
{
    const ostrel::wsecret wide(user.GetPassword().GetPlainText());
    return ostrel::secret(Text::Narrow(wide.str()));
}

}  // namespace QH::detail

namespace {

// A caller's timeout wins; without one, the table's record for this kind of request is used.
HTTP::Timeout Choose(const QuillhavenServer::OptionalTimeout& timeout, Request kind)
{
    return timeout ? *timeout : QH::Config::CurrentRecord(kind);
}

// A request names its command first and carries its parameters in PARAM.
Cmd Command(const std::string& name)
{
    // The REQUEST tag stays open: each caller adds its PARAM part, if any, and a last ETag closes
    // REQUEST. GETMACHINESETTINGS adds only that ETag, while GETUSERINFO adds PARAM, its node,
    // then two ETags, one for PARAM and one for REQUEST.
    Cmd cmd;
    cmd << Tag{"REQUEST"} << Node{"COMMAND", name};
    return cmd;
}

// Every command is one POST of the whole document to an empty path, with the answer read into
// `parser` before the connection is closed. Errors from Open, Send or RecvXml propagate to the
// caller.
void Execute(QuillhavenServer::Pimpl& pimpl, const HTTP::Timeout& timeout, Cmd& cmd, Parser& parser)
{
    pimpl.connection.Open(pimpl.port, pimpl.ssl, timeout);
    pimpl.connection.Send(HTTP::Net::POST, "", cmd.Document());
    pimpl.connection.RecvXml(parser);
    pimpl.connection.Close();
}

// The first element of that name anywhere in the answer; an answer without one raises
// InvalidResponse at `where`, which defaults to the caller's location.
Parser::Iterator Required(const Parser& parser, const std::string& name,
                          const boost::source_location& where = QH_CALLER)
{
    Parser::Iterator found = parser.FindFirst(name);
    QuillhavenServer::Pimpl::Check(found, where);
    return found;
}

// The machine's verdict; failures become their error classes, raised with the
// location of the operation that asked.
void CheckResult(const Parser& parser, const boost::source_location& where = QH_CALLER)
{
    // A RESULT of "FAIL_NO_SUCH_USER" raises MissingUser, and a RESULT not listed here, or an
    // answer without RESULT, raises InvalidResponse.
    const std::string result = (*Required(parser, "RESULT", where)).GetString();
    if (result == "SUCCESS") return;
    if (result == "FAIL_MACHINE_BUSY") boost::throw_exception(QH::MachineBusy(), where);
    if (result == "FAIL_QH_NETWORK_MODE") boost::throw_exception(QH::InvalidMode(), where);
    if (result == "FAIL_AUTHENTICATE") boost::throw_exception(QH::AuthenticateFailure(), where);
    if (result == "FAIL_NO_FEED_REGISTERED") boost::throw_exception(QH::MissingRSSFeed(), where);
    if (result == "FAIL_LISTENPORT_UNREACHABLE") boost::throw_exception(QH::ListenPortUnreachable(), where);
    if (result == "FAIL_NO_SUCH_ENTRY") boost::throw_exception(QH::MissingEntry(), where);
    if (result == "FAIL_NO_SUCH_USER") boost::throw_exception(QH::MissingUser(), where);
    boost::throw_exception(QH::InvalidResponse(), where);
}

}  // namespace

// Shared by Required and by the element lookups of GetUserList, so every missing element reads as
// InvalidResponse.
void QuillhavenServer::Pimpl::Check(const Parser::Iterator& found, const boost::source_location& where)
{
    if (found.IsEnd()) boost::throw_exception(QH::InvalidResponse(), where);
}

// When the port chosen by the SSL switch is unset, the port is 0.
QuillhavenServer::QuillhavenServer(const MonitoredEntry::MFP& mfp)
{
    const bool ssl = mfp.GetSSL();
    const boost::optional<int>& port = ssl ? mfp.GetHTTPS() : mfp.GetHTTP();
    pimpl = std::make_shared<Pimpl>(Text::Narrow(mfp.GetHost()), port.value_or(0), ssl);
}

std::unique_ptr<QH::MachineSettings> QuillhavenServer::GetMachineSettings(const OptionalTimeout& timeout)
{
    Cmd cmd = Command("GETMACHINESETTINGS");
    cmd << ETag{};
    Parser parser;
    Execute(*pimpl, Choose(timeout, Request::GetMachineSettings), cmd, parser);
    CheckResult(parser);

    auto settings = std::make_unique<QH::MachineSettings>();
    // The machine's codes are shifted down by one: SECURITYPOLICY 1 is stored as 0 and 2 as 1. Any
    // other code, like a GUESTLOGIN other than 0 or 1, raises InvalidResponse.
    switch ((*Required(parser, "SECURITYPOLICY")).GetDecimal()) {
    case 1: settings->securityPolicy = 0; break;
    case 2: settings->securityPolicy = 1; break;
    default: OSTREL_THROW(QH::InvalidResponse());
    }
    switch ((*Required(parser, "GUESTLOGIN")).GetDecimal()) {
    case 0: settings->guestLogin = false; break;
    case 1: settings->guestLogin = true; break;
    default: OSTREL_THROW(QH::InvalidResponse());
    }
    settings->machineName = (*Required(parser, "MACHINENAME")).GetString();
    return settings;
}

std::unique_ptr<QH::UserInfo> QuillhavenServer::GetUserInfo(const MonitoredEntry::User& user,
                                                            const OptionalTimeout& timeout)
{
    Cmd cmd = Command("GETUSERINFO");
    // The user is sent under USERNAME here, as in the subscription commands, but under USER_NAME
    // in AUTHENTICATE.
    cmd << Tag{"PARAM"} << Node{"USERNAME", QH::detail::UserId(user)} << ETag{} << ETag{};
    Parser parser;
    Execute(*pimpl, Choose(timeout, Request::GetUserInfo), cmd, parser);
    CheckResult(parser);
    return std::make_unique<QH::UserInfo>(QH::UserInfo{(*Required(parser, "DISPLAYNAME")).GetString()});
}

std::unique_ptr<std::vector<QH::User>> QuillhavenServer::GetUserList(const OptionalTimeout& timeout)
{
    Cmd cmd = Command("GETUSERLIST");
    cmd << ETag{};
    Parser parser;
    Execute(*pimpl, Choose(timeout, Request::GetUserList), cmd, parser);
    CheckResult(parser);

    auto users = std::make_unique<std::vector<QH::User>>();
    // A COUNT of 0 gives an empty list without looking for USER; any other COUNT requires at least
    // one USER element.
    if ((*Required(parser, "COUNT")).GetDecimal() == 0) return users;
    // The first USER and every sibling after it, whatever COUNT said.
    int number = 0;
    for (Parser::Iterator user = Required(parser, "USER"); !user.IsEnd(); ++user) {
        Parser::Iterator displayName = parser.FindPath(user, HTTP::XML::Path("DISPLAYNAME"));
        Pimpl::Check(displayName);
        Parser::Iterator userName = parser.FindPath(user, HTTP::XML::Path("USERNAME"));
        Pimpl::Check(userName);
        // Users are numbered from 1 in the order of the answer; a USER without DISPLAYNAME or
        // USERNAME raises InvalidResponse.
        users->push_back(QH::User{++number, (*displayName).GetString(), (*userName).GetString()});
    }
    return users;
}

bool QuillhavenServer::Authenticate(const MonitoredEntry::User& user, const HTTP::Timeout& timeout)
{
    Cmd cmd = Command("AUTHENTICATE");
    const ostrel::secret password = QH::detail::PlainPassword(user);
    cmd << Tag{"PARAM"} << Node{"USER_NAME", QH::detail::UserId(user)} << SecretNode{"PASSWORD", password.str()}
        << ETag{} << ETag{};
    Parser parser;
    Execute(*pimpl, timeout, cmd, parser);
    // CheckResult is skipped, so no failure result raises; only an answer without RESULT throws,
    // as InvalidResponse.
    return (*Required(parser, "RESULT")).GetString() == "SUCCESS";
}

std::wstring QuillhavenServer::SubscribeToRSSFeed(int listenPort, const MonitoredEntry::User& user,
                                                  const HTTP::Timeout& timeout)
{
    Cmd cmd = Command("SUBSCRIBETOFEED");
    const ostrel::secret password = QH::detail::PlainPassword(user);
    cmd << Tag{"PARAM"} << Node{"USERNAME", QH::detail::UserId(user)} << SecretNode{"PASSWORD", password.str()}
        << LongNode{"LISTENPORT", listenPort} << ETag{} << ETag{};
    Parser parser;
    Execute(*pimpl, timeout, cmd, parser);
    CheckResult(parser);
    // The FEEDRSS text, widened, is the location that GetRSSFeed later requests.
    return Text::Widen((*Required(parser, "FEEDRSS")).GetString());
}

std::wstring QuillhavenServer::SubscribeToRSSFeed(const MonitoredEntry::User& user)
{
    // The listen port comes from the current limits and the timeout from the table's subscribe
    // record.
    return SubscribeToRSSFeed(Limits::Current().listenPort, user, QH::Config::CurrentRecord(Request::Subscribe));
}

void QuillhavenServer::UnsubscribeToRSSFeed(const MonitoredEntry::User& user, const HTTP::Timeout& timeout)
{
    Cmd cmd = Command("UNSUBSCRIBETOFEED");
    cmd << Tag{"PARAM"} << Node{"USERNAME", QH::detail::UserId(user)} << ETag{} << ETag{};
    Parser parser;
    Execute(*pimpl, timeout, cmd, parser);
    // Nothing is read from the answer beyond its result.
    CheckResult(parser);
}
