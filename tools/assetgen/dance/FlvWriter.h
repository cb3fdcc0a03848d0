#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace assetgen::dance {

/// A picture in 4:2:0 video levels (BT.601, limited range), ready for the encoder.
struct Yuv420 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> blue; // Cb, quarter size
    std::vector<uint8_t> red; // Cr, quarter size
};

/// Converts cairo RGB24 / ARGB32 pixels (alpha ignored) to `out`; width and height must be even.
void convertToYuv420(const uint8_t* pixels, int stride, int width, int height, Yuv420& out);

/// H.264 in FLV: a keyframe every `keyframeInterval` pictures, no B-frames, a keyframe index in the
/// file's metadata, picture n stamped at the first millisecond of its twelfth of a second; with a
/// sound track, 16-bit PCM interleaved with the pictures, each picture's share of it beside it.
class FlvWriter {
public:
    struct Settings {
        int width = 0;
        int height = 0;
        int framesPerSecond = 12;
        int keyframeInterval = 12;
        /// Extra onMetaData entries, written as strings.
        std::vector<std::pair<std::string, std::string>> metadata;
        /// Mono samples at `audioRate` (5512, 11025, 22050 or 44100); none for a silent video.
        std::vector<int16_t> audio;
        int audioRate = 0;
    };

    /// Opens the file and the encoder; on failure returns null with the reason in `error`.
    static std::unique_ptr<FlvWriter> open(
        const std::filesystem::path& path, const Settings& settings, std::string& error);
    ~FlvWriter();
    FlvWriter(const FlvWriter&) = delete;
    FlvWriter& operator=(const FlvWriter&) = delete;

    /// Encodes the next picture (numbered from 0 in call order).
    [[nodiscard]] bool write(const Yuv420& picture, std::string& error);
    /// Drains the encoder and completes the file (keyframe index included).
    [[nodiscard]] bool finish(std::string& error);

private:
    FlvWriter() = default;
    bool drain(std::string& error);
    bool writeAudio(int64_t untilSample, std::string& error);

    struct FormatCloser {
        void operator()(AVFormatContext* format) const;
    };
    struct CodecCloser {
        void operator()(AVCodecContext* codec) const;
    };
    struct FrameCloser {
        void operator()(AVFrame* frame) const;
    };
    struct PacketCloser {
        void operator()(AVPacket* packet) const;
    };

    std::unique_ptr<AVFormatContext, FormatCloser> formatContext;
    std::unique_ptr<AVCodecContext, CodecCloser> codecContext;
    std::unique_ptr<AVFrame, FrameCloser> videoFrame;
    std::unique_ptr<AVPacket, PacketCloser> videoPacket;
    std::unique_ptr<AVPacket, PacketCloser> audioPacket;
    int audioStream = -1;
    std::filesystem::path outputPath;
    std::filesystem::path partial;
    bool placed = false;
    int64_t nextSample = 0;
    Settings writerSettings;
    int64_t nextPicture = 0;
    bool finished = false;
};

}
