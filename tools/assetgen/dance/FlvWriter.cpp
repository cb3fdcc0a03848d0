/*
 * Turns cairo pixels into 4:2:0 planes and encodes them with libx264 into an FLV file, with
 * optional PCM sound placed between the pictures. A caller gets a writer from open, passes each
 * picture through convertToYuv420 to write in playing order, and ends with finish. Behind write,
 * drain moves encoded packets into the file and writeAudio follows with the matching sound; the
 * counters nextPicture and nextSample keep the two in step. Output goes to a partial file that
 * takes the real name only when finish succeeds, and the destructor deletes it otherwise.
 */
#include "FlvWriter.h"

#include "Files.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <platform/desktop/FfmpegHandles.h>

namespace assetgen::dance {

namespace {

    using platform::ffmpeg::describe;

    // Encoder threads are fixed so that the file's bytes do not depend on the machine.
    constexpr int ENCODER_THREADS = 4;

}

// Works on 2x2 blocks, giving four luma values and one value of each chroma plane, which is why
// both sizes must be even. The stride is in bytes and may exceed width * 4. The planes are resized
// in place, so passing the same `out` for pictures of equal size reuses its memory.
void convertToYuv420(const uint8_t* pixels, int stride, int width, int height, Yuv420& out)
{
    out.width = width;
    out.height = height;
    out.luma.resize(size_t(width) * size_t(height));
    out.blue.resize(size_t(width / 2) * size_t(height / 2));
    out.red.resize(out.blue.size());
    // Integer BT.601 weights in 1/256 steps; the 128 rounds. Black gives 16, and white gives (220
    // * 255 + 128 >> 8) + 16 = 235.
    auto luma = [](uint32_t pixel) {
        return uint8_t(
            ((66 * int((pixel >> 16) & 0xFF) + 129 * int((pixel >> 8) & 0xFF) + 25 * int(pixel & 0xFF) + 128)
                >> 8)
            + 16);
    };
    for (int y = 0; y < height; y += 2) {
        const auto* top = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
        const auto* bottom = reinterpret_cast<const uint32_t*>(pixels + size_t(y + 1) * size_t(stride));
        uint8_t* lumaTop = out.luma.data() + size_t(y) * size_t(width);
        uint8_t* lumaBottom = lumaTop + width;
        uint8_t* blueRow = out.blue.data() + size_t(y / 2) * size_t(width / 2);
        uint8_t* redRow = out.red.data() + size_t(y / 2) * size_t(width / 2);
        for (int x = 0; x < width; x += 2) {
            const uint32_t a = top[x];
            const uint32_t b = top[x + 1];
            const uint32_t c = bottom[x];
            const uint32_t d = bottom[x + 1];
            lumaTop[x] = luma(a);
            lumaTop[x + 1] = luma(b);
            lumaBottom[x] = luma(c);
            lumaBottom[x + 1] = luma(d);
            // Chroma of the block's mean colour.
            const int red = (int((a >> 16) & 0xFF) + int((b >> 16) & 0xFF) + int((c >> 16) & 0xFF)
                                + int((d >> 16) & 0xFF) + 2)
                >> 2;
            const int green = (int((a >> 8) & 0xFF) + int((b >> 8) & 0xFF) + int((c >> 8) & 0xFF)
                                  + int((d >> 8) & 0xFF) + 2)
                >> 2;
            const int blue = (int(a & 0xFF) + int(b & 0xFF) + int(c & 0xFF) + int(d & 0xFF) + 2) >> 2;
            // The weights of each chroma row sum to zero, so any grey lands on exactly 128. Pure
            // blue gives (112 * 255 + 128 >> 8) + 128 = 240, the upper limit.
            blueRow[x / 2] = uint8_t(((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128);
            redRow[x / 2] = uint8_t(((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128);
        }
    }
}

// avformat_free_context does not close the output, so that comes first. After finish has closed
// it, pb is null and is skipped.
void FlvWriter::FormatCloser::operator()(AVFormatContext* format) const
{
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
}
void FlvWriter::CodecCloser::operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
void FlvWriter::FrameCloser::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void FlvWriter::PacketCloser::operator()(AVPacket* packet) const { av_packet_free(&packet); }

// The order matters: the encoder is opened before its parameters are copied to the stream, and
// streams and metadata are complete before the header is written. On each failure the writer goes
// out of scope, and its destructor closes and removes the partial file.
std::unique_ptr<FlvWriter> FlvWriter::open(
    const std::filesystem::path& path, const Settings& settings, std::string& error)
{
    std::unique_ptr<FlvWriter> writer(new FlvWriter);
    // Kept as a copy, samples included, because write and finish still need them after open
    // returns.
    writer->writerSettings = settings;
    // The video is written under its partial name and takes its own name once complete.
    writer->outputPath = path;
    writer->partial = partialName(path);
    const std::string name = writer->partial.string();

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) {
        error = "the H.264 encoder (libx264) is not available";
        return nullptr;
    }
    writer->codecContext.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* codec = writer->codecContext.get();
    codec->width = settings.width;
    codec->height = settings.height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per picture, so a frame's pts is simply its number; drain converts it to
    // milliseconds.
    codec->time_base = { 1, settings.framesPerSecond };
    codec->framerate = { settings.framesPerSecond, 1 };
    codec->gop_size = settings.keyframeInterval;
    // Without B-frames packets leave in display order, which lets drain use one timestamp for both
    // pts and dts.
    codec->max_b_frames = 0;
    codec->thread_count = ENCODER_THREADS;
    // These tags must match the matrix and range used by convertToYuv420, or players would show
    // shifted colours.
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_primaries = AVCOL_PRI_SMPTE170M;
    codec->color_trc = AVCOL_TRC_SMPTE170M;
    // Puts the H.264 parameter sets in the codec's extradata, where the FLV header needs them,
    // instead of in front of the keyframes.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A constant, moderate quantiser: the flat art stays clean, the bar code cells come back far
    // from the reader's threshold, and the files stay small. The dance is decoded on every play
    // and every render: CAVLC decodes about 30% faster than CABAC for about 8% more bytes.
    av_opt_set(codec->priv_data, "preset", "superfast", 0);
    av_opt_set(codec->priv_data, "qp", "26", 0);
    // With scene cuts off, no extra keyframes appear between the regular ones, and closed groups
    // let decoding start at any keyframe.
    av_opt_set(codec->priv_data, "x264-params", "scenecut=0:open-gop=0:bframes=0:cabac=0", 0);
    if (int code = avcodec_open2(codec, encoder, nullptr); code < 0) {
        error = "cannot open the H.264 encoder: " + describe(code);
        return nullptr;
    }

    AVFormatContext* formatRaw = nullptr;
    if (int code = avformat_alloc_output_context2(&formatRaw, nullptr, "flv", name.c_str()); code < 0) {
        error = "cannot make an FLV file: " + describe(code);
        return nullptr;
    }
    writer->formatContext.reset(formatRaw);
    AVFormatContext* format = formatRaw;
    // Keeps library version strings out of the file, so equal input can give equal bytes.
    format->flags |= AVFMT_FLAG_BITEXACT;
    // Added before the sound, so the video is stream 0, the index drain puts on its packets.
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream) {
        error = "cannot add the video stream";
        return nullptr;
    }
    avcodec_parameters_from_context(stream->codecpar, codec);
    stream->time_base = { 1, 1000 };
    stream->avg_frame_rate = { settings.framesPerSecond, 1 };
    // Without samples audioStream stays -1, which makes writeAudio do nothing and succeed.
    if (!settings.audio.empty()) {
        AVStream* sound = avformat_new_stream(format, nullptr);
        if (!sound) {
            error = "cannot add the sound stream";
            return nullptr;
        }
        AVCodecParameters* parameters = sound->codecpar;
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters->codec_id = AV_CODEC_ID_PCM_S16LE;
        parameters->format = AV_SAMPLE_FMT_S16;
        parameters->sample_rate = settings.audioRate;
        av_channel_layout_default(&parameters->ch_layout, 1);
        parameters->bits_per_coded_sample = 16;
        parameters->block_align = 2;
        parameters->bit_rate = int64_t(settings.audioRate) * 16;
        sound->time_base = { 1, 1000 };
        writer->audioStream = sound->index;
    }
    for (const auto& [key, value] : settings.metadata)
        av_dict_set(&format->metadata, key.c_str(), value.c_str(), 0);

    if (int code = avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE); code < 0) {
        error = "cannot write " + name + ": " + describe(code);
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "flvflags", "add_keyframe_index", 0);
    const int code = avformat_write_header(format, &options);
    // The muxer leaves a dictionary of unused options behind, so it is freed before the result is
    // looked at.
    av_dict_free(&options);
    if (code < 0) {
        error = "cannot write the FLV header: " + describe(code);
        return nullptr;
    }

    writer->videoFrame.reset(av_frame_alloc());
    writer->videoPacket.reset(av_packet_alloc());
    writer->audioPacket.reset(av_packet_alloc());
    AVFrame* frame = writer->videoFrame.get();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings.width;
    frame->height = settings.height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory for a video frame";
        return nullptr;
    }
    return writer;
}

// Abandons a video that finish did not complete; it never finishes one itself. The format context
// goes first so that the file is closed before it is removed, which some systems require.
FlvWriter::~FlvWriter()
{
    if (placed || partial.empty()) return;
    // A video left unfinished is not kept: the file of that name stays as it was.
    formatContext.reset();
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
}

bool FlvWriter::write(const Yuv420& picture, std::string& error)
{
    // Checked up front because the plane copies below take their lengths from the picture, not
    // from the frame's buffers.
    if (picture.width != writerSettings.width || picture.height != writerSettings.height) {
        error = "picture size differs from the video's";
        return false;
    }
    AVFrame* frame = videoFrame.get();
    // The encoder may still hold a reference to the previous picture's buffers; this gives the
    // frame fresh ones in that case.
    if (av_frame_make_writable(frame) < 0) {
        error = "out of memory for a video frame";
        return false;
    }
    auto copyPlane = [&](const std::vector<uint8_t>& plane, int index, int width, int height) {
        // Row by row, since the frame's rows may be padded beyond the picture width.
        for (int row = 0; row < height; ++row)
            std::memcpy(frame->data[index] + size_t(row) * size_t(frame->linesize[index]),
                plane.data() + size_t(row) * size_t(width), size_t(width));
    };
    copyPlane(picture.luma, 0, picture.width, picture.height);
    copyPlane(picture.blue, 1, picture.width / 2, picture.height / 2);
    copyPlane(picture.red, 2, picture.width / 2, picture.height / 2);
    frame->pts = nextPicture++;
    if (int code = avcodec_send_frame(codecContext.get(), frame); code < 0) {
        error = "the encoder refused a picture: " + describe(code);
        return false;
    }
    // The sound up to the end of this picture's time.
    return drain(error)
        && writeAudio(nextPicture * writerSettings.audioRate / writerSettings.framesPerSecond, error);
}

// Writes samples from nextSample up to but not including `untilSample`, as one packet. The limit
// is worked out from the start of the video, so rounding never adds up: at 22050 Hz and 12
// pictures a second the first two limits are 1837 and 3675, giving packets of 1837 and 1838
// samples. Past the end of the sound it writes nothing and succeeds.
bool FlvWriter::writeAudio(int64_t untilSample, std::string& error)
{
    if (audioStream < 0) return true;
    untilSample = std::min<int64_t>(untilSample, int64_t(writerSettings.audio.size()));
    if (untilSample <= nextSample) return true;
    AVPacket* packet = audioPacket.get();
    const int bytes = int((untilSample - nextSample) * 2);
    if (av_new_packet(packet, bytes) < 0) {
        error = "out of memory for a sound packet";
        return false;
    }
    for (int64_t i = nextSample; i < untilSample; ++i) {
        // Low byte first, as PCM_S16LE asks. The unsigned copy makes the shift plain: -2 becomes
        // 0xFFFE and is stored as FE FF.
        const auto sample = uint16_t(writerSettings.audio[size_t(i)]);
        packet->data[(i - nextSample) * 2] = uint8_t(sample & 0xFF);
        packet->data[(i - nextSample) * 2 + 1] = uint8_t(sample >> 8);
    }
    packet->pts = nextSample * 1000 / writerSettings.audioRate;
    packet->dts = packet->pts;
    packet->stream_index = audioStream;
    nextSample = untilSample;
    // The call takes over the packet's data and leaves it blank, so the same packet can be filled
    // again next time.
    if (int written = av_interleaved_write_frame(formatContext.get(), packet); written < 0) {
        error = "cannot write a sound packet: " + describe(written);
        return false;
    }
    return true;
}

// Writes out whatever the encoder has ready, which may be nothing or may belong to earlier
// pictures. EAGAIN (it wants more input) and EOF (it is fully flushed) are both normal ends.
bool FlvWriter::drain(std::string& error)
{
    AVPacket* packet = videoPacket.get();
    for (;;) {
        const int code = avcodec_receive_packet(codecContext.get(), packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (code < 0) {
            error = "the encoder failed: " + describe(code);
            return false;
        }
        // Picture n at ceil(n / 12 s) in milliseconds, so twelve times its time rounds down to n.
        const int64_t fps = writerSettings.framesPerSecond;
        // Rounds up: picture 1 gets (1000 + 11) / 12 = 84 ms, and 84 * 12 / 1000 is 1 again, where
        // 83 ms would fall back to 0.
        packet->pts = (packet->pts * 1000 + fps - 1) / fps;
        packet->dts = packet->pts;
        packet->duration = 0;
        packet->stream_index = 0;
        const int written = av_interleaved_write_frame(formatContext.get(), packet);
        if (written < 0) {
            error = "cannot write a video packet: " + describe(written);
            return false;
        }
    }
}

// Runs once; a later call returns the first outcome and leaves `error` untouched. Remaining
// pictures and sound must be in the file before the trailer, and the file must be closed before it
// is renamed.
bool FlvWriter::finish(std::string& error)
{
    if (finished) return placed;
    finished = true;
    // A null frame tells the encoder that no more pictures follow, so drain can then collect the
    // ones it held back.
    if (int code = avcodec_send_frame(codecContext.get(), nullptr); code < 0) {
        error = "cannot flush the encoder: " + describe(code);
        return false;
    }
    // Asks for the full sound length, so samples that run on after the last picture are written
    // too.
    if (!drain(error) || !writeAudio(int64_t(writerSettings.audio.size()), error)) return false;
    if (int code = av_write_trailer(formatContext.get()); code < 0) {
        error = "cannot complete the FLV file: " + describe(code);
        return false;
    }
    // Closed here and not left to FormatCloser, so that a failed final flush is reported and the
    // partial file is not put in place.
    if (int code = avio_closep(&formatContext->pb); code < 0) {
        error = "cannot close the FLV file: " + describe(code);
        return false;
    }
    placed = putInPlace(partial, outputPath);
    if (!placed) error = "cannot put the FLV file in place: " + outputPath.string();
    return placed;
}

}
