// Outside bytes into the AMF3 reader: whatever it accepts must write back and read again to the
// same bytes.
#include <cstdlib>
#include <platform/Amf3.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::amf3;
    std::span<const uint8_t> bytes(data, size);
    (void)decodeStringObject(bytes);
    auto value = decode(bytes);
    if (!value) return 0;
    auto written = encode(*value);
    if (!written) std::abort();
    auto again = decode(*written);
    if (!again) std::abort();
    auto rewritten = encode(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
