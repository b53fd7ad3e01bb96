#pragma once
// What the tray icon tells at a glance: whether any event is unread, whether an entry
// is in error, and a tip that names every entry with its state and the unread count.

#include <QString>

namespace MonitoredEntry {
class EntryManager;
}

namespace UI {

struct TrayStatus {
    bool unread = false;
    bool error = false;  // a monitored entry whose subscription or feed check failed
    QString tip;
};

/// Reads the entries under the entry manager's lock.
TrayStatus ReadTrayStatus(MonitoredEntry::EntryManager& manager);

}  // namespace UI
