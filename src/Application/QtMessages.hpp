#pragma once
// Qt's own diagnostics (debug, info and warning lines such as a platform plugin's
// "This plugin does not support raise()") are for the program's developers, not for the
// person who started it: they stay out of the terminal. Qt's critical and fatal messages
// still reach it. NORVANE4_QT_MESSAGES=1, or rules of one's own in QT_LOGGING_RULES,
// shows everything as Qt prints it. The program's own lines go to standard error
// directly and are not touched.

/// Installs the filter; call before the application object exists.
void KeepQtDiagnosticsQuiet();
