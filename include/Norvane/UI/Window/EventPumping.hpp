#pragma once
// A wait that pumps the GUI thread's events by hand (QCoreApplication::processEvents in
// a loop) is a nested event loop that Qt does not count. The shutdown asks here whether
// one runs below it before it destroys any window.

namespace UI {

namespace Detail {
inline int eventPumps = 0;  // GUI thread only
}  // namespace Detail

/// Marks such a wait for as long as it lives.
class EventPumpScope {
public:
    EventPumpScope() { ++Detail::eventPumps; }
    ~EventPumpScope() { --Detail::eventPumps; }
    EventPumpScope(const EventPumpScope&) = delete;
    EventPumpScope& operator=(const EventPumpScope&) = delete;
};

/// True while a wait marked by EventPumpScope runs on the GUI thread.
inline bool EventPumping() { return Detail::eventPumps > 0; }

}  // namespace UI
