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
Result<Bitmap> decodePng(std::span<const uint8_t> bytes, PngChecks checks = PngChecks::Full);
/// With `fitSide` above 0, a JPEG whose long side is longer than that is decoded already reduced by
/// the decoder's own scaling (steps of eighths), by the largest step that brings its long side to
/// `fitSide` or less: a caller that limits photos to `fitSide` then never holds the full-size
/// picture and has nothing left to reduce.
Result<Bitmap> decodeJpeg(std::span<const uint8_t> bytes, int fitSide = 0);
/// Picks the decoder by the file's signature; `fitSide` as for `decodeJpeg`.
Result<Bitmap> decodeImage(std::span<const uint8_t> bytes, int fitSide = 0);

/// Truecolour with alpha, 8 bits per channel.
Result<std::vector<uint8_t>> encodePng(const Bitmap& bitmap);
/// Quality 1-100; alpha is dropped.
Result<std::vector<uint8_t>> encodeJpeg(const Bitmap& bitmap, int quality);

}
