#pragma once
// The archive reader sizes a collection by its stored "count" before it reads a single
// item, so a small forged file could make it allocate gigabytes. No collection can
// hold more items than the file has item elements.

#include <string>

namespace MonitoredEntry::Stored {

/// True when every "<count>" of the archive text is a number no larger than the number
/// of "<item>" elements in the whole text.
bool CountsFit(const std::wstring& text);

} // namespace MonitoredEntry::Stored
