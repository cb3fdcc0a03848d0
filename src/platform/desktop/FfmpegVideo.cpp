/*
 * Plays video files as ARGB pictures for a UI thread, with their sound decoded whole into memory.
 * Each stream opened successfully runs two threads: a worker that decodes and converts pictures
 * ahead of need, and a reader that fetches the sound once. Pictures circulate from a pool through
 * the worker into a queue, into view when the playhead reaches them, and back to the pool, with
 * one mutex and one condition variable guarding the exchange. A seek raises a generation number,
 * by which the worker recognises and recycles pictures made for an older position. The service
 * moves all open streams forward together.
 */
#include "FfmpegVideo.h"

#include "FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <platform/Bitmap.h>
#include <platform/Log.h>
#include <thread>

namespace platform {

namespace {

    using ffmpeg::describe;
    using FormatHandle = ffmpeg::Input;
    using CodecHandle = ffmpeg::Codec;
    using FrameHandle = ffmpeg::Frame;

    // A matte of video levels (16 a hole, 235 opaque, with overshoot either side) stretched to full
    // alpha and clamped; a full-range matte is its own alpha.
    struct MatteTable {
        // Indexed by the raw matte byte: 16 gives 128 >> 8 = 0, 126 gives 32908 >> 8 = 128, 235
        // gives 65390 >> 8 = 255. Level 0 would come out at -19, hence the clamp.
        std::array<uint8_t, 256> limited {};
        MatteTable()
        {
            for (int level = 0; level < 256; ++level)
                limited[size_t(level)] = uint8_t(std::clamp((298 * (level - 16) + 128) >> 8, 0, 255));
        }
    };
    const MatteTable matteTable;

    // BT.601 video levels to full-range RGB, as integer tables.
    struct ColourTables {
        // The sums are fixed point with 8 fraction bits, and the rounding 128 sits in the luma
        // entry alone, so that it is added once per channel. Y 81, Cb 90, Cr 240 gives red (19498
        // + 45808) >> 8 = 255, green (19498 + 3800 - 23296) >> 8 = 0, and blue -110, which is
        // clamped to 0.
        std::array<int, 256> luma {};
        std::array<int, 256> redFromCr {};
        std::array<int, 256> greenFromCb {};
        std::array<int, 256> greenFromCr {};
        std::array<int, 256> blueFromCb {};
        ColourTables()
        {
            for (int v = 0; v < 256; ++v) {
                luma[size_t(v)] = 298 * (v - 16) + 128;
                redFromCr[size_t(v)] = 409 * (v - 128);
                greenFromCb[size_t(v)] = -100 * (v - 128);
                greenFromCr[size_t(v)] = -208 * (v - 128);
                blueFromCb[size_t(v)] = 516 * (v - 128);
            }
        }
    };
    const ColourTables colourTables;

    // Drops the 8 fraction bits before clamping, since sums for out-of-gamut colours fall below 0
    // or above 255 and would otherwise spill into the neighbouring channels of the packed pixel.
    inline uint32_t clampChannel(int value)
    {
        value >>= 8;
        return uint32_t(value < 0 ? 0 : value > 255 ? 255 : value);
    }

    // Tells whether plane 0 is plain 8-bit luma, which is what reading a matte straight out of the
    // lower half requires. Grey formats fail on the component count, and an unknown format has no
    // descriptor and gives false.
    bool isPlanarYuv8(AVPixelFormat format)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        return descriptor && !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
            && (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) && descriptor->nb_components >= 3
            && descriptor->comp[0].plane == 0 && descriptor->comp[0].depth == 8;
    }

    // Decides after scaling whether the alpha bytes mean something or have to be forced to opaque.
    bool hasAlpha(AVPixelFormat format)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
    }

    // Full range is announced either by the frame's range tag or by one of the YUVJ formats, so
    // both are checked.
    bool isFullRange(const AVFrame* frame)
    {
        const auto format = AVPixelFormat(frame->format);
        return frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P
            || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    }

    // Opens the file a second time with its own demuxer and decoder, so it can run beside the
    // video worker without sharing FFmpeg state. The result is the whole track as interleaved
    // 16-bit samples, or null when the file has no audio, cannot be decoded or yields no samples.
    std::shared_ptr<const AudioTrack> decodeAudioTrack(const std::string& path)
    {
        AVFormatContext* formatRaw = nullptr;
        if (avformat_open_input(&formatRaw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
        // From here on every early return closes the file through the handle.
        FormatHandle format(formatRaw);
        if (avformat_find_stream_info(formatRaw, nullptr) < 0) return nullptr;
        const AVCodec* decoder = nullptr;
        const int index = av_find_best_stream(formatRaw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (index < 0 || !decoder) return nullptr;
        CodecHandle codec(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), formatRaw->streams[index]->codecpar) < 0
            || avcodec_open2(codec.get(), decoder, nullptr) < 0)
            return nullptr;
        FrameHandle frame(av_frame_alloc());
        ffmpeg::Packet packet(av_packet_alloc());
        auto track = std::make_shared<AudioTrack>();
        track->sampleRate = codec->sample_rate;
        track->channels = codec->ch_layout.nb_channels;
        if (track->sampleRate <= 0 || track->channels <= 0) return nullptr;

        bool understood = true;
        // Appends one decoded frame, sample by sample across the channels, so planar and packed
        // input end up in the same interleaved order.
        auto take = [&](const AVFrame* decoded) {
            const int channels = track->channels;
            const int count = decoded->nb_samples;
            const auto sampleFormat = AVSampleFormat(decoded->format);
            const bool planar = av_sample_fmt_is_planar(sampleFormat);
            auto sample = [&](int channel, int i) -> int16_t {
                // For stereo, sample 3 of channel 1 is element 3 of plane 1 when planar, and
                // element 3 * 2 + 1 = 7 of plane 0 when packed.
                const int plane = planar ? channel : 0;
                const int at = planar ? i : i * channels + channel;
                const uint8_t* data = decoded->extended_data[plane];
                switch (av_get_packed_sample_fmt(sampleFormat)) {
                case AV_SAMPLE_FMT_U8:
                    // Unsigned 8-bit audio is silent at 128: 128 becomes 0, 0 becomes -32768 and
                    // 255 becomes 32512.
                    return int16_t((int(data[at]) - 128) << 8);
                case AV_SAMPLE_FMT_S16:
                    return reinterpret_cast<const int16_t*>(data)[at];
                case AV_SAMPLE_FMT_S32:
                    // Keeps the upper 16 bits of the sample.
                    return int16_t(reinterpret_cast<const int32_t*>(data)[at] >> 16);
                case AV_SAMPLE_FMT_FLT:
                    // Float audio may exceed full scale; without the clamp, 1.2 would scale to
                    // 39320 and not fit in 16 bits.
                    return int16_t(std::lround(
                        std::clamp(reinterpret_cast<const float*>(data)[at], -1.0f, 1.0f) * 32767.0f));
                case AV_SAMPLE_FMT_DBL:
                    return int16_t(std::lround(
                        std::clamp(reinterpret_cast<const double*>(data)[at], -1.0, 1.0) * 32767.0));
                default:
                    // Only noted here: decoding runs on, and the whole track is discarded at the
                    // end.
                    understood = false;
                    return 0;
                }
            };
            for (int i = 0; i < count; ++i)
                for (int channel = 0; channel < channels; ++channel)
                    track->samples.push_back(sample(channel, i));
        };
        auto drain = [&] {
            while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
                // A frame whose channel count differs from the track's is left out, because
                // indexing it with the track's count would mix up channels or reach for planes it
                // does not have.
                if (frame->ch_layout.nb_channels == track->channels) take(frame.get());
                av_frame_unref(frame.get());
            }
        };
        while (av_read_frame(formatRaw, packet.get()) >= 0) {
            // The result is not checked: a packet the decoder refuses adds no samples, and reading
            // goes on. Draining after each packet keeps room for the next.
            if (packet->stream_index == index) avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            drain();
        }
        // A null packet tells the decoder that the input is over, so that it releases the frames
        // it still holds back.
        avcodec_send_packet(codec.get(), nullptr);
        drain();
        if (!understood) {
            logWarning("video: the sound track of " + path + " has a sample format that cannot be played");
            return nullptr;
        }
        if (track->samples.empty()) return nullptr;
        return track;
    }

}

// ---- The stream ---------------------------------------------------------------------------------

class FfmpegVideoStream : public VideoStream {
public:
    FfmpegVideoStream(const std::string& path, const FfmpegVideo::Options& options,
        std::shared_ptr<FfmpegVideo::Streams> streams);
    ~FfmpegVideoStream() override;

    // Play and pause only set a flag that `advance` looks at; the worker goes on filling the queue
    // while paused.
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void seek(double seconds) override;
    double position() const override { return playhead; }
    bool copyPicture(Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial) override;
    bool takePicture(Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial) override;
    int width() const override { return frameWidth; }
    // The height of the visible picture, which for a stacked file is half the coded height.
    int height() const override { return frameHeight; }
    std::string metadata(const std::string& key) const override;
    std::string error() const override;
    std::shared_ptr<const AudioTrack> audioTrack() override;
    bool shownPlanes(VideoPlanes& planes) const override;

    void advance(double seconds);

private:
    // Belongs to one holder at a time: the worker, the queue, the view or the pool. Its buffers
    // survive recycling, so pictures of one size stop allocating pixels after the first rounds.
    struct Picture {
        double seconds = 0; // presentation time
        // The stamp as the file has it, reported to callers; `seconds` may be moved to the exact
        // frame tick and decides when the picture is due.
        int64_t millis = 0;
        bool keyframe = false;
        bool fromSeek = false; // the first picture after a seek, shown whatever its time
        int width = 0;
        int height = 0;
        std::vector<uint32_t> argb;
        FrameHandle planes; // with keepPlanes, the decoded picture itself
    };
    using PictureHandle = std::unique_ptr<Picture>;

    bool openFile(const std::string& path);
    void work();
    // Worker side.
    bool decodeNext(AVFrame* into, bool& endOfFile);
    void convert(const AVFrame* decoded, Picture& picture);
    PictureHandle takeFromPool(); // under the lock
    // UI side, under the lock: moves every due picture into view.
    void takeDuePictures();
    // UI side: brings the due picture into view, waiting for it in lockstep; false when none shows.
    bool showDuePicture();
    bool givePicture(Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial, bool mayHandOver);
    // The tiny addition absorbs rounding in a summed playhead: 0.9999999999 s gives 1000 ms, not
    // 999.
    int64_t positionMillis() const { return int64_t(std::floor(playhead * 1000 + 1e-6)); }
    double timeOf(const AVFrame* decoded) const;

    FfmpegVideo::Options videoOptions;
    std::shared_ptr<FfmpegVideo::Streams> sharedStreams;
    std::string filePath;

    // Owned by the worker once it runs.
    FormatHandle formatContext;
    CodecHandle codecContext;
    ffmpeg::Packet readPacket;
    // Kept between pictures, so that the same size and format reuse one context.
    ffmpeg::Scaler scaler;
    int videoIndex = -1;
    // The stream's first timestamp, taken off decoded times and added back for seeks, so that
    // positions outside count from 0.
    int64_t startMillis = 0;
    double framesPerSecond = 0; // 0 when the file does not say
    bool alphaStacked = false;

    // UI thread only.
    double playhead = 0;
    bool playing = false;
    // Touched without the lock, since the worker has no access to a picture once it has left the
    // queue.
    PictureHandle shown;
    bool shownHandedOver = false; // its pixels went to a canvas: it holds that canvas's old ones
    // Rises with each picture that enters the view, even one passed over at once; a caller hands
    // back the last value it saw to avoid a needless copy.
    int64_t serial = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    std::map<std::string, std::string> tags;

    // Shared, under mutex.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Filled at the back by the worker and emptied from the front by the UI; the worker pauses
    // once it holds `picturesAhead` pictures, with a minimum of one.
    std::deque<PictureHandle> ahead;
    std::vector<PictureHandle> pool;
    // The worker notes it before decoding and compares it before delivering; a difference means
    // its picture belongs to an abandoned position.
    int64_t seekGeneration = 0; // rises with every seek
    double seekTarget = 0;
    bool seekPending = true; // the first picture comes as a seek to 0
    bool atEnd = false; // of the current generation
    bool stopping = false;
    std::string lastError;
    std::shared_ptr<const AudioTrack> audio;
    // Also set when there is no track, so that a null `audio` can be told apart from one still
    // being read.
    bool audioDone = false;
    // Written by the UI thread and read by the worker without the mutex, hence atomic.
    std::atomic<int64_t> clockMillis { 0 }; // the position as the worker may read it

    // Both threads use the members above, so the destructor joins them before any of those goes
    // away.
    std::thread worker;
    std::thread audioReader;
};

FfmpegVideoStream::FfmpegVideoStream(const std::string& path, const FfmpegVideo::Options& options,
    std::shared_ptr<FfmpegVideo::Streams> streams)
    : videoOptions(options)
    , sharedStreams(std::move(streams))
    , filePath(path)
{
    // The list holds plain pointers. A stream that fails to open is entered too, and the
    // destructor takes it out again; sharing the list lets a stream outlive the service.
    sharedStreams->open.push_back(this);
    if (!openFile(path)) {
        logWarning("video: " + lastError);
        // With no threads to report anything, both flags are set by hand; otherwise a lockstep
        // caller would wait for a picture or a track that cannot come.
        atEnd = true;
        audioDone = true;
        return;
    }
    worker = std::thread([this] { work(); });
    audioReader = std::thread([this] {
        // Decoded outside the lock, so that reading a long track does not hold up pictures or the
        // UI.
        auto track = decodeAudioTrack(filePath);
        {
            std::lock_guard lock(mutex);
            audio = std::move(track);
            audioDone = true;
        }
        changed.notify_all();
    });
}

FfmpegVideoStream::~FfmpegVideoStream()
{
    {
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // falling asleep.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    // Neither thread is joinable when opening failed.
    if (worker.joinable()) worker.join();
    if (audioReader.joinable()) audioReader.join();
    auto& open = sharedStreams->open;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

// Runs in the constructor before any thread exists, so it writes `lastError` and the other members
// without the lock. The handles stay local until everything has worked: a null `formatContext`
// therefore marks a stream that failed to open, and `seek` relies on that.
bool FfmpegVideoStream::openFile(const std::string& path)
{
    AVFormatContext* formatRaw = nullptr;
    if (int code = avformat_open_input(&formatRaw, path.c_str(), nullptr, nullptr); code < 0) {
        lastError = "cannot open " + path + ": " + describe(code);
        return false;
    }
    FormatHandle format(formatRaw);
    if (int code = avformat_find_stream_info(formatRaw, nullptr); code < 0) {
        lastError = "cannot read the streams of " + path + ": " + describe(code);
        return false;
    }
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(formatRaw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        lastError = path + " has no video that can be decoded";
        return false;
    }
    CodecHandle codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), formatRaw->streams[index]->codecpar) < 0) {
        lastError = "cannot set up the decoder for " + path;
        return false;
    }
    // Has to be set before the decoder is opened to take effect.
    codec->thread_count = std::max(1, videoOptions.decoderThreads);
    if (int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) {
        lastError = "cannot open the decoder for " + path + ": " + describe(code);
        return false;
    }
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with the ignore-suffix flag matches every tag, and the previous entry serves as
    // the cursor.
    while ((entry = av_dict_get(formatRaw->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags[entry->key] = entry->value;
    // A stacked file carries its picture in the upper half and its matte in the lower half; only
    // the exact values "true" and "1" turn this on.
    const std::string stacked = tags.contains("alphaStacked") ? tags["alphaStacked"] : "";
    alphaStacked = stacked == "true" || stacked == "1";

    const AVStream* stream = formatRaw->streams[index];
    // A start of 1024 in a time base of 1/12800 is 80 ms; a stream without a start time counts
    // from 0.
    startMillis = stream->start_time == AV_NOPTS_VALUE
        ? 0
        : av_rescale_q(stream->start_time, stream->time_base, { 1, 1000 });
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        framesPerSecond = av_q2d(stream->avg_frame_rate);
    frameWidth = codec->width;
    // A coded size of 1280 x 1440 shows as 1280 x 720.
    frameHeight = alphaStacked ? codec->height / 2 : codec->height;
    readPacket.reset(av_packet_alloc());
    videoIndex = index;
    formatContext = std::move(format);
    codecContext = std::move(codec);
    return true;
}

// Needs no lock, because the tags are not changed after opening. An absent key and an empty value
// both give an empty string.
std::string FfmpegVideoStream::metadata(const std::string& key) const
{
    auto found = tags.find(key);
    return found == tags.end() ? std::string() : found->second;
}

std::string FfmpegVideoStream::error() const
{
    // The worker may be writing the message at this moment.
    std::lock_guard lock(mutex);
    return lastError;
}

std::shared_ptr<const AudioTrack> FfmpegVideoStream::audioTrack()
{
    std::unique_lock lock(mutex);
    // In lockstep the track is there from the first ask, so that what plays does not depend on
    // how fast the machine reads it.
    if (videoOptions.lockstep) changed.wait(lock, [&] { return audioDone; });
    // Outside lockstep this is null while the reader is still busy, so a caller that got null may
    // ask again later.
    return audio;
}

// Only records the request and leaves the decoding to the worker. The picture in view stays until
// the first one from the new position replaces it. A negative time goes to 0.
void FfmpegVideoStream::seek(double seconds)
{
    playhead = std::max(0.0, seconds);
    clockMillis = positionMillis();
    {
        std::lock_guard lock(mutex);
        // Makes the worker discard whatever it is decoding for the old position.
        ++seekGeneration;
        seekTarget = playhead;
        seekPending = true;
        // A stream that failed to open stays at its end, as no worker will ever answer the seek.
        atEnd = formatContext == nullptr;
        // Queued pictures belong to the old position, so only their buffers are kept.
        for (PictureHandle& picture : ahead)
            pool.push_back(std::move(picture));
        ahead.clear();
    }
    changed.notify_all();
}

void FfmpegVideoStream::advance(double seconds)
{
    // A paused stream keeps its position, and time does not run backwards here; `seek` is the way
    // back.
    if (!playing || seconds <= 0) return;
    playhead += seconds;
    clockMillis = positionMillis();
    std::lock_guard lock(mutex);
    takeDuePictures();
}

// A container keeps whole milliseconds, so a picture due at n / 12 s is stamped a fraction of a
// millisecond later; with a known frame rate the time is taken back to its tick.
double FfmpegVideoStream::timeOf(const AVFrame* decoded) const
{
    const AVStream* stream = formatContext->streams[videoIndex];
    const double seconds
        = double(decoded->best_effort_timestamp) * av_q2d(stream->time_base) - startMillis / 1000.0;
    if (framesPerSecond <= 0) return seconds;
    // At 12 pictures a second, a stamp of 0.083 s rounds to tick 1, 0.08333 s, which is 0.33 ms
    // away and is used. A stamp of 0.050 s also rounds to tick 1 but lies 33 ms off, so it keeps
    // its own time.
    const double tick = std::round(seconds * framesPerSecond) / framesPerSecond;
    return std::abs(tick - seconds) <= 0.001 ? tick : seconds;
}

void FfmpegVideoStream::takeDuePictures()
{
    // A playhead summed from many small steps can fall a hair short of the picture's time, and
    // would then show it one step late.
    const double now = playhead + 1e-9;
    bool took = false;
    // Passes over all but the last due picture: with 0.083, 0.167 and 0.25 waiting and the
    // playhead at 0.2, the view ends on 0.167 and the serial has risen by two.
    while (!ahead.empty() && (ahead.front()->fromSeek || ahead.front()->seconds <= now)) {
        if (shown) pool.push_back(std::move(shown));
        shown = std::move(ahead.front());
        shownHandedOver = false;
        ahead.pop_front();
        ++serial;
        took = true;
    }
    // The queue has room again, so the worker may be waiting for this.
    if (took) changed.notify_all();
}

bool FfmpegVideoStream::showDuePicture()
{
    std::unique_lock lock(mutex);
    takeDuePictures();
    if (videoOptions.lockstep) {
        // The due picture is known once a later one is waiting or the file has ended.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(videoOptions.lockstepTimeout));
        // Anything left in the queue after `takeDuePictures` lies beyond the playhead, which
        // proves that the shown picture is the right one. An empty queue proves nothing until the
        // file has ended.
        while (ahead.empty() && !atEnd && !stopping) {
            if (changed.wait_until(lock, deadline) == std::cv_status::timeout) {
                logWarning("video: the decoder of " + filePath + " gave no picture in time");
                // After a timeout the caller gets the picture already in view, if there is one.
                break;
            }
            takeDuePictures();
        }
        takeDuePictures();
    }
    return shown != nullptr;
}

// Lends pointers into the shown picture's own frame without copying. They hold only until a later
// picture comes into view, because the old one then returns to the pool and the worker may release
// its buffers.
bool FfmpegVideoStream::shownPlanes(VideoPlanes& planes) const
{
    // A recycled picture can own an emptied frame, so the buffer is checked as well as the frame.
    if (!shown || !shown->planes || !shown->planes->buf[0]) return false;
    const AVFrame* frame = shown->planes.get();
    const int height = shown->height;
    // The matte starts `height` rows below the luma in the same plane and shares its stride: 720
    // rows of 1280 bytes put it at offset 921600.
    planes = { shown->width, height, frame->data[0], frame->data[1], frame->data[2],
        frame->data[0] + size_t(height) * size_t(frame->linesize[0]), frame->linesize[0], frame->linesize[1],
        frame->linesize[2], frame->linesize[0] };
    return true;
}

bool FfmpegVideoStream::copyPicture(Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial)
{
    return givePicture(canvas, info, unlessSerial, false);
}

bool FfmpegVideoStream::takePicture(Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial)
{
    return givePicture(canvas, info, unlessSerial, true);
}

bool FfmpegVideoStream::givePicture(
    Bitmap& canvas, VideoPictureInfo* info, int64_t unlessSerial, bool mayHandOver)
{
    // The shown picture is the UI thread's alone: the worker only ever touches pictures in the pool
    // or not yet handed over.
    if (!showDuePicture()) return false;
    Picture& picture = *shown;
    // Filled in before the serial is compared, so a caller whose picture is still current gets its
    // details too, with the canvas left alone.
    if (info) *info = { picture.millis, picture.keyframe, serial };
    if (unlessSerial == serial) return true;
    // The pixels already went to an earlier canvas, and what the picture holds now is that
    // canvas's old content.
    if (shownHandedOver) return false;
    if (canvas.width() == picture.width && canvas.height() == picture.height) {
        if (mayHandOver) {
            // The pixels change hands; the canvas's old ones are decoded into once this picture goes.
            std::swap(canvas.pixels(), picture.argb);
            shownHandedOver = true;
        } else {
            std::memcpy(canvas.pixels().data(), picture.argb.data(), picture.argb.size() * sizeof(uint32_t));
        }
    } else if (!canvas.isEmpty()) {
        // A canvas of another size gets the picture stretched to fit, whatever its proportions; it
        // is cleared first so that old content does not show through transparent parts. An empty
        // canvas receives no pixels, yet the call still succeeds.
        canvas.fillRect(canvas.rect(), 0);
        const Bitmap source = Bitmap::fromPixels(picture.width, picture.height, picture.argb);
        Matrix matrix;
        matrix.scale(double(canvas.width()) / picture.width, double(canvas.height()) / picture.height);
        canvas.draw(source, matrix, /*smoothing=*/true);
    }
    return true;
}

// The picture may still hold the pixels, size and planes of its last use, so `convert` has to set
// every field again.
FfmpegVideoStream::PictureHandle FfmpegVideoStream::takeFromPool()
{
    if (pool.empty()) return std::make_unique<Picture>();
    PictureHandle picture = std::move(pool.back());
    pool.pop_back();
    return picture;
}

// Reads packets until the decoder gives a whole picture. Damaged packets are skipped; pictures the
// decoder marks as damaged are never handed over.
bool FfmpegVideoStream::decodeNext(AVFrame* into, bool& endOfFile)
{
    endOfFile = false;
    AVPacket* packet = readPacket.get();
    // Counts refused packets within this one call: up to 64 are skipped, and the 65th gives the
    // file up. A decoder that is merely full does not count.
    int refused = 0;
    for (;;) {
        const int received = avcodec_receive_frame(codecContext.get(), into);
        if (received == 0) {
            // The loop asks the decoder again, as it may have another picture ready without
            // needing a packet.
            if (into->decode_error_flags || (into->flags & AV_FRAME_FLAG_CORRUPT)) {
                av_frame_unref(into);
                continue;
            }
            return true;
        }
        if (received == AVERROR_EOF) {
            endOfFile = true;
            return false;
        }
        // Any other decoder error is treated like the end of the file, so that waiting callers are
        // released, and the message is left for `error`.
        if (received != AVERROR(EAGAIN)) {
            std::lock_guard lock(mutex);
            lastError = "decoding " + filePath + " failed: " + describe(received);
            endOfFile = true;
            return false;
        }
        const int read = av_read_frame(formatContext.get(), packet);
        if (read < 0) {
            // The end of the file or a read fault: what the decoder still holds comes out first.
            avcodec_send_packet(codecContext.get(), nullptr);
            continue;
        }
        // Sound and other streams share the file; their packets are dropped here.
        if (packet->stream_index == videoIndex) {
            const int sent = avcodec_send_packet(codecContext.get(), packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && ++refused > 64) {
                av_packet_unref(packet);
                std::lock_guard lock(mutex);
                lastError = "the pictures of " + filePath + " cannot be decoded: " + describe(sent);
                endOfFile = true;
                return false;
            }
        }
        av_packet_unref(packet);
    }
}

// The worker's loop: sleep until there is something to do, then either answer a seek or decode one
// more picture. Decoding and conversion run without the mutex, so each result is checked against
// the current generation before it is queued.
void FfmpegVideoStream::work()
{
    FrameHandle decoded(av_frame_alloc());
    FrameHandle candidate(av_frame_alloc());
    bool drained = false; // the decoder has given all it will since the last seek
    for (;;) {
        int64_t generation;
        bool seeking;
        double target;
        {
            std::unique_lock lock(mutex);
            // A seek wakes the worker even when the queue is full or the file is used up; without
            // one it waits for room.
            changed.wait(lock, [&] {
                return stopping || seekPending
                    || (!drained && int(ahead.size()) < std::max(1, videoOptions.picturesAhead));
            });
            if (stopping) return;
            generation = seekGeneration;
            seeking = seekPending;
            target = seekTarget;
            // Cleared in the same locked step that copies the target, so a seek arriving later
            // sets it again and is not lost.
            seekPending = false;
        }

        if (seeking) {
            drained = false;
            const AVStream* stream = formatContext->streams[videoIndex];
            const int64_t targetMillis = int64_t(std::floor(target * 1000 + 1e-6));
            // The demuxer counts in the stream's own time: a target of 2.5 s with a start of 80 ms
            // is 2580 ms, or 33024 in units of 1/12800 s.
            const int64_t at = av_rescale_q(targetMillis + startMillis, { 1, 1000 }, stream->time_base);
            const double due = target + 1e-9;
            // Decode up to the target; only the last picture at or before it is converted. When the
            // seek finds nothing there (a file cut short of its keyframe index), the file is read
            // from its start instead, so that the last whole picture is found.
            bool haveCandidate = false;
            bool endOfFile = false;
            bool overtaken = false;
            for (int attempt = 0; attempt < 2 && !haveCandidate && !overtaken; ++attempt) {
                // The rewind goes by byte position and not by time. It serves the second attempt,
                // and also the first when the timed seek is refused.
                if (attempt > 0
                    || av_seek_frame(formatContext.get(), videoIndex, at, AVSEEK_FLAG_BACKWARD) < 0)
                    av_seek_frame(
                        formatContext.get(), videoIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
                // Clears pictures and references from the old position; a decoder that has been
                // drained also takes no packets until it is flushed.
                avcodec_flush_buffers(codecContext.get());
                while (decodeNext(decoded.get(), endOfFile)) {
                    const double seconds = timeOf(decoded.get());
                    if (haveCandidate && seconds > due) break; // `decoded` holds the picture after it
                    av_frame_unref(candidate.get());
                    // Moving the reference leaves `decoded` empty, which the `after` test below
                    // depends on.
                    av_frame_move_ref(candidate.get(), decoded.get());
                    haveCandidate = true;
                    if (seconds > due) break; // the file starts after the target
                    std::lock_guard lock(mutex);
                    // Checked for each picture, because a far keyframe can mean a long decode that
                    // a newer seek or the destructor should not have to wait out.
                    overtaken = seekGeneration != generation || stopping;
                    if (overtaken) break;
                }
            }
            if (overtaken) {
                av_frame_unref(candidate.get());
                av_frame_unref(decoded.get());
                continue;
            }
            // Still filled only when the loop stopped at a picture beyond the target. At 12
            // pictures a second, a seek to 0.2 s leaves 0.167 in `candidate` and 0.25 here.
            const bool after = decoded->buf[0] != nullptr;
            std::vector<PictureHandle> pictures;
            // The later picture is queued as well: it is already decoded and cannot be read again
            // without another seek, and its presence tells a lockstep caller that the first one is
            // final.
            for (AVFrame* frame : { candidate.get(), after ? decoded.get() : nullptr }) {
                if (!frame || !frame->buf[0]) continue;
                PictureHandle picture;
                {
                    std::lock_guard lock(mutex);
                    picture = takeFromPool();
                }
                convert(frame, *picture);
                // Marks just the first, which must show even if the file begins after the target;
                // the second waits for its time.
                picture->fromSeek = pictures.empty();
                pictures.push_back(std::move(picture));
                av_frame_unref(frame);
            }
            std::lock_guard lock(mutex);
            if (seekGeneration == generation) {
                for (PictureHandle& picture : pictures)
                    ahead.push_back(std::move(picture));
                // Set even when neither attempt found a picture, so that a lockstep caller stops
                // waiting.
                if (endOfFile) {
                    atEnd = true;
                    drained = true;
                }
            } else {
                for (PictureHandle& picture : pictures)
                    pool.push_back(std::move(picture));
            }
            changed.notify_all();
            continue;
        }

        bool endOfFile = false;
        if (!decodeNext(decoded.get(), endOfFile)) {
            std::lock_guard lock(mutex);
            // Describes the decoder itself, so it is set whatever the generation; `atEnd` speaks
            // for the current position and must not be set for an older one. A pending seek resets
            // `drained`.
            drained = true;
            if (seekGeneration == generation) atEnd = true;
            changed.notify_all();
            continue;
        }
        // On a device a picture already overtaken by the clock is not worth converting.
        if (!videoOptions.lockstep && int64_t(timeOf(decoded.get()) * 1000) + 100 < clockMillis.load()) {
            // With the clock at 5000 ms, a picture at 4.8 s is dropped because 4900 is less than
            // 5000, while one at 4.95 s is kept.
            av_frame_unref(decoded.get());
            continue;
        }
        PictureHandle picture;
        {
            std::lock_guard lock(mutex);
            picture = takeFromPool();
        }
        convert(decoded.get(), *picture);
        av_frame_unref(decoded.get());
        std::lock_guard lock(mutex);
        if (seekGeneration == generation) {
            ahead.push_back(std::move(picture));
            changed.notify_all();
        } else {
            // A seek came in during the conversion; queued now, the picture would appear at the
            // wrong position.
            pool.push_back(std::move(picture));
        }
    }
}

// Fills a picture that the worker alone holds, hence without the lock. Stacked 4:2:0 video levels
// take a direct integer path that joins colour and matte in one pass; other formats go through the
// scaler and have their alpha settled afterwards.
void FfmpegVideoStream::convert(const AVFrame* decoded, Picture& picture)
{
    const AVStream* stream = formatContext->streams[videoIndex];
    picture.millis
        = av_rescale_q(decoded->best_effort_timestamp, stream->time_base, { 1, 1000 }) - startMillis;
    picture.seconds = timeOf(decoded);
    picture.keyframe = decoded->key_frame != 0;
    picture.fromSeek = false;
    const auto format = AVPixelFormat(decoded->format);
    // A frame whose luma cannot be read directly as a matte is converted at its full height like
    // an ordinary picture.
    const bool stacked = alphaStacked && isPlanarYuv8(format) && decoded->height >= 2;
    const int width = decoded->width;
    const int height = stacked ? decoded->height / 2 : decoded->height;
    picture.width = width;
    picture.height = height;
    picture.argb.resize(size_t(width) * size_t(height));
    // Lets go of the decoder buffers that a recycled picture still refers to.
    if (picture.planes) av_frame_unref(picture.planes.get());

    if (stacked && (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && !isFullRange(decoded)) {
        // The packaged videos: 4:2:0 video levels, the matte's luma below the picture.
        int fromRow = 0;
        if (videoOptions.keepPlanes) {
            if (!picture.planes) picture.planes.reset(av_frame_alloc());
            // Takes a further reference to the decoder's buffers, not a copy. Only when that
            // succeeds may rows be skipped: with a height of 720 and `argbFromRow` at 700, just
            // the last 20 rows are written and the pixels above keep old content. Otherwise all
            // rows are converted.
            if (picture.planes && av_frame_ref(picture.planes.get(), decoded) == 0)
                fromRow = std::clamp(videoOptions.argbFromRow, 0, height);
        }
        const auto& tables = colourTables;
        for (int y = fromRow; y < height; ++y) {
            // Rows are stepped by line size, which can exceed the width because of padding.
            const uint8_t* luma = decoded->data[0] + size_t(y) * size_t(decoded->linesize[0]);
            const uint8_t* matte = decoded->data[0] + size_t(y + height) * size_t(decoded->linesize[0]);
            // Chroma has half the resolution both ways, so rows 6 and 7 both read chroma row 3,
            // and columns pair up likewise.
            const uint8_t* blue = decoded->data[1] + size_t(y / 2) * size_t(decoded->linesize[1]);
            const uint8_t* red = decoded->data[2] + size_t(y / 2) * size_t(decoded->linesize[2]);
            uint32_t* out = picture.argb.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                const int c = tables.luma[luma[x]];
                const uint8_t cb = blue[x / 2];
                const uint8_t cr = red[x / 2];
                out[x] = uint32_t(matteTable.limited[matte[x]]) << 24
                    | clampChannel(c + tables.redFromCr[cr]) << 16
                    | clampChannel(c + tables.greenFromCb[cb] + tables.greenFromCr[cr]) << 8
                    | clampChannel(c + tables.blueFromCb[cb]);
            }
        }
        return;
    }

    // Anything else goes through the scaler to BGRA bytes, which are 0xAARRGGBB words here.
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, format, width, height, AV_PIX_FMT_BGRA,
        SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler) {
        // Without a scaler the picture turns fully transparent, so a recycled buffer does not show
        // an old image.
        std::fill(picture.argb.begin(), picture.argb.end(), 0u);
        return;
    }
    uint8_t* destination[4] = { reinterpret_cast<uint8_t*>(picture.argb.data()), nullptr, nullptr, nullptr };
    int destinationStride[4] = { width * 4, 0, 0, 0 };
    // Converts only the first `height` rows, which leaves the matte half of a stacked frame out.
    sws_scale(scaler.get(), decoded->data, decoded->linesize, 0, height, destination, destinationStride);
    if (stacked) {
        const bool fullRange = isFullRange(decoded);
        for (int y = 0; y < height; ++y) {
            const uint8_t* matte = decoded->data[0] + size_t(y + height) * size_t(decoded->linesize[0]);
            uint32_t* out = picture.argb.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                // Replaces whatever alpha the scaler wrote with the matte, stretched only if it
                // uses video levels.
                const uint32_t alpha = fullRange ? matte[x] : matteTable.limited[matte[x]];
                out[x] = (out[x] & 0x00FFFFFFu) | alpha << 24;
            }
        }
    } else if (!hasAlpha(format)) {
        // The source has no transparency, so every pixel is made opaque.
        for (uint32_t& pixel : picture.argb)
            pixel |= 0xFF000000u;
    }
}

// ---- The service ---------------------------------------------------------------------------------

FfmpegVideo::FfmpegVideo()
    : FfmpegVideo(Options {})
{
}

FfmpegVideo::FfmpegVideo(Options options)
    : videoOptions(options)
    , sharedStreams(std::make_shared<Streams>())
{
    // Done before any stream can open a file, so that FFmpeg's messages reach the app's log from
    // the start.
    ffmpeg::routeLogThroughApp();
}

FfmpegVideo::~FfmpegVideo() = default;

// Opens the file on the calling thread and returns a stream even on failure; the caller learns of
// that through `error`.
std::unique_ptr<VideoStream> FfmpegVideo::open(const std::string& path)
{
    return std::make_unique<FfmpegVideoStream>(path, videoOptions, sharedStreams);
}

// Walks the list without a lock, so it belongs on the thread that opens and destroys the streams.
void FfmpegVideo::advance(double seconds)
{
    for (FfmpegVideoStream* stream : sharedStreams->open)
        stream->advance(seconds);
}

}
