// The ".lrc" language catalogue: its header, sections and string entries, and the
// texts it gives.

#include "FuzzInput.hpp"

#include "Utility/Catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::WriteInput(data, size, "norvane4.lrc");
    const std::string executable = (Fuzz::Folder() / "norvane4").string();
    if (Catalogue::Load(executable)) {
        const CLrcReader reader;
        for (unsigned id : {0u, 1u, 100u, 1000u, 2000u, 2040u, 65535u})
            (void)reader.Find(id);
        (void)Catalogue::VersionText();
    }
    Catalogue::Release();
    return 0;
}
