// The data file loader, with the start-up retry in the older form.

#include "FuzzInput.hpp"

#include "MonitoredEntry/DataFile.hpp"
#include "MonitoredEntry/EntryManager.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::IsolateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Fuzz::WriteInput(data, size, "data.dat");
    std::shared_ptr<MonitoredEntry::EntryManager> manager;
    (void)MonitoredEntry::DataFile::LoadAtStartup(manager, file);
    return 0;
}
