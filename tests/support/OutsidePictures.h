#pragma once

// Pictures from outside made to cost memory, and the peak resident memory of a piece of work
// measured in a child process, for the tests and the benchmarks of the bounded picture decode.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace support {

/// A 25,600-byte JPEG that claims 7071 x 7071 pixels: a real small JPEG whose frame header is
/// rewritten and which is padded with comment segments, so that it passes the size check.
inline std::vector<uint8_t> bloatedJpeg(int side = 7071, size_t bytes = 25'600)
{
    auto small = platform::encodeJpeg(platform::Bitmap(16, 16, 0xFF3366AA), 90);
    if (!small) return {};
    std::vector<uint8_t> jpeg = *small;
    for (size_t at = 2; at + 9 < jpeg.size();) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = uint8_t(side >> 8), jpeg[at + 6] = uint8_t(side);
            jpeg[at + 7] = uint8_t(side >> 8), jpeg[at + 8] = uint8_t(side);
            break;
        }
        at += 2 + length;
    }
    // Comment segments right after the start marker, up to the wanted size.
    std::vector<uint8_t> padding;
    while (jpeg.size() + padding.size() + 4 <= bytes) {
        const size_t length = std::min<size_t>(65'533, bytes - jpeg.size() - padding.size() - 2);
        padding.insert(padding.end(), { 0xFF, 0xFE, uint8_t(length >> 8), uint8_t(length) });
        padding.insert(padding.end(), length - 2, uint8_t('x'));
    }
    jpeg.insert(jpeg.begin() + 2, padding.begin(), padding.end());
    return jpeg;
}

/// A valid PNG of one colour, side x side RGB, written row by row so that making it costs no
/// picture's worth of memory (7071 pixels a side come to about 212 KB).
inline std::vector<uint8_t> flatPng(int side = 7071, uint32_t rgb = 0x3366AA)
{
    std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t length = uint32_t(data.size());
        for (int shift : { 24, 16, 8, 0 })
            out.push_back(uint8_t(length >> shift));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uint32_t crc = uint32_t(::crc32(0, typed.data(), uInt(typed.size())));
        for (int shift : { 24, 16, 8, 0 })
            out.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t value : { uint32_t(side), uint32_t(side) })
        for (int shift : { 24, 16, 8, 0 })
            header.push_back(uint8_t(value >> shift));
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB, not interlaced
    chunk("IHDR", header);

    std::vector<uint8_t> row(1 + size_t(side) * 3);
    for (int x = 0; x < side; ++x) {
        row[1 + size_t(x) * 3] = uint8_t(rgb >> 16);
        row[2 + size_t(x) * 3] = uint8_t(rgb >> 8);
        row[3 + size_t(x) * 3] = uint8_t(rgb);
    }
    z_stream stream {};
    deflateInit(&stream, 9);
    std::vector<uint8_t> packed;
    std::vector<uint8_t> buffer(1 << 16);
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.insert(packed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

/// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
inline long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

/// How far the resident memory of a child process rose above where it stood while it ran `work`,
/// in megabytes; none when the child could not measure (or died).
inline std::optional<double> peakRiseInChild(const std::function<void()>& work)
{
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe[0]);
        // Writing 5 resets the peak to what is resident now.
        if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
        }
        const long before = statusKilobytes("VmRSS");
        work();
        const long rise = statusKilobytes("VmHWM") - before;
        (void)!::write(pipe[1], &rise, sizeof rise);
        ::_exit(before < 0 ? 1 : 0);
    }
    ::close(pipe[1]);
    long rise = -1;
    const bool read = ::read(pipe[0], &rise, sizeof rise) == sizeof rise;
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || rise < 0) return std::nullopt;
    return double(rise) / 1024;
}

}
