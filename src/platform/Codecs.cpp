#include "Codecs.h"

#include "Log.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <spng.h>
#include <string>
#include <turbojpeg.h>

namespace platform {

namespace {

    struct SpngDeleter {
        void operator()(spng_ctx* context) const { spng_ctx_free(context); }
    };
    struct TurboJpegDeleter {
        void operator()(void* handle) const { tjDestroy(handle); }
    };
    struct TurboJpegBufferDeleter {
        void operator()(unsigned char* buffer) const { tjFree(buffer); }
    };
    struct FreeDeleter {
        void operator()(void* buffer) const { std::free(buffer); }
    };
    using SpngPtr = std::unique_ptr<spng_ctx, SpngDeleter>;
    using TurboJpegPtr = std::unique_ptr<void, TurboJpegDeleter>;

    constexpr uint8_t PNG_SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

    // Ancillary chunks (text, colour profiles) are held in memory by the decoder; these caps keep a
    // hostile file from making it hold much.
    constexpr size_t PNG_CHUNK_LIMIT = 16u << 20;
    constexpr size_t PNG_CHUNK_CACHE_LIMIT = 64u << 20;
    // Deflate cannot expand data by more than about 1032 to 1; pixel data that needs more than that
    // cannot be in the file, so the picture is refused before its memory is taken.
    constexpr uint64_t DEFLATE_MAX_RATIO = 1100;

    Error pngError(int code) { return Error { std::string("PNG: ") + spng_strerror(code) }; }

    Error jpegError(tjhandle handle) { return Error { std::string("JPEG: ") + tjGetErrorStr2(handle) }; }

    int channelsOf(uint8_t colourType)
    {
        switch (colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return 1;
        }
    }

    // R, G, B, A bytes as they lie in memory, read as one word, into a 0xAARRGGBB word.
    uint32_t argbFromRgba(uint32_t word)
    {
        if constexpr (std::endian::native == std::endian::little)
            return (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | (word >> 16 & 0xFFu);
        uint8_t rgba[4];
        std::memcpy(rgba, &word, 4);
        return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    }

    /// Reads a row of RGBA words as ARGB ones, so that appending a row to a picture's pixels
    /// converts it in the same pass.
    struct ArgbFromRgba {
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const uint32_t*;
        using reference = uint32_t;

        const uint32_t* at = nullptr;
        uint32_t operator*() const { return argbFromRgba(*at); }
        ArgbFromRgba& operator++()
        {
            ++at;
            return *this;
        }
        ArgbFromRgba operator++(int)
        {
            auto before = *this;
            ++at;
            return before;
        }
        bool operator==(const ArgbFromRgba&) const = default;
    };

    // The decoder stops once it has the last row, before the checksum of the chunk that held it:
    // reading on to the file's end checks that, so a damaged byte anywhere is an error, not a
    // picture with wrong pixels.
    int finishPng(spng_ctx* png) { return spng_decode_chunks(png); }

    bool tooManyPixels(int64_t width, int64_t height) { return width * height > MAX_DECODED_PIXELS; }

    // The frame's start marker (0xC0-0xCF but 0xC4, 0xC8 and 0xCC), or 0 when none comes before the scan.
    int jpegFrameMarker(std::span<const uint8_t> bytes)
    {
        size_t at = 2;
        while (at + 4 <= bytes.size()) {
            if (bytes[at] != 0xFF) return 0;
            const uint8_t marker = bytes[at + 1];
            if (marker == 0xFF) { // fill byte
                ++at;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
                at += 2;
                continue;
            }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                return marker;
            if (marker == 0xDA) return 0;
            at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        }
        return 0;
    }

    // Huffman coding spends at least one bit on every 8 x 8 block of a full-resolution component, so
    // a file with far fewer bits than the picture has blocks cannot hold it (a quarter of that is
    // allowed, for components subsampled one way each). Arithmetic coding has no such floor; its
    // files are left to the decoder.
    bool tooShortForJpegPicture(std::span<const uint8_t> bytes, int64_t width, int64_t height)
    {
        const bool arithmetic = jpegFrameMarker(bytes) >= 0xC9;
        if (arithmetic) return false;
        const int64_t blocks = ((width + 7) / 8) * ((height + 7) / 8);
        return blocks > int64_t(bytes.size()) * 8 * 4;
    }

    // The decoder's own reduction for a picture whose long side should come down to `fitSide`:
    // the largest of its factors that brings the long side to `fitSide` or less, so that nothing is
    // left to reduce; the smallest factor when even that one leaves it longer. The reduced decode
    // costs a fraction of a whole one and of a reduce after it.
    /// The long side a reduced photo keeps at the least: a 2x phone screen's width, which the
    /// positioning screen fills.
    constexpr int QUICK_STEP_KEEPS_SIDE = 1136;

    tjscalingfactor reductionToward(int width, int height, int fitSide)
    {
        tjscalingfactor chosen { 1, 1 };
        const int longSide = std::max(width, height);
        if (fitSide <= 0 || longSide <= fitSide) return chosen;
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        bool fits = false;
        for (int i = 0; factors && i < count; ++i) {
            const auto& factor = factors[i];
            if (factor.num >= factor.denom) continue; // not a reduction
            const bool factorFits = TJSCALED(longSide, factor) <= fitSide;
            const bool larger = factor.num * chosen.denom > chosen.num * factor.denom;
            const bool smaller = factor.num * chosen.denom < chosen.num * factor.denom;
            if (factorFits && (!fits || larger)) {
                chosen = factor;
                fits = true;
            } else if (!factorFits && !fits && (smaller || chosen.num == chosen.denom)) {
                chosen = factor;
            }
        }
        // The decoder's halving steps (1/2, 1/4, 1/8) run several times faster than the steps
        // between them (5/8 about four times slower than 4/8): the next halving step below is
        // taken instead while it leaves the photo large enough to fill a 2x phone screen.
        if (fits && chosen.num * 8 % chosen.denom == 0) {
            const int eighths = chosen.num * 8 / chosen.denom;
            if (eighths != 4 && eighths != 2 && eighths != 1) {
                const int quick = eighths > 4 ? 4 : eighths > 2 ? 2 : 1;
                const tjscalingfactor faster { quick, 8 };
                if (TJSCALED(longSide, faster) >= std::min(fitSide, QUICK_STEP_KEEPS_SIDE)) return faster;
            }
        }
        return chosen;
    }

}

ImageFormat sniffImageFormat(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= sizeof(PNG_SIGNATURE)
        && std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes.begin()))
        return ImageFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

namespace {

    /// Sums of the rows of one band of output rows, each output pixel the alpha-weighted mean of a
    /// factor x factor square of the input (smaller at the right and bottom edges).
    class RowReducer {
    public:
        RowReducer(size_t width, size_t height, size_t factor)
            : sourceWidth(width)
            , shrink(factor)
            , outWidth((width + factor - 1) / factor)
            , outHeight((height + factor - 1) / factor)
            , sums(outWidth * 4)
        {
            outPixels.reserve(outWidth * outHeight);
        }

        /// One input row of R, G, B, A bytes.
        void add(const uint8_t* rgba)
        {
            for (size_t x = 0; x < sourceWidth; ++x) {
                const uint64_t a = rgba[x * 4 + 3];
                uint64_t* sum = &sums[(x / shrink) * 4];
                sum[0] += a;
                sum[1] += rgba[x * 4] * a;
                sum[2] += rgba[x * 4 + 1] * a;
                sum[3] += rgba[x * 4 + 2] * a;
            }
            if (++rows == shrink) flush();
        }

        Bitmap finish()
        {
            if (rows > 0) flush();
            return Bitmap::fromPixels(int(outWidth), int(outHeight), std::move(outPixels));
        }

    private:
        void flush()
        {
            for (size_t column = 0; column < outWidth; ++column) {
                const uint64_t* sum = &sums[column * 4];
                const uint64_t count = std::min(shrink, sourceWidth - column * shrink) * rows;
                uint32_t argb = 0;
                if (sum[0] > 0) {
                    auto channel = [&](int c) { return uint32_t((sum[c] + sum[0] / 2) / sum[0]); };
                    argb = uint32_t((sum[0] + count / 2) / count) << 24 | channel(1) << 16 | channel(2) << 8
                        | channel(3);
                }
                outPixels.push_back(argb);
            }
            std::fill(sums.begin(), sums.end(), 0);
            rows = 0;
        }

        size_t sourceWidth;
        size_t shrink;
        size_t outWidth;
        size_t outHeight;
        std::vector<uint64_t> sums;
        std::vector<uint32_t> outPixels;
        size_t rows = 0;
    };

    /// The whole picture reduced the same way, for PNGs that could not be reduced as they decoded.
    Bitmap reduceWhole(const Bitmap& picture, size_t factor)
    {
        RowReducer reducer(size_t(picture.width()), size_t(picture.height()), factor);
        std::vector<uint8_t> row(size_t(picture.width()) * 4);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const uint32_t argb = picture.getPixel32(x, y);
                row[size_t(x) * 4] = uint8_t(argb >> 16);
                row[size_t(x) * 4 + 1] = uint8_t(argb >> 8);
                row[size_t(x) * 4 + 2] = uint8_t(argb);
                row[size_t(x) * 4 + 3] = uint8_t(argb >> 24);
            }
            reducer.add(row.data());
        }
        return reducer.finish();
    }

}

Result<Bitmap> decodePng(std::span<const uint8_t> bytes, PngChecks checks, int fitSide)
{
    if (bytes.empty()) return Error { "PNG: no data" };
    SpngPtr context(spng_ctx_new(checks == PngChecks::ChunkChecksums ? SPNG_CTX_IGNORE_ADLER32 : 0));
    if (!context) return Error { "PNG: out of memory" };
    spng_ctx* png = context.get();
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_image_limits(png, uint32_t(MAX_DECODED_PIXELS), uint32_t(MAX_DECODED_PIXELS));
    spng_set_chunk_limits(png, PNG_CHUNK_LIMIT, PNG_CHUNK_CACHE_LIMIT);
    if (int error = spng_set_png_buffer(png, bytes.data(), bytes.size())) return pngError(error);

    spng_ihdr header {};
    if (int error = spng_get_ihdr(png, &header)) return pngError(error);
    if (tooManyPixels(header.width, header.height))
        return Error { "PNG: picture of " + std::to_string(header.width) + " x "
            + std::to_string(header.height) + " pixels is too large" };
    const uint64_t rowBytes
        = (uint64_t(header.width) * header.bit_depth * channelsOf(header.color_type) + 7) / 8 + 1;
    if (rowBytes * header.height / DEFLATE_MAX_RATIO > bytes.size())
        return Error { "PNG: the file is too short for its picture" };

    size_t size = 0;
    if (int error = spng_decoded_image_size(png, SPNG_FMT_RGBA8, &size)) return pngError(error);
    if (size != size_t(header.width) * header.height * 4) return Error { "PNG: unexpected decoded size" };

    const size_t longSide = std::max(header.width, header.height);
    const size_t factor
        = fitSide > 0 && longSide > size_t(fitSide) ? (longSide + fitSide - 1) / size_t(fitSide) : 1;

    if (header.interlace_method == SPNG_INTERLACE_NONE && factor > 1) {
        // Each row is summed into its band as it comes: only the reduced picture is ever held.
        if (int error
            = spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
            return pngError(error);
        RowReducer reducer(header.width, header.height, factor);
        std::vector<uint8_t> row(size_t(header.width) * 4);
        for (uint32_t y = 0; y < header.height; ++y) {
            const int error = spng_decode_row(png, row.data(), row.size());
            if (error && !(error == SPNG_EOI && y + 1 == header.height)) return pngError(error);
            reducer.add(row.data());
        }
        if (int error = finishPng(png)) return pngError(error);
        return reducer.finish();
    }
    if (header.interlace_method == SPNG_INTERLACE_NONE) {
        // A row at a time into a buffer that stays in the cache, each row appended to the pixels as
        // ARGB words: the picture's memory is written once, never cleared first nor read back.
        if (int error
            = spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
            return pngError(error);
        const size_t width = header.width;
        std::vector<uint32_t> row(width);
        std::vector<uint32_t> pixels;
        pixels.reserve(width * header.height);
        for (uint32_t y = 0; y < header.height; ++y) {
            const int error = spng_decode_row(png, row.data(), width * 4);
            // The last row comes with the end of the picture's data.
            if (error && !(error == SPNG_EOI && y + 1 == header.height)) return pngError(error);
            pixels.insert(pixels.end(), ArgbFromRgba { row.data() }, ArgbFromRgba { row.data() + width });
        }
        if (int error = finishPng(png)) return pngError(error);
        return Bitmap::fromPixels(int(width), int(header.height), std::move(pixels));
    }
    // Interlaced pictures arrive in passes over the whole picture: decoded into the bitmap's words
    // as R, G, B, A bytes, then turned into ARGB in place.
    Bitmap bitmap(int(header.width), int(header.height));
    auto& pixels = bitmap.pixels();
    if (int error = spng_decode_image(png, pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
        return pngError(error);
    if (int error = finishPng(png)) return pngError(error);
    for (auto& word : pixels)
        word = argbFromRgba(word);
    return factor > 1 ? reduceWhole(bitmap, factor) : bitmap;
}

Result<Bitmap> decodeJpeg(std::span<const uint8_t> bytes, int fitSide)
{
    if (bytes.empty()) return Error { "JPEG: no data" };
    TurboJpegPtr handle(tjInitDecompress());
    if (!handle) return jpegError(nullptr);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(
            handle.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colourspace)
        != 0)
        return jpegError(handle.get());
    if (width <= 0 || height <= 0) return Error { "JPEG: the picture has no size" };
    if (tooManyPixels(width, height))
        return Error { "JPEG: picture of " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels is too large" };
    if (tooShortForJpegPicture(bytes, width, height))
        return Error { "JPEG: the file is too short for a picture of " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels" };
    const tjscalingfactor reduction = reductionToward(width, height, fitSide);
    width = TJSCALED(width, reduction);
    height = TJSCALED(height, reduction);

    // Warnings (a truncated or damaged stream the library would patch with grey) are failures here:
    // a half-grey photo must not pass for the user's picture. Progressive scans are capped so a
    // crafted file cannot make the decoder loop for long.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    Bitmap bitmap(width, height);
    auto& pixels = bitmap.pixels();
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
        std::vector<uint8_t> cmyk(size_t(width) * height * 4);
        if (tjDecompress2(
                handle.get(), bytes.data(), bytes.size(), cmyk.data(), width, 0, height, TJPF_CMYK, flags)
            != 0)
            return jpegError(handle.get());
        // CMYK JPEGs are stored inverted (as the print tools write them): each channel is 255 - ink.
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t k = cmyk[i * 4 + 3];
            auto channel = [&](int c) { return (uint32_t(cmyk[i * 4 + c]) * k + 127) / 255; };
            pixels[i] = 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
        }
        return bitmap;
    }
    // In memory a 0xAARRGGBB word is B, G, R, A on little-endian machines and A, R, G, B otherwise.
    const int format = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;
    if (tjDecompress2(handle.get(), bytes.data(), bytes.size(),
            reinterpret_cast<unsigned char*>(pixels.data()), width, 0, height, format, flags)
        != 0)
        return jpegError(handle.get());
    return bitmap;
}

Result<Bitmap> decodeImage(std::span<const uint8_t> bytes, int fitSide)
{
    switch (sniffImageFormat(bytes)) {
    case ImageFormat::Png:
        return decodePng(bytes, PngChecks::Full, fitSide);
    case ImageFormat::Jpeg:
        return decodeJpeg(bytes, fitSide);
    default:
        return Error { bytes.empty() ? "image: no data" : "image: neither PNG nor JPEG" };
    }
}

Result<std::vector<uint8_t>> encodePng(const Bitmap& bitmap)
{
    if (bitmap.isEmpty()) return Error { "PNG: nothing to encode in an empty bitmap" };
    SpngPtr context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return Error { "PNG: out of memory" };
    spng_ctx* png = context.get();
    spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header {};
    header.width = uint32_t(bitmap.width());
    header.height = uint32_t(bitmap.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int error = spng_set_ihdr(png, &header)) return pngError(error);

    std::vector<uint8_t> rgba(bitmap.pixels().size() * 4);
    for (size_t i = 0; i < bitmap.pixels().size(); ++i) {
        const uint32_t word = bitmap.pixels()[i];
        rgba[i * 4] = uint8_t(word >> 16);
        rgba[i * 4 + 1] = uint8_t(word >> 8);
        rgba[i * 4 + 2] = uint8_t(word);
        rgba[i * 4 + 3] = uint8_t(word >> 24);
    }
    if (int error = spng_encode_image(png, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return pngError(error);
    size_t length = 0;
    int error = 0;
    std::unique_ptr<void, FreeDeleter> buffer(spng_get_png_buffer(png, &length, &error));
    if (!buffer) return pngError(error);
    auto* begin = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(begin, begin + length);
}

Result<std::vector<uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality)
{
    if (bitmap.isEmpty()) return Error { "JPEG: nothing to encode in an empty bitmap" };
    if (quality < 1 || quality > 100) {
        logWarning("JPEG: quality " + std::to_string(quality) + " is outside 1-100; using the nearest limit");
        quality = std::clamp(quality, 1, 100);
    }
    TurboJpegPtr handle(tjInitCompress());
    if (!handle) return jpegError(nullptr);
    const int format = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
    unsigned char* output = nullptr;
    unsigned long length = 0;
    const int status
        = tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(bitmap.pixels().data()),
            bitmap.width(), 0, bitmap.height(), format, &output, &length, TJSAMP_420, quality, 0);
    std::unique_ptr<unsigned char, TurboJpegBufferDeleter> owned(output);
    if (status != 0) return jpegError(handle.get());
    return std::vector<uint8_t>(output, output + length);
}

int exifOrientation(std::span<const uint8_t> bytes)
{
    if (sniffImageFormat(bytes) != ImageFormat::Jpeg) return 1;
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) break; // the pictures begin: no EXIF after them
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) break;
        const size_t start = at + 4;
        const size_t end = at + 2 + length;
        if (marker == 0xE1 && end - start >= 14 && std::memcmp(bytes.data() + start, "Exif\0\0", 6) == 0) {
            const auto tiff = bytes.subspan(start + 6, end - start - 6);
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
            auto read = [&](size_t offset, int size) -> std::optional<uint32_t> {
                if (offset + size_t(size) > tiff.size()) return std::nullopt;
                uint32_t value = 0;
                for (int i = 0; i < size; ++i)
                    value |= uint32_t(tiff[offset + size_t(little ? i : size - 1 - i)]) << (8 * i);
                return value;
            };
            const auto ifd = read(4, 4);
            const auto count = ifd ? read(*ifd, 2) : std::nullopt;
            if (!count) return 1;
            for (uint32_t entry = 0; entry < *count && entry < 512; ++entry) {
                const size_t place = *ifd + 2 + entry * 12;
                const auto tag = read(place, 2);
                if (!tag) return 1;
                if (*tag != 0x0112) continue;
                const auto value = read(place + 8, 2);
                return value && *value >= 1 && *value <= 8 ? int(*value) : 1;
            }
            return 1;
        }
        at = end;
    }
    return 1;
}

Bitmap upright(const Bitmap& picture, int orientation)
{
    if (orientation <= 1 || orientation > 8 || picture.isEmpty()) return picture;
    // Orientations 5 to 8 lie on their side: the upright picture swaps width and height.
    const bool sideways = orientation >= 5;
    const int w = picture.width(), h = picture.height();
    Bitmap turned(sideways ? h : w, sideways ? w : h);
    for (int y = 0; y < turned.height(); ++y) {
        for (int x = 0; x < turned.width(); ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            turned.setPixel32(x, y, picture.getPixel32(sx, sy));
        }
    }
    return turned;
}

}
