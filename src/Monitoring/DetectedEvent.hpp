#pragma once
// A new feed item of one entry on its way to the entry's event log, and the queue
// that carries such items from the event monitors to the detected-event manager.

#include "MonitoredEntry/BasicID.hpp"
#include "MonitoredEntry/EventProperty.hpp"

#include <ostrel/thread/sync_queue.hpp>

#include <memory>

namespace MachineEvent {

class DetectedEvent {
public:
    /// `announce` false: the item is only logged, never popped up or spoken (the items an
    /// entry's feed already held when the entry was first read).
    DetectedEvent(const ID& entryID, const MonitoredEntry::EventProperty& property, bool announce = true)
        : entryID_(entryID), property_(property), announce_(announce)
    {
    }

    const ID& GetEntryID() const { return entryID_; }
    const MonitoredEntry::EventProperty& GetProperty() const { return property_; }
    bool MayAnnounce() const { return announce_; }

private:
    ID entryID_;
    MonitoredEntry::EventProperty property_;
    bool announce_;
};

using DetectedEventPointer = std::shared_ptr<const DetectedEvent>;
using DetectedEventQueue = ostrel::sync_queue<DetectedEventPointer>;

/// The integer value of a Categorynotice text: its leading decimal digits, 0 when there
/// are none; values beyond the int range count as the largest int.
int NoticeBits(const std::wstring& categorynotice);

}  // namespace MachineEvent
