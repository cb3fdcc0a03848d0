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

/// One decoded picture of an alpha-stacked video: the colour half with its alpha taken from the
/// matte half below it.
struct StackedFrame {
    int width = 0;
    int height = 0; // rows of the colour half: picture and strip
    int64_t millis = 0; // presentation time
    bool keyframe = false;
    std::vector<uint32_t> argb; // straight 0xAARRGGBB, row after row

    uint32_t at(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
};

/// Reads back the dance videos, for checking them and for the contact sheets.
class FlvReader {
public:
    static std::unique_ptr<FlvReader> open(const std::filesystem::path& path, std::string& error);
    ~FlvReader();
    FlvReader(const FlvReader&) = delete;
    FlvReader& operator=(const FlvReader&) = delete;

    /// The next picture in order; false at the end of the file (error empty) or on a fault.
    bool next(StackedFrame& frame, std::string& error);
    /// Moves to the keyframe at or before `seconds`; the next picture comes from there.
    bool seek(double seconds, std::string& error);
    /// A value of the file's metadata, empty when absent.
    std::string metadata(const std::string& key) const;
    /// The coded picture size (both halves).
    int codedWidth() const;
    int codedHeight() const;

private:
    FlvReader() = default;
    bool convert(const AVFrame* decoded, StackedFrame& frame, std::string& error);

    struct Closer {
        void operator()(AVFormatContext* format) const;
        void operator()(AVCodecContext* codec) const;
        void operator()(AVFrame* frame) const;
        void operator()(AVPacket* packet) const;
    };
    std::unique_ptr<AVFormatContext, Closer> m_format;
    std::unique_ptr<AVCodecContext, Closer> m_codec;
    std::unique_ptr<AVFrame, Closer> m_frame;
    std::unique_ptr<AVPacket, Closer> m_packet;
    int m_stream = -1;
    bool m_draining = false;
};

}
