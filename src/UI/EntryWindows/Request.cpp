/*
 * Runs handler work so that any exception becomes a report to the owner window, and maps a job's
 * failure to the text id shown to the person.
 */
#include "Norvane/UI/EntryWindows/Request.hpp"

#include "HTTP/Error.hpp"
#include "Utility/StringIds.hpp"

#include <stdexcept>

namespace UI {

// Returns true only when the work returns normally; any exception is reported and gives false.
bool RunGuarded(QWidget* owner, const char* handler, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        ReportHandlerFailure(owner, handler, error);
    } catch (...) {
        // Throws not derived from std::exception are reported as an "unknown failure".
        ReportHandlerFailure(owner, handler, std::runtime_error("unknown failure"));
    }
    return false;
}

unsigned RequestFailureText(const JobResult& result)
{
    // A result with no stored exception still gets the general failure text.
    if (!result.failure) return StringId::ActionFailed;
    try {
        // Rethrowing sorts the stored exception by type; OpenFailure and NoAnswer both read as a
        // silent machine.
        std::rethrow_exception(result.failure);
    } catch (const HTTP::OpenFailure&) {
        return StringId::MachineSilent;
    } catch (const HTTP::NoAnswer&) {
        return StringId::MachineSilent;
    } catch (const ostrel::communication_failure&) {
        return StringId::CommunicationError;  // the machine's answer, or the search for machines
    } catch (...) {
        return StringId::ActionFailed;
    }
}

}  // namespace UI
