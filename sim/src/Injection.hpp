#pragma once
// RESULT texts injected for a command: a machine in another network mode, an entry it
// has lost, a listen port it cannot reach ...

#include "State.hpp"

#include <optional>
#include <string>

namespace QuillhavenSim {

// The injected RESULT for this answer to `command`, used up; the caller holds the mutex.
std::optional<std::string> TakeInjectedResult(State& state, const std::string& command);

} // namespace QuillhavenSim
