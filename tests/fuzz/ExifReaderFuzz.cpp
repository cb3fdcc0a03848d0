// Any bytes handed to the EXIF reader end in "complete" without a crash, a hang or a huge allocation.
#include <cstdint>
#include <cstdlib>
#include <snowtrot/utils/ExifReader.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    snowtrot::ExifReader reader;
    int completes = 0;
    reader.addEventListener("complete", [&](scene::Event&) { ++completes; });
    reader.processFromByteArray({ data, size });
    if (completes != 1) std::abort();
    for (auto& key : reader.getKeys())
        (void)reader.hasKey(key);
    return 0;
}
