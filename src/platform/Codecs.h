#pragma once

#include "Bitmap.h"
#include "Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

/// Pictures above this many pixels are refused before any pixel memory is allocated.
constexpr int64_t MAX_DECODED_PIXELS = 50'000'000;

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat sniffImageFormat(std::span<const uint8_t> bytes);

/// Decoders of outside bytes: truncated, corrupt or oversized input yields an error, never a crash.
/// A file far too short for the picture it claims is refused before its pixels are allocated.
/// How much of its own checking a PNG gets. The app's packaged pictures skip the stream's checksum
/// over the unpacked pixels: the chunk checksums, still checked, already catch any damaged byte of
/// the file, and a file made to pass those with a wrong stream checksum decodes to a picture, not a
/// crash. Outside files get every check.
enum class PngChecks { Full, ChunkChecksums };
/// With `fitSide` above 0, a PNG whose long side is longer than that is reduced as its rows are
/// decoded, by the smallest whole factor that brings its long side to `fitSide` or less (each
/// pixel the alpha-weighted mean of a square of the picture's): peak memory stays near the
/// reduced picture's. Interlaced PNGs, whose rows come in passes, are decoded whole first.
Result<Bitmap> decodePng(std::span<const uint8_t> bytes, PngChecks checks = PngChecks::Full, int fitSide = 0);
/// With `fitSide` above 0, a JPEG whose long side is longer than that is decoded already reduced by
/// the decoder's own scaling (steps of eighths), by the largest step that brings its long side to
/// `fitSide` or less: a caller that limits photos to `fitSide` then never holds the full-size
/// picture and has nothing left to reduce. A faster halving step (1/2, 1/4, 1/8) is taken instead
/// of a slower step above it while the long side stays at least 1136 (a 2x phone screen's width).
Result<Bitmap> decodeJpeg(std::span<const uint8_t> bytes, int fitSide = 0);
/// Picks the decoder by the file's signature; `fitSide` as for `decodeJpeg` and `decodePng`. This is
/// the one decode for every picture from outside: nothing larger than the fit is ever held whole
/// (but an interlaced PNG).
Result<Bitmap> decodeImage(std::span<const uint8_t> bytes, int fitSide = 0);

/// The EXIF orientation (1-8) a JPEG carries in its APP1 segment; 1 when it has none or it cannot
/// be read.
int exifOrientation(std::span<const uint8_t> bytes);
/// The picture turned and mirrored as an EXIF orientation says, so that it stands upright.
Bitmap upright(const Bitmap& picture, int orientation);

/// Truecolour with alpha, 8 bits per channel.
Result<std::vector<uint8_t>> encodePng(const Bitmap& bitmap);
/// Quality 1-100; alpha is dropped.
Result<std::vector<uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality);

}
