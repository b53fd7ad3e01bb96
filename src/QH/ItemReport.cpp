#include "QH/ItemReport.hpp"

#include <cstdio>

namespace QH {

void ReportLeftOutItem(const LeftOutItem& item)
{
    // One write per line, so that lines of monitors running at once do not mix.
    const std::string line = "norvane4: feed item left out (" + item.why + "): " + item.readable + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace QH
