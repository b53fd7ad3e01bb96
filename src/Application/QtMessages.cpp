/*
 * Installs a Qt message handler that drops debug, info and warning messages and passes the rest on
 * to the handler it replaced.
 */
#include "Application/QtMessages.hpp"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler qtDefault = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    if (qtDefault) qtDefault(type, context, message);
}

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    // An unset or empty variable, or one set to "0", counts as off; any other value counts as on.
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

void KeepQtDiagnosticsQuiet()
{
    if (Set("NORVANE4_QT_MESSAGES") || Set("QT_LOGGING_RULES")) return;
    qtDefault = qInstallMessageHandler(Filter);
}
