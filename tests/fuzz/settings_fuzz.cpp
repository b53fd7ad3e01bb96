// The settings file reader and the checks of every tunable.

#include "FuzzInput.hpp"

#include "Settings/Config.hpp"

#include <exception>

// Runs once per process, before any input, so loading settings reads and writes only inside the
// fuzz folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::IsolateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Fuzz::WriteInput(data, size, "config.dat");
    // Both construction and Load may throw on a bad file; the accessors are reached only after a
    // load that did not throw.
    try {
        Config settings(file);
        settings.Load();
        (void)settings.SubscriptionWaitLimitMs();
        (void)settings.defaultEntryProperty();
    } catch (const std::exception&) {
    }
    return 0;
}
