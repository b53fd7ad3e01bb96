#include "QH/Refusal.hpp"

#include "HTTP/Error.hpp"
#include "QH/Error.hpp"

#include <boost/exception/get_error_info.hpp>

#include <string>

namespace QH {

bool CredentialsRefused(const std::exception& failure)
{
    // A command the machine answers with FAIL_AUTHENTICATE (the subscription, the
    // account check).
    if (dynamic_cast<const AuthenticateFailure*>(&failure)) return true;
    // A page or feed refused at the HTTP level: 401. The transport reports it as a
    // server error naming the status for now. SWITCH HERE once the transport raises its
    // own error for refused credentials: test for that type instead of the status text.
    if (const auto* server = dynamic_cast<const HTTP::ServerError*>(&failure)) {
        if (const std::string* message = boost::get_error_info<ostrel::error_message>(*server))
            return *message == "status 401";
    }
    return false;
}

bool CredentialsRefused(const std::exception_ptr& failure)
{
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return CredentialsRefused(error);
    } catch (...) {
        return false;
    }
}

}  // namespace QH
