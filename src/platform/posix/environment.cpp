/*
 * Looks up environment variables, telling an unset one from an empty one, and derives from them
 * the folder for a user's state.
 */
#include "platform/os_environment.h"

#include <cstdlib>

namespace vpatcher {

namespace os {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> userStateFolder() {
    // Only an absolute path counts, as the XDG rules say.
    if (std::optional<std::string> state = environmentValue("XDG_STATE_HOME"); state && !state->empty() &&
                                                                                (*state)[0] == '/')
        return state;
    // An unset, empty or relative XDG_STATE_HOME ends up here: HOME=/home/u then gives
    // /home/u/.local/state.
    std::optional<std::string> home = environmentValue("HOME");
    if (!home || home->empty()) return std::nullopt;
    return *home + "/.local/state";
}

}  // namespace os

}  // namespace vpatcher
