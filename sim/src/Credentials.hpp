#pragma once
// HTTP Basic or Digest checks shared by the services that want the user's credentials.

#include "Exchange.hpp"
#include "State.hpp"

#include <optional>

namespace QuillhavenSim {

// Empty when the request carries the right credentials of `user` (any known user when
// `user` is empty); otherwise the refusal to send: 401 with the machine's challenge
// without credentials, with credentials it does not take (a wrong password, an unknown
// user, a Digest answer it cannot verify, Basic where Digest is asked for), 403 with
// another user's right ones.
std::optional<Reply> RefuseUnlessAuthorized(State& state, const Request& request, const std::string& user,
                                            std::string& who);

}  // namespace QuillhavenSim
