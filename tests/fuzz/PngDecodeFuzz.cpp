// Outside bytes into the PNG decoder: an error or a picture of the size it claims; small pictures
// must also survive our own encoder.
#include <cstdlib>
#include <platform/Codecs.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform;
    auto bitmap = decodePng(std::span(data, size));
    if (!bitmap) return 0;
    if (bitmap->isEmpty() || int64_t(bitmap->width()) * bitmap->height() > MAX_DECODED_PIXELS
        || bitmap->pixels().size() != size_t(bitmap->width()) * size_t(bitmap->height()))
        std::abort();
    if (bitmap->pixels().size() <= 65536) {
        auto png = encodePng(*bitmap);
        if (!png) std::abort();
        auto again = decodePng(*png);
        if (!again || again->pixels() != bitmap->pixels()) std::abort();
    }
    return 0;
}
