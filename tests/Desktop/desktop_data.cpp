// Writes a data file with the entries a desktop test needs, each watching one simulated
// machine:
//
//   desktop_data <data file> <name>:<host>:<http port>:<user>:<password>:<erase ms> ...
//
// Every entry is monitored, shows popups and keeps its popups <erase ms> on screen.

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"
#include "Utility/Text.hpp"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: desktop_data <data file> <name>:<host>:<port>:<user>:<password>:<erase ms> ...\n");
        return 2;
    }
    auto manager = std::make_shared<MonitoredEntry::EntryManager>();
    MonitoredEntry::EntryManager::Transaction transaction(*manager);
    for (int i = 2; i < argc; ++i) {
        std::vector<std::string> fields;
        std::stringstream entryWords(argv[i]);
        for (std::string field; std::getline(entryWords, field, ':');) fields.push_back(field);
        if (fields.size() != 6) {
            std::fprintf(stderr, "not an entry: %s\n", argv[i]);
            return 2;
        }
        using namespace MonitoredEntry;
        const MFP mfp(Text::Widen(fields[0]), Text::Widen(fields[1]), std::stoi(fields[2]), 443, false);
        const User user(boost::none, Text::Widen(fields[3]), Password(Text::Widen(fields[4])));
        const Config config(200, 1800000, true, false, false, std::stoi(fields[5]), false, false, 1);
        transaction.Append(EntryProperty(true, mfp, user, config));
    }
    transaction.Commit();
    MonitoredEntry::DataFile::Save(*manager, argv[1]);
    return 0;
}
