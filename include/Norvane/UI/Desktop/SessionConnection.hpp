#pragma once
// The connection to the X session manager outlives its manager.

namespace UI {

/// When the session manager goes away (it crashed, or ended before the program), the
/// program runs on without one, instead of being ended on the spot, unsaved, by the
/// connection library. Call once, after the application object exists.
void KeepRunningWithoutSessionManager();

}  // namespace UI
