// Outside bytes into the JPEG decoder: an error or an opaque picture of the size it claims, and
// the same picture reduced by the decoder when a smaller one is asked for.
#include <algorithm>
#include <cstdlib>
#include <platform/Codecs.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform;
    auto bitmap = decodeJpeg(std::span(data, size));
    if (!bitmap) return 0;
    if (bitmap->isEmpty() || int64_t(bitmap->width()) * bitmap->height() > MAX_DECODED_PIXELS
        || bitmap->pixels().size() != size_t(bitmap->width()) * size_t(bitmap->height()))
        std::abort();
    for (uint32_t pixel : bitmap->pixels())
        if (pixel >> 24 != 0xFF) std::abort();
    // Reduced by the decoder to a side: never larger, and within it unless even an eighth is longer.
    auto reduced = decodeJpeg(std::span(data, size), 16);
    if (!reduced) return 0;
    const int longSide = std::max(bitmap->width(), bitmap->height());
    const int reducedLongSide = std::max(reduced->width(), reduced->height());
    const int allowed = longSide <= 16 ? longSide : std::max(16, (longSide + 7) / 8);
    if (reduced->width() > bitmap->width() || reduced->height() > bitmap->height() || reducedLongSide < 1
        || reducedLongSide > allowed || (longSide <= 16 && reducedLongSide != longSide))
        std::abort();
    return 0;
}
