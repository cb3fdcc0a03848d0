#include "FlvReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

namespace assetgen::dance {

namespace {

    std::string describe(int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return text;
    }

}

void FlvReader::Closer::operator()(AVFormatContext* format) const { avformat_close_input(&format); }
void FlvReader::Closer::operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
void FlvReader::Closer::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void FlvReader::Closer::operator()(AVPacket* packet) const { av_packet_free(&packet); }
void FlvReader::Closer::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

FlvReader::~FlvReader() = default;

std::unique_ptr<FlvReader> FlvReader::open(const std::filesystem::path& path, std::string& error)
{
    std::unique_ptr<FlvReader> reader(new FlvReader);
    AVFormatContext* format = nullptr;
    if (int code = avformat_open_input(&format, path.c_str(), nullptr, nullptr); code < 0) {
        error = "cannot open " + path.string() + ": " + describe(code);
        return nullptr;
    }
    reader->m_format.reset(format);
    if (int code = avformat_find_stream_info(format, nullptr); code < 0) {
        error = "cannot read the streams of " + path.string() + ": " + describe(code);
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    reader->m_stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (reader->m_stream < 0 || !decoder) {
        error = path.string() + " has no video stream that can be decoded";
        return nullptr;
    }
    reader->m_codec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(reader->m_codec.get(), format->streams[reader->m_stream]->codecpar);
    reader->m_codec->thread_count = 1;
    if (int code = avcodec_open2(reader->m_codec.get(), decoder, nullptr); code < 0) {
        error = "cannot open the decoder: " + describe(code);
        return nullptr;
    }
    reader->m_frame.reset(av_frame_alloc());
    reader->m_packet.reset(av_packet_alloc());
    return reader;
}

int FlvReader::codedWidth() const { return m_codec->width; }
int FlvReader::codedHeight() const { return m_codec->height; }

std::string FlvReader::metadata(const std::string& key) const
{
    const AVDictionaryEntry* entry
        = av_dict_get(m_format->metadata, key.c_str(), nullptr, AV_DICT_MATCH_CASE);
    return entry ? entry->value : "";
}

bool FlvReader::next(StackedFrame& frame, std::string& error)
{
    error.clear();
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            const bool ok = convert(m_frame.get(), frame, error);
            av_frame_unref(m_frame.get());
            return ok;
        }
        if (received == AVERROR_EOF) return false;
        if (received != AVERROR(EAGAIN)) {
            error = "decoding failed: " + describe(received);
            return false;
        }
        if (m_draining) return false;
        const int read = av_read_frame(m_format.get(), m_packet.get());
        if (read == AVERROR_EOF) {
            m_draining = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (read < 0) {
            error = "reading failed: " + describe(read);
            return false;
        }
        if (m_packet->stream_index == m_stream) {
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            if (sent < 0) {
                error = "the decoder refused a packet: " + describe(sent);
                return false;
            }
        } else {
            av_packet_unref(m_packet.get());
        }
    }
}

bool FlvReader::seek(double seconds, std::string& error)
{
    const AVStream* stream = m_format->streams[m_stream];
    const int64_t target = av_rescale_q(int64_t(seconds * 1000), { 1, 1000 }, stream->time_base);
    if (int code = av_seek_frame(m_format.get(), m_stream, target, AVSEEK_FLAG_BACKWARD); code < 0) {
        error = "seeking failed: " + describe(code);
        return false;
    }
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    return true;
}

bool FlvReader::convert(const AVFrame* decoded, StackedFrame& frame, std::string& error)
{
    const int width = decoded->width;
    const int height = decoded->height;
    if (height % 2) {
        error = "the picture has an odd height, so it holds no matte below its colour";
        return false;
    }
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), width, height, AVPixelFormat(decoded->format),
        width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
        nullptr, nullptr));
    if (!m_scaler) {
        error = "cannot convert the decoded picture";
        return false;
    }
    m_rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* planes[4] = { m_rgba.data(), nullptr, nullptr, nullptr };
    int strides[4] = { width * 4, 0, 0, 0 };
    sws_scale(m_scaler.get(), decoded->data, decoded->linesize, 0, height, planes, strides);

    frame.width = width;
    frame.height = height / 2;
    const AVStream* stream = m_format->streams[m_stream];
    frame.millis = av_rescale_q(decoded->best_effort_timestamp, stream->time_base, { 1, 1000 });
    frame.keyframe = decoded->key_frame != 0;
    frame.argb.resize(size_t(width) * size_t(frame.height));
    const auto* pixels = reinterpret_cast<const uint32_t*>(m_rgba.data());
    const size_t matteOffset = size_t(width) * size_t(frame.height);
    for (size_t i = 0; i < frame.argb.size(); ++i) {
        const uint32_t colour = pixels[i] & 0x00FFFFFF;
        // The matte is grey; its green channel carries the most precise level.
        const uint32_t alpha = (pixels[matteOffset + i] >> 8) & 0xFF;
        frame.argb[i] = (alpha << 24) | colour;
    }
    return true;
}

}
