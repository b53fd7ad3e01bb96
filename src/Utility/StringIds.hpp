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
// The event windows.
inline constexpr unsigned int FetchingThumbnail = 3150;     // status: the thumbnail is fetched
inline constexpr unsigned int FetchingDocument = 3151;      // status: the document for a preview
inline constexpr unsigned int MachinePreparing = 3152;      // status: %1 attempt of %2 while the machine prepares
inline constexpr unsigned int OpeningViewer = 3153;         // status: the desktop's viewer is started
inline constexpr unsigned int DownloadingDocument = 3154;   // status: the document of a save
inline constexpr unsigned int WritingFile = 3155;           // status: the chosen file is written
inline constexpr unsigned int SendingPrint = 3156;          // status: the print request
inline constexpr unsigned int DeletingDocument = 3157;      // status: the delete request
inline constexpr unsigned int OpeningBrowser = 3158;        // status: the machine's page in the browser
inline constexpr unsigned int CompletingNotice = 3159;      // status: notices are completed
inline constexpr unsigned int NoticeNotCompleted = 3160;    // a notice could not be completed
inline constexpr unsigned int ThumbnailName = 3161;         // the thumbnail picture, for screen readers
inline constexpr unsigned int Unread = 3162;                // a row's unread state
inline constexpr unsigned int Read = 3163;                  // a row's read state
inline constexpr unsigned int HasUnread = 3164;             // the unread mark: some event unread
inline constexpr unsigned int NoUnread = 3165;              // the unread mark: none unread
inline constexpr unsigned int EntryListName = 3166;         // the viewer's entry list
inline constexpr unsigned int EventListName = 3167;         // the viewer's event list
inline constexpr unsigned int SaveAsCaption = 3168;         // the Save As dialog's title
inline constexpr unsigned int AnyFileFilter = 3169;         // Save As filter of an unknown document type
inline constexpr unsigned int EventLogBlocked = 3170;       // why a popup's event-log button is off
inline constexpr unsigned int SaveAsFileName = 3171;        // Save As: file name label
inline constexpr unsigned int SaveAsFileType = 3172;        // Save As: file type label
inline constexpr unsigned int SaveAsLookIn = 3173;          // Save As: folder label
inline constexpr unsigned int SaveAsAccept = 3174;          // Save As: the accept button
inline constexpr unsigned int PopupAnnouncement = 3175;     // a popup's announcement: %1 event, %2 machine
inline constexpr unsigned int DefaultDocumentName = 3176;   // a document without a name of its own
}  // namespace StringId
