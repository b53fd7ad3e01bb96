#pragma once
// The archive reader sizes a collection by its stored "count" before it reads a single
// item, so a small forged file could make it allocate gigabytes. No collection can
// hold more items than the file has item elements.

#include <string>

namespace MonitoredEntry::Stored {

/// True when every count the archive reader could take from the text is no larger than
/// the number of item elements in the whole text.
///
/// The reader does not look at the name of a start tag, takes any attributes in it,
/// reads the number as a stream does (blanks, a sign) and checks only the end tag's
/// name. So a count is found by its end tag ("</count>", blanks allowed before the
/// ">"), whatever its start tag looks like, and an item by its end tag "</item>": each
/// item read uses one up. A count whose text is not a plain number is refused too.
bool CountsFit(const std::wstring& text);

} // namespace MonitoredEntry::Stored
