#pragma once
// Names for the string-table numbers the code refers to.

namespace StringId {
inline constexpr unsigned int DataNotLoaded = 113;         // the data file could not be read
inline constexpr unsigned int DataNotSaved = 116;          // the data file could not be saved
inline constexpr unsigned int ViewerNotOpened = 168;       // nothing on the desktop opens the document
inline constexpr unsigned int BrowserNotOpened = 169;      // the desktop has no web browser
inline constexpr unsigned int StatusMonitoring = 144;      // an entry's state: monitoring
inline constexpr unsigned int StatusError = 145;           // an entry's state: error
inline constexpr unsigned int StatusNotMonitored = 146;    // an entry's state: not monitored
inline constexpr unsigned int InitializationFailed = 175;  // start-up failed
inline constexpr unsigned int DataNotAccessible = 178;     // the machine's data cannot be reached
inline constexpr unsigned int CommunicationError = 180;    // talking to a machine failed
inline constexpr unsigned int ApplicationName = 1136;      // "Norvane4"
inline constexpr unsigned int CertificateChanged = 2020;   // a machine's certificate changed: %1 machine, %2 kept, %3 shown
inline constexpr unsigned int CertificateLabel = 2021;     // entry settings: the kept certificate
inline constexpr unsigned int CertificateNone = 2022;      // entry settings: none kept yet
inline constexpr unsigned int ActionFailed = 2080;         // a window's action failed unexpectedly
// The tray icon's tip.
inline constexpr unsigned int TrayEntryLine = 2100;           // machine, account, state
inline constexpr unsigned int TrayErrorWithReason = 2101;     // "error" and its reason
inline constexpr unsigned int TraySubscriptionFailed = 2102;  // reason: no subscription
inline constexpr unsigned int TrayFeedFailed = 2103;          // reason: the feed was not read
inline constexpr unsigned int TrayUnreadCount = 2104;         // unread events of all entries
inline constexpr unsigned int TrayNoEntries = 2105;           // no entry yet
inline constexpr unsigned int TrayFeedRefused = 3000;         // reason: subscribed, but the feed is refused
inline constexpr unsigned int TrayEventsNotLogged = 3001;     // reason: the store refuses the new events
inline constexpr unsigned int TrayWorkerFailed = 3002;        // reason: an unexpected failure, tried again
inline constexpr unsigned int TrayItemsLeftOut = 3003;        // note: %1 feed items could not become events
inline constexpr unsigned int TrayNoteSeparator = 3004;       // between two reasons or notes
inline constexpr unsigned int NoScreen = 2120;             // the normal mode found no display
inline constexpr unsigned int WithoutXWayland = 2121;      // Wayland without xcb: windows cannot be placed
inline constexpr unsigned int DocumentGone = 2122;         // the machine no longer has the document
inline constexpr unsigned int MachineSilent = 2123;        // the machine cannot be reached or does not answer
inline constexpr unsigned int MachineSelection = 2124;     // caption of the machine selection window
inline constexpr unsigned int Ok = 2125;                   // "OK"
inline constexpr unsigned int Cancel = 2126;               // "キャンセル"
inline constexpr unsigned int ProductName = 2127;          // the About box's product line
inline constexpr unsigned int VersionLine = 2128;          // "バージョン %s"
inline constexpr unsigned int LanguageLine = 2129;         // "言語 %s"
inline constexpr unsigned int BuiltInLanguage = 2130;      // the language without a catalogue
// How events reach the person: the style setting, the desktop's notifications.
inline constexpr unsigned int NotificationStyleLabel = 3100;  // the setting's label
inline constexpr unsigned int StyleByDesktop = 3101;          // chosen by the desktop (the default)
inline constexpr unsigned int StylePopups = 3102;             // the program's own popups
inline constexpr unsigned int StyleDesktop = 3103;            // the desktop's notifications
inline constexpr unsigned int StyleBoth = 3104;               // both
inline constexpr unsigned int ActionDetails = 3105;           // a notification's actions
inline constexpr unsigned int ActionPreview = 3106;
inline constexpr unsigned int ActionSave = 3107;
inline constexpr unsigned int ActionEventLog = 3108;
inline constexpr unsigned int ActionNotices = 3109;
inline constexpr unsigned int NotificationLine = 3110;        // "label：value" in a notification's text
inline constexpr unsigned int ReachSummary = 3111;            // the program runs (no tray host)
inline constexpr unsigned int ReachBody = 3112;               // ... and how to reach it
inline constexpr unsigned int NotificationSummary = 3113;     // "event - machine"
// The shell (3250-3299).
inline constexpr unsigned int UnsafeFolder = 3250;         // the private folder is someone else's
inline constexpr unsigned int UnknownCommandWord = 3251;   // "%1": the word the command line cannot take
inline constexpr unsigned int CommandLineUsage = 3252;     // the usage lines
inline constexpr unsigned int NewestPopupItem = 3253;      // tray menu: the newest popup
inline constexpr unsigned int InstallReviewOpen = 3254;    // a start while the install review is open
inline constexpr unsigned int CertificatesSetAside = 3050; // certificates.dat was unreadable: set aside, machines met anew
inline constexpr unsigned int NoRoomForDocument = 3051;    // the temporary folder has no room for the document
inline constexpr unsigned int CredentialsRefused = 3052;   // the machine refused the account's password
}  // namespace StringId
