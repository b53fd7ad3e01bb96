#include "Monitoring/Contact.hpp"

#include "HTTP/Error.hpp"
#include "QH/Error.hpp"

#include <algorithm>
#include <string>

namespace Monitor {

bool MachineAnswered(const HTTP::Error& error)
{
    // Plain HTTP::Error and OpenFailure are the transport's own failures; every other
    // kind was judged from an answer.
    if (dynamic_cast<const HTTP::OpenFailure*>(&error)) return false;
    return dynamic_cast<const HTTP::NoAuthority*>(&error) || dynamic_cast<const HTTP::ServerError*>(&error) ||
           dynamic_cast<const HTTP::InvalidResponse*>(&error) || dynamic_cast<const QH::Error*>(&error);
}

bool SubscriptionGone(const HTTP::Error& error)
{
    if (dynamic_cast<const QH::MissingRSSFeed*>(&error) || dynamic_cast<const HTTP::NoAuthority*>(&error) ||
        dynamic_cast<const HTTP::NotFound*>(&error))
        return true;
    // The transport names any other status only in its message.
    const std::string* message = boost::get_error_info<ostrel::error_message>(error);
    return dynamic_cast<const HTTP::ServerError*>(&error) && message && *message == "status 401";
}

boost::chrono::milliseconds BackOff(int failures, boost::chrono::milliseconds limit)
{
    if (failures <= 0) return boost::chrono::milliseconds(0);
    const boost::chrono::milliseconds wait(1000LL << std::min(failures - 1, 16));
    return std::min(wait, std::max(limit, boost::chrono::milliseconds(0)));
}

}  // namespace Monitor
