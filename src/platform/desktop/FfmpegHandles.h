#pragma once

// Owning handles for FFmpeg's objects, shared by the desktop backends that decode or encode video
// (the dance stream, the recorder, the camera) and the asset generator's sound track. Only their
// .cpp files include this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace platform::ffmpeg {

/// Sends the libraries' own warnings and errors to the app's log, once per process, and keeps
/// their banners and statistics off the terminal. Every backend calls it before it uses them.
void routeLogThroughApp();

/// FFmpeg's text for an error code.
inline std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
/// An output owns its file too, once `avio_open` gave it one.
struct OutputCloser {
    void operator()(AVFormatContext* format) const
    {
        if (format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerCloser {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct ResamplerCloser {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct DictionaryCloser {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Scaler = std::unique_ptr<SwsContext, ScalerCloser>;
using Resampler = std::unique_ptr<SwrContext, ResamplerCloser>;
using Dictionary = std::unique_ptr<AVDictionary, DictionaryCloser>;

}
