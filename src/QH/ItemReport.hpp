#pragma once
// Feed items that were left out because they cannot become events. The reader of a
// feed may collect them (the event monitors do, and show new ones in the entry's
// state); otherwise each is told on standard error, one line each, with what could be
// read of it. The program keeps no log file.

#include <string>
#include <vector>

namespace QH {

struct LeftOutItem {
    std::string why;       // what is wrong with it
    std::string readable;  // what could be read of it; the same item reads the same each time
    friend bool operator==(const LeftOutItem&, const LeftOutItem&) = default;
};
using LeftOutItems = std::vector<LeftOutItem>;

/// Writes "norvane4: feed item left out (<why>): <what could be read>".
void ReportLeftOutItem(const LeftOutItem& item);

} // namespace QH
