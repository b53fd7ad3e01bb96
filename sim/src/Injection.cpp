#include "Injection.hpp"

namespace QuillhavenSim {

std::optional<std::string> TakeInjectedResult(State& state, const std::string& command)
{
    // Injections named for the command go before those for any command.
    for (const std::string& key : {command, std::string("*")}) {
        if (key == "*" && command == "RSS") break; // feed reads are not commands
        auto it = state.injectedResults.find(key);
        if (it == state.injectedResults.end() || it->second.empty()) continue;
        std::string result = std::move(it->second.front());
        it->second.pop_front();
        if (it->second.empty()) state.injectedResults.erase(it);
        return result;
    }
    return std::nullopt;
}

} // namespace QuillhavenSim
