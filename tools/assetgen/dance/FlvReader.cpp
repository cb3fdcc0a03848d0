/*
 * Decodes a video whose pictures carry colour in the upper half and a grey matte in the lower
 * half, and hands them out as ARGB pictures of half the height. open() sets up the demuxer and
 * decoder; next() then pulls pictures, feeding packets from the file when the decoder runs dry,
 * and convert() joins the two halves. The draining flag records that the file has run out and the
 * decoder is giving up its last pictures; seek() clears it, so reading can go on after the end.
 */
#include "FlvReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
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

// The libav functions take the address of a pointer in order to null it. Here that is the
// parameter's own copy, which is enough since the unique_ptr gives up its pointer anyway.
void FlvReader::Closer::operator()(AVFormatContext* format) const { avformat_close_input(&format); }
void FlvReader::Closer::operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
void FlvReader::Closer::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void FlvReader::Closer::operator()(AVPacket* packet) const { av_packet_free(&packet); }

FlvReader::~FlvReader() = default;

std::unique_ptr<FlvReader> FlvReader::open(const std::filesystem::path& path, std::string& error)
{
    // The constructor is private, so make_unique cannot be used. An early return below destroys
    // the reader, which frees whatever it holds by then.
    std::unique_ptr<FlvReader> reader(new FlvReader);
    AVFormatContext* format = nullptr;
    // On failure libav frees the context itself, so the reader takes ownership only after success.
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
    // A negative index means no stream was found; the decoder is filled in by the same call.
    reader->m_stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (reader->m_stream < 0 || !decoder) {
        error = path.string() + " has no video stream that can be decoded";
        return nullptr;
    }
    reader->m_codec.reset(avcodec_alloc_context3(decoder));
    // The stream's parameters include the H.264 setup data kept outside the packets, so they must
    // be in the context before the decoder is opened.
    avcodec_parameters_to_context(reader->m_codec.get(), format->streams[reader->m_stream]->codecpar);
    reader->m_codec->thread_count = 2;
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
    // An absent key and an empty value look the same to the caller.
    return entry ? entry->value : "";
}

bool FlvReader::next(StackedFrame& frame, std::string& error)
{
    // Cleared first, so that false with an empty error can mean the end of the file.
    error.clear();
    for (;;) {
        // Asking for a picture before sending data empties the decoder first, so the send further
        // down is not turned away for a full output queue.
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
        // The decoder wants more input, but the file has none left.
        if (m_draining) return false;
        const int read = av_read_frame(m_format.get(), m_packet.get());
        if (read == AVERROR_EOF) {
            m_draining = true;
            // A null packet tells the decoder that no more data comes, so it releases the pictures
            // it still holds; the loop then collects them until AVERROR_EOF.
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (read < 0) {
            error = "reading failed: " + describe(read);
            return false;
        }
        if (m_packet->stream_index == m_stream) {
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            // Sending does not take over the caller's reference, so it is dropped here, before the
            // result is looked at.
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
    // The time is cut to whole milliseconds, then expressed in the stream's own time base, which
    // av_seek_frame expects when given a stream index.
    const int64_t target = av_rescale_q(int64_t(seconds * 1000), { 1, 1000 }, stream->time_base);
    if (int code = av_seek_frame(m_format.get(), m_stream, target, AVSEEK_FLAG_BACKWARD); code < 0) {
        error = "seeking failed: " + describe(code);
        return false;
    }
    // Drops pictures and references from the old position, and also lets a drained decoder accept
    // packets again.
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    return true;
}

bool FlvReader::convert(const AVFrame* decoded, StackedFrame& frame, std::string& error)
{
    const int width = decoded->width;
    const int height = decoded->height;
    if (decoded->format != AV_PIX_FMT_YUV420P) {
        error = "the pictures are not 4:2:0";
        return false;
    }
    if (height % 2) {
        error = "the picture has an odd height, so it holds no matte below its colour";
        return false;
    }
    frame.width = width;
    frame.height = height / 2;
    const AVStream* stream = m_format->streams[m_stream];
    frame.millis = av_rescale_q(decoded->best_effort_timestamp, stream->time_base, { 1, 1000 });
    frame.keyframe = decoded->key_frame != 0;
    frame.argb.resize(size_t(width) * size_t(frame.height));

    // Video levels (BT.601, limited range) to full-range RGB; the matte's level is its alpha.
    auto clamp = [](int value) { return uint32_t(value < 0 ? 0 : value > 255 ? 255 : value); };
    // A decoded row may be padded beyond the picture's width, so rows are stepped by these
    // strides, not by the width.
    const int lumaStride = decoded->linesize[0];
    const int blueStride = decoded->linesize[1];
    const int redStride = decoded->linesize[2];
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* luma = decoded->data[0] + size_t(y) * size_t(lumaStride);
        // The matte row for y lies frame.height rows further down the luma plane; the matte's
        // chroma is not read.
        const uint8_t* matte = decoded->data[0] + size_t(y + frame.height) * size_t(lumaStride);
        const uint8_t* blue = decoded->data[1] + size_t(y / 2) * size_t(blueStride);
        const uint8_t* red = decoded->data[2] + size_t(y / 2) * size_t(redStride);
        uint32_t* out = frame.argb.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // Fixed point with 8 fraction bits: 298 / 256 stretches 16..235 to 0..255, and 128
            // rounds. Level 16 gives 128 >> 8 = 0, level 235 gives 65390 >> 8 = 255.
            const int c = 298 * (luma[x] - 16) + 128;
            const int d = blue[x / 2] - 128;
            const int e = red[x / 2] - 128;
            const uint32_t alpha = clamp((298 * (matte[x] - 16) + 128) >> 8);
            // Levels outside the video range would give values below 0 or above 255; without the
            // clamp they would spill into the neighbouring channels of the packed pixel.
            out[x] = alpha << 24 | clamp((c + 409 * e) >> 8) << 16 | clamp((c - 100 * d - 208 * e) >> 8) << 8
                | clamp((c + 516 * d) >> 8);
        }
    }
    return true;
}

}
