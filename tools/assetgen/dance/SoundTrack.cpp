/*
 * Encodes mono 16-bit samples as one AAC stream in an MP4 file, using FFmpeg. writeAacSoundTrack
 * sets up the encoder, the stream and the file, then cuts the samples into frames and hands each
 * to encodeSound, which moves finished packets into the file. A last call without a frame empties
 * the encoder before the trailer is written. The file grows under a partial name and takes its
 * real one only once closed.
 */
#include "SoundTrack.h"

#include "Files.h"

#include <algorithm>
#include <platform/desktop/FfmpegHandles.h>

namespace assetgen::dance {

namespace {

    using platform::ffmpeg::describe;

    std::string soundError(const std::string& what, int code) { return what + ": " + describe(code); }

    /// Sends `frame` (null: the end) and writes every packet the encoder has ready.
    bool encodeSound(AVCodecContext* encoder, AVFormatContext* output, AVStream* stream, const AVFrame* frame,
        AVPacket* packet, std::string& error)
    {
        // Each call drains the encoder until it asks for more, so it has room for the next frame
        // sent here.
        if (int code = avcodec_send_frame(encoder, frame); code < 0) {
            error = soundError("the AAC encoder refused sound", code);
            return false;
        }
        while (true) {
            const int code = avcodec_receive_packet(encoder, packet);
            // EAGAIN means the encoder needs another frame first, EOF that it is empty after the
            // null frame; both end the call well.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) {
                error = soundError("the AAC encoder failed", code);
                return false;
            }
            // Writing the header may change the stream's time base, so packet times are converted
            // from the encoder's units.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The writer takes over the packet's data and leaves it blank for the next round.
            if (int written = av_interleaved_write_frame(output, packet); written < 0) {
                error = soundError("cannot write a sound packet", written);
                return false;
            }
        }
    }

}

bool writeAacSoundTrack(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate,
    int bitRate, std::string& error)
{
    const std::filesystem::path partial = partialName(path);
    AVFormatContext* made = nullptr;
    if (int code = avformat_alloc_output_context2(&made, nullptr, "mp4", partial.c_str()); code < 0) {
        error = soundError("no MP4 writer", code);
        return false;
    }
    platform::ffmpeg::Output output(made);

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) {
        error = "no AAC encoder in this FFmpeg";
        return false;
    }
    platform::ffmpeg::Codec encoder(avcodec_alloc_context3(aac));
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!encoder || !stream) {
        error = "out of memory opening the sound track";
        return false;
    }
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = rate;
    av_channel_layout_default(&encoder->ch_layout, 1);
    encoder->bit_rate = bitRate;
    encoder->time_base = AVRational { 1, rate };
    // One thread, so that the file's bytes do not depend on the machine.
    encoder->thread_count = 1;
    // MP4 keeps the codec's setup data in its header, and the encoder must know this before it
    // opens.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int code = avcodec_open2(encoder.get(), aac, nullptr); code < 0) {
        error = soundError("cannot open the AAC encoder", code);
        return false;
    }
    // Copied after opening, because the encoder produces its setup data then.
    if (int code = avcodec_parameters_from_context(stream->codecpar, encoder.get()); code < 0) {
        error = soundError("cannot describe the sound track", code);
        return false;
    }
    stream->time_base = encoder->time_base;
    if (int code = avio_open(&output->pb, partial.c_str(), AVIO_FLAG_WRITE); code < 0) {
        error = soundError("cannot open " + partial.string(), code);
        return false;
    }
    if (int code = avformat_write_header(output.get(), nullptr); code < 0) {
        error = soundError("cannot start " + partial.string(), code);
        return false;
    }

    platform::ffmpeg::Frame frame(av_frame_alloc());
    platform::ffmpeg::Packet packet(av_packet_alloc());
    if (!frame || !packet) {
        error = "out of memory for the sound track";
        return false;
    }
    // A frame size of 0 means the encoder takes any count, so 1024 is used.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = rate;
    frame->nb_samples = frameSize;
    // The buffer is sized from the format, count and layout, so all three are set first.
    if (int code = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        code < 0 || (code = av_frame_get_buffer(frame.get(), 0)) < 0) {
        error = soundError("no sound frame", code);
        return false;
    }
    for (size_t at = 0; at < samples.size(); at += size_t(frameSize)) {
        // The encoder may still hold the previous frame's buffer, which must not be overwritten.
        if (int code = av_frame_make_writable(frame.get()); code < 0) {
            error = soundError("no sound frame", code);
            return false;
        }
        // Only the last frame may be short: 2500 samples at a frame size of 1024 give 1024, 1024
        // and 452, with times 0, 1024 and 2048.
        const size_t count = std::min(samples.size() - at, size_t(frameSize));
        frame->nb_samples = int(count);
        auto* out = reinterpret_cast<float*>(frame->data[0]);
        for (size_t i = 0; i < count; ++i)
            out[i] = float(samples[at + i]) / 32768.0F;
        frame->pts = int64_t(at);
        if (!encodeSound(encoder.get(), output.get(), stream, frame.get(), packet.get(), error)) return false;
    }
    if (!encodeSound(encoder.get(), output.get(), stream, nullptr, packet.get(), error)) return false;
    if (int code = av_write_trailer(output.get()); code < 0) {
        error = soundError("cannot complete " + partial.string(), code);
        return false;
    }
    // Closing flushes buffered bytes, so a late write error shows up before the file gets its real
    // name.
    if (int code = avio_closep(&output->pb); code < 0) {
        error = soundError("cannot close " + partial.string(), code);
        return false;
    }
    if (!putInPlace(partial, path)) {
        error = "cannot put the sound track in place: " + path.string();
        return false;
    }
    return true;
}

}
