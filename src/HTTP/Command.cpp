/*
 * Implements the stream operators that append elements to a Cmd's transport document, and turns
 * each refusal into a thrown SystemError carrying the document's last error. Value elements go
 * through Added, which applies and then clears a pending protect mark, so a SecretNode marks only
 * its own element.
 */
#include "HTTP/Command.hpp"

#include "HTTP/Error.hpp"

#include <transport/transport.hpp>

namespace HTTP::Command {

namespace {

[[noreturn]] void Refused(const Cmd& cmd) { OSTREL_THROW(SystemError(transport::LastError(cmd.Document()))); }

// Elements are added first and marked afterwards, so the mark lands on the element just created.
Cmd& Added(Cmd& cmd, transport::Element* element)
{
    if (!element) Refused(cmd);
    auto& pimpl = cmd.pimpl();
    if (pimpl.protectNext) {
        transport::SetProtectMark(element, 1);
        pimpl.protectNext = false;
    }
    return cmd;
}

}  // namespace

Cmd::Cmd() : impl(std::make_shared<Pimpl>()) {}

std::string Cmd::Dump() const { return transport::Dump(Document()); }

Cmd& operator<<(Cmd& cmd, const Tag& item)
{
    // Opening and closing yield no element, so they bypass Added and never use up a pending
    // protect mark.
    if (!transport::OpenElement(cmd.Document(), TagId(item.name))) Refused(cmd);
    return cmd;
}

Cmd& operator<<(Cmd& cmd, const ETag&)
{
    if (!transport::CloseElement(cmd.Document())) Refused(cmd);
    return cmd;
}

Cmd& operator<<(Cmd& cmd, const BasicNode<long>& item)
{
    return Added(cmd, transport::AddDecimalElement(cmd.Document(), TagId(item.name), item.value));
}

Cmd& operator<<(Cmd& cmd, const BasicNode<std::string>& item)
{
    return Added(cmd, transport::AddTextElement(cmd.Document(), TagId(item.name), item.value.c_str()));
}

Cmd& operator<<(Cmd& cmd, const SecretNode& item)
{
    // Set just before the element is written, so that Added marks exactly this one.
    cmd.ProtectNext();
    return Added(cmd, transport::AddTextElement(cmd.Document(), TagId(item.name), item.value.c_str()));
}

}  // namespace HTTP::Command
