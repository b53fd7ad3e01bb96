#pragma once
// Feed items that were left out. The program keeps no log file: a left-out item is
// told on standard error, one line each, with what could be read of it.

#include <string>

namespace QH {

/// Writes "norvane4: feed item left out (<why>): <what could be read>".
void ReportLeftOutItem(const std::string& why, const std::string& readable);

} // namespace QH
