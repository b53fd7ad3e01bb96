#pragma once
// Names for the string-table numbers the code refers to.

namespace StringId {
inline constexpr unsigned int DataNotLoaded = 113;         // the data file could not be read
inline constexpr unsigned int DataNotSaved = 116;          // the data file could not be saved
inline constexpr unsigned int InitializationFailed = 175;  // start-up failed
inline constexpr unsigned int CommunicationError = 180;    // talking to a machine failed
inline constexpr unsigned int ApplicationName = 1136;      // "Norvane4"
inline constexpr unsigned int StatusMonitoring = 144;      // an entry's state: monitoring
inline constexpr unsigned int StatusError = 145;           // an entry's state: error
inline constexpr unsigned int StatusNotMonitored = 146;    // an entry's state: not monitored
// The tray icon's tip.
inline constexpr unsigned int TrayEntryLine = 2100;           // machine, account, state
inline constexpr unsigned int TrayErrorWithReason = 2101;     // "error" and its reason
inline constexpr unsigned int TraySubscriptionFailed = 2102;  // reason: no subscription
inline constexpr unsigned int TrayFeedFailed = 2103;          // reason: the feed was not read
inline constexpr unsigned int TrayUnreadCount = 2104;         // unread events of all entries
inline constexpr unsigned int TrayNoEntries = 2105;           // no entry yet
}  // namespace StringId
