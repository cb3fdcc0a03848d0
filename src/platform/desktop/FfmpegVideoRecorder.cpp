/*
 * Records pictures, with optional sound, into an MP4 file holding H.264 video and AAC audio.
 * Opening checks the settings, sets up the encoders and the file, then starts one encoding thread;
 * pictures and samples handed in afterwards pass through a short bounded queue to that thread,
 * which converts, encodes and writes them. Sound taken from another file is not queued: it is
 * pulled along as pictures are encoded, up to the end time of the latest one. Finishing joins the
 * thread first and then flushes sound and video, writes the trailer, closes the file and renames
 * it into place, in that order. The first failure marks the recording broken, and later calls
 * report it instead of continuing.
 */
#include "FfmpegVideoRecorder.h"

#include "FfmpegHandles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <platform/Files.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

    using ffmpeg::Codec;
    using ffmpeg::describe;
    using ffmpeg::Frame;
    using ffmpeg::Input;
    using ffmpeg::Output;
    using ffmpeg::Packet;

    // Appends FFmpeg's description of a negative return code to the message.
    Error failure(const std::string& what, int code) { return Error { what + ": " + describe(code) }; }

    /// The AAC encoder's nearest supported rate: the rate itself when it is one.
    int aacRate(const AVCodec* encoder, int wanted)
    {
        // An encoder without a rate list states no restriction, so the wanted rate passes through.
        if (!encoder->supported_samplerates) return wanted;
        // FFmpeg ends this list with a zero.
        for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
            if (*rate == wanted) return wanted;
        }
        // The fallback is fixed, not computed: a wanted 50000 that is not in the list gives 44100,
        // even if 48000 is listed.
        return 44100;
    }

}

// Holds all of the recording's state, shared between the caller's thread and the encoding thread.
// The thread must be joined before this is destroyed, because it works on these members and a
// joinable std::thread ends the process when destroyed.
struct FfmpegVideoRecorder::State {
    VideoRecordingSettings settings;
    Output output;
    AVStream* videoStream = nullptr;
    Codec video;
    // One reusable frame in the encoder's format; each incoming picture is converted or copied
    // into it.
    Frame picture;
    ffmpeg::Scaler scaler;
    Packet packet;
    // Pictures sent to the encoder so far. It is both the next picture's timestamp and, divided by
    // the frame rate, the length of the recording.
    int pictures = 0;

    // The sound track: encoded from samples (ours or a file's, decoded), or a file's AAC copied.
    AVStream* audioStream = nullptr;
    // Stays empty when a file's AAC is copied; pumpSource tells copying from re-encoding by that.
    Codec audio;
    Frame audioFrame;
    std::vector<std::vector<float>> pending; // per channel, waiting for a whole encoder frame
    // Counted per channel, so it serves directly as the next sound frame's timestamp in units of
    // one sample.
    int64_t samplesEncoded = 0;

    Input source;
    int sourceStream = -1;
    Codec decoder;
    Frame decoded;
    ffmpeg::Resampler resampler;
    Packet sourcePacket; // read ahead: the first packet not yet due
    bool sourcePacketHeld = false;
    bool sourceDone = false;
    // The source stream's first timestamp, in that stream's time base; subtracting it makes the
    // sound begin at the recording's zero.
    int64_t sourceStart = 0;
    // Per-channel count of the file's samples put into `pending`, compared with the limit that
    // cuts the sound at the end.
    int64_t samplesQueued = 0;

    // Atomic because the encoding thread sets it through fail() while the caller reads it without
    // the lock.
    std::atomic<bool> failed { false };
    bool finished = false;

    // Pictures and samples are encoded on a thread of the recorder's own, in the order given, so
    // that the next picture can be drawn meanwhile. Everything above belongs to that thread while
    // it runs; the caller reaches it only through this queue.
    struct Job {
        Bitmap picture; // empty, and so is `planar`: samples
        std::vector<int16_t> samples;
        Yuv420Picture planar;
    };
    // The lock guards the queue, `closing`, `encoderError` and `spares`. One condition variable
    // serves both directions: work arriving for the encoding thread and room appearing for the
    // caller.
    std::thread encoder;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool closing = false;
    std::optional<Error> encoderError; // the first failure on the encoding thread
    std::vector<Yuv420Picture> spares; // planar pictures encoded, for the caller to fill again
    // Touched only from the caller's side, so it needs no lock; `pictures` is the encoding
    // thread's own count and can lag behind it.
    int accepted = 0;

    // Marks the recording broken and passes the error on, so a failing step can return it in one
    // statement.
    Status fail(Error error)
    {
        failed = true;
        return error;
    }

    /// Pictures waiting beyond this hold the caller back: a slow encoder must not fill memory.
    static constexpr size_t MOST_WAITING = 3;

    // Called last in opening, once all that the thread uses is in place.
    void startEncoder()
    {
        encoder = std::thread([this] { encodeJobs(); });
    }

    // The encoding thread's loop. It takes jobs in order and holds the lock only to touch the
    // queue and the shared results, not while encoding, so the caller can queue the next picture
    // meanwhile.
    void encodeJobs()
    {
        std::unique_lock<std::mutex> held(lock);
        while (true) {
            changed.wait(held, [&] { return closing || !jobs.empty(); });
            // Reached with no jobs only when `closing` is set, so jobs queued before the close are
            // still taken first.
            if (jobs.empty()) return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Popping made room, which may release a caller waiting in enqueue.
            changed.notify_all();
            // After a failure the remaining jobs are still taken off the queue but not encoded, so
            // the loop can reach its end.
            const bool skip = encoderError.has_value();
            held.unlock();
            Status status;
            if (!skip)
                status = !job.planar.isEmpty() ? encodePlanar(job.planar)
                    : job.picture.isEmpty()    ? encodeSamples(job.samples)
                                               : encodePicture(job.picture);
            held.lock();
            // The planes go back for reuse whether or not they were encoded. The cap keeps the
            // spare list at three pictures.
            if (!job.planar.isEmpty() && spares.size() < MOST_WAITING)
                spares.push_back(std::move(job.planar));
            // Only the first failure is kept, since it is the one that explains the rest.
            if (!status && !encoderError) encoderError = Error { status.error() };
            changed.notify_all();
        }
    }

    /// Hands a job to the encoding thread; the encoding thread's failure, when there was one.
    Status enqueue(Job job)
    {
        std::unique_lock<std::mutex> held(lock);
        // Blocks while three jobs wait; with one more being encoded, up to four can be alive at
        // once. An encoder failure also ends the wait, so the caller gets the error rather than a
        // place in the queue.
        changed.wait(held, [&] { return jobs.size() < MOST_WAITING || encoderError; });
        if (encoderError) {
            failed = true;
            return *encoderError;
        }
        jobs.push_back(std::move(job));
        changed.notify_all();
        return {};
    }

    /// Waits until the encoding thread has done every job and ended; its failure, if any.
    Status stopEncoder()
    {
        // Joining makes the thread no longer joinable, so the destructor may call this again after
        // finish().
        if (encoder.joinable()) {
            {
                // Set under the lock so that the change cannot fall between the thread's check of
                // its condition and its going to sleep, which would lose the wakeup.
                std::lock_guard<std::mutex> held(lock);
                closing = true;
            }
            changed.notify_all();
            encoder.join();
        }
        // Read without the lock: once the thread is joined nothing else writes it.
        if (encoderError) {
            failed = true;
            return *encoderError;
        }
        return {};
    }

    // Returns a copy taken under the lock, as the encoding thread may be storing the error at that
    // moment.
    std::optional<Error> encodingFailure()
    {
        std::lock_guard<std::mutex> held(lock);
        return encoderError;
    }

    /// Whether another picture may be handed over: the recording still open and its encoder well.
    Status acceptsPictures()
    {
        // The plain flag is tested first, so a failure already noted gives the short "broken"
        // message; the encoder's own error is returned when it is found before that.
        if (failed || finished)
            return Error { "the recording is " + std::string(failed ? "broken" : "finished") };
        if (auto failure = encodingFailure()) {
            failed = true;
            return *failure;
        }
        return {};
    }

    // Converts 32-bit ARGB to 4:2:0 in the shared frame. The bitmap must have the recording's
    // size, which addPicture has checked, because the scaler was made for it.
    Status encodePicture(const Bitmap& bitmap)
    {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before it is overwritten.
        if (int code = av_frame_make_writable(picture.get()); code < 0)
            return fail(failure("no picture", code));
        const uint8_t* planes[] = { reinterpret_cast<const uint8_t*>(bitmap.pixels().data()) };
        // Rows are packed at four bytes a pixel: a 1920-wide picture has a stride of 7680.
        const int strides[] = { bitmap.width() * 4 };
        sws_scale(scaler.get(), planes, strides, 0, bitmap.height(), picture->data, picture->linesize);
        return encodeFrame();
    }

    // Copies planes that are already 4:2:0, without any colour conversion, so their values must
    // already suit the range and matrix that openVideo declares for the stream.
    Status encodePlanar(const Yuv420Picture& planar)
    {
        if (int code = av_frame_make_writable(picture.get()); code < 0)
            return fail(failure("no picture", code));
        av_image_copy_plane(picture->data[0], picture->linesize[0], planar.luma.data(), planar.width,
            planar.width, planar.height);
        // Each colour plane is half the size both ways: a 640 x 480 picture has 307200 luma bytes
        // and 320 x 240 = 76800 in each of the other two.
        av_image_copy_plane(picture->data[1], picture->linesize[1], planar.blue.data(), planar.width / 2,
            planar.width / 2, planar.height / 2);
        av_image_copy_plane(picture->data[2], picture->linesize[2], planar.red.data(), planar.width / 2,
            planar.width / 2, planar.height / 2);
        return encodeFrame();
    }

    // Sends the shared frame to the encoder, writes whatever packets come out, then brings a
    // source file's sound up to the end of this picture.
    Status encodeFrame()
    {
        // The codec's time base is one picture, so the picture's index is its timestamp.
        picture->pts = pictures;
        if (int code = avcodec_send_frame(video.get(), picture.get()); code < 0)
            return fail(failure("encoding a picture failed", code));
        if (auto status = drain(video.get(), videoStream); !status) return status;
        // Counted before the sound is pumped, so the time passed on is the end of this picture: at
        // 25 a second the first one asks for sound up to 0.04 s.
        ++pictures;
        return pumpSource(double(pictures) / settings.framesPerSecond, false);
    }

    // Splits interleaved 16-bit samples into one float list per channel, scaled to -1 up to just
    // under 1: 16384 becomes 0.5. Left-over values that do not fill every channel are dropped.
    Status encodeSamples(const std::vector<int16_t>& samples)
    {
        const size_t channels = pending.size();
        for (size_t at = 0; at + channels <= samples.size(); at += channels)
            for (size_t channel = 0; channel < channels; ++channel)
                pending[channel].push_back(float(samples[at + channel]) / 32768.0f);
        return encodeAudio(false);
    }

    // Writes every packet the encoder has ready. Used for both video and sound, during the
    // recording and after the final flush.
    Status drain(AVCodecContext* codec, AVStream* stream)
    {
        while (true) {
            int code = avcodec_receive_packet(codec, packet.get());
            // EAGAIN means the encoder wants more input, EOF that it has been flushed; both are a
            // normal end here.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
            if (code < 0) return fail(failure("encoding failed", code));
            // The muxer may choose its own stream time base when the header is written, so stamps
            // are converted: with 1/25 and 1/12800, picture 1 becomes 512.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves it blank, so the same packet can
            // be filled again without an unref.
            code = av_interleaved_write_frame(output.get(), packet.get());
            if (code < 0) return fail(failure("writing " + settings.path + " failed", code));
        }
    }

    /// Encodes the waiting samples in whole encoder frames; with `all`, the last part frame too.
    Status encodeAudio(bool all)
    {
        const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        // With 2500 samples waiting and frames of 1024, two frames go out and 452 samples stay;
        // with `all`, those 452 follow as a short frame. The channels are filled equally, so the
        // first one's length stands for all.
        while (!pending.empty() && !pending[0].empty() && (pending[0].size() >= size_t(frameSize) || all)) {
            const int count = int(std::min(pending[0].size(), size_t(frameSize)));
            // Set for each frame, because the last one may be shorter.
            audioFrame->nb_samples = count;
            if (int code = av_frame_make_writable(audioFrame.get()); code < 0)
                return fail(failure("no audio frame", code));
            for (size_t channel = 0; channel < pending.size(); ++channel) {
                auto& samples = pending[channel];
                std::copy_n(samples.begin(), count, reinterpret_cast<float*>(audioFrame->data[channel]));
                samples.erase(samples.begin(), samples.begin() + count);
            }
            audioFrame->pts = samplesEncoded;
            samplesEncoded += count;
            if (int code = avcodec_send_frame(audio.get(), audioFrame.get()); code < 0)
                return fail(failure("encoding sound failed", code));
            if (auto status = drain(audio.get(), audioStream); !status) return status;
        }
        return {};
    }

    /// Queues decoded (or resampled) planar float samples, never past `limit` samples in all.
    void queue(float* const* planes, int count, int64_t limit)
    {
        // With a limit of 48000 and 47500 already queued, a block of 1024 is cut to 500; once the
        // limit is reached the count is 0 and nothing is added.
        count = int(std::max<int64_t>(0, std::min<int64_t>(count, limit - samplesQueued)));
        for (size_t channel = 0; channel < pending.size(); ++channel)
            pending[channel].insert(pending[channel].end(), planes[channel], planes[channel] + count);
        samplesQueued += count;
    }

    // Converts one decoded frame to the encoder's rate, layout and planar floats, then encodes
    // what makes whole frames. A null frame instead asks the resampler for the samples it still
    // holds back.
    Status resampleAndQueue(const AVFrame* frame, int64_t limit)
    {
        // An upper bound that includes samples buffered inside the resampler; the real number is
        // what swr_convert returns.
        const int room = swr_get_out_samples(resampler.get(), frame ? frame->nb_samples : 0);
        if (room <= 0) return {};
        std::vector<std::vector<float>> planes(pending.size(), std::vector<float>(size_t(room)));
        std::vector<uint8_t*> out(planes.size());
        for (size_t channel = 0; channel < planes.size(); ++channel)
            out[channel] = reinterpret_cast<uint8_t*>(planes[channel].data());
        const int made = swr_convert(resampler.get(), out.data(), room,
            frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
            frame ? frame->nb_samples : 0);
        if (made < 0) return fail(failure("converting sound failed", made));
        std::vector<float*> pointers(planes.size());
        for (size_t channel = 0; channel < planes.size(); ++channel)
            pointers[channel] = planes[channel].data();
        queue(pointers.data(), made, limit);
        return encodeAudio(false);
    }

    // Takes every frame the decoder has ready and passes it on, until it wants another packet or
    // has been drained.
    Status decodeAvailable(int64_t limit)
    {
        while (true) {
            int code = avcodec_receive_frame(decoder.get(), decoded.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return {};
            // A damaged stretch of sound is skipped rather than ending the recording.
            if (code < 0) return {};
            auto status = resampleAndQueue(decoded.get(), limit);
            av_frame_unref(decoded.get());
            if (!status) return status;
        }
    }

    /// Brings the file's sound up to `seconds` of the recording; `last` ends it there.
    Status pumpSource(double seconds, bool last)
    {
        if (!source || sourceDone) return {};
        // The sound source is read by packets, and one that starts too late is kept in
        // `sourcePacket` for the next call, so nothing is read twice or lost between pictures.
        AVStream* in = source->streams[sourceStream];
        // Only the end cuts the sound: a packet decoded early may run a little past the pictures so far.
        const int64_t limit = audio && last ? int64_t(std::llround(seconds * audio->sample_rate)) : INT64_MAX;
        // The limit is in encoder samples per channel: 250 pictures at 25 a second last 10 s,
        // which at 48000 gives 480000.
        while (!sourceDone) {
            if (!sourcePacketHeld) {
                int code = av_read_frame(source.get(), sourcePacket.get());
                if (code == AVERROR_EOF) {
                    sourceDone = true;
                    break;
                }
                if (code < 0)
                    return fail(
                        failure("reading the sound of " + settings.audioSourceFile + " failed", code));
                // Packets of the file's other streams, such as its video, are dropped.
                if (sourcePacket->stream_index != sourceStream) {
                    av_packet_unref(sourcePacket.get());
                    continue;
                }
                sourcePacketHeld = true;
            }
            const int64_t stamp = sourcePacket->pts != AV_NOPTS_VALUE ? sourcePacket->pts : sourcePacket->dts;
            // Seconds from the start of the sound. A packet without any timestamp counts as time
            // 0, so it is taken at once rather than held.
            const double at
                = stamp == AV_NOPTS_VALUE ? 0 : double(stamp - sourceStart) * av_q2d(in->time_base);
            // Not yet due: the packet stays held. If pictures reach 0.04 s, a packet at 0.043 s
            // waits for the next picture; at the end of the recording it is left out.
            if (at >= seconds) {
                if (last) sourceDone = true;
                break;
            }
            sourcePacketHeld = false;
            if (!audio) {
                // Already AAC: copied as it is, restamped from the recording's start.
                if (sourcePacket->pts != AV_NOPTS_VALUE) sourcePacket->pts -= sourceStart;
                if (sourcePacket->dts != AV_NOPTS_VALUE) sourcePacket->dts -= sourceStart;
                av_packet_rescale_ts(sourcePacket.get(), in->time_base, audioStream->time_base);
                sourcePacket->stream_index = audioStream->index;
                // The byte position belonged to the source file and means nothing in this one.
                sourcePacket->pos = -1;
                int code = av_interleaved_write_frame(output.get(), sourcePacket.get());
                av_packet_unref(sourcePacket.get());
                if (code < 0) return fail(failure("writing " + settings.path + " failed", code));
                continue;
            }
            int code = avcodec_send_packet(decoder.get(), sourcePacket.get());
            av_packet_unref(sourcePacket.get());
            if (code < 0 && code != AVERROR(EAGAIN)) continue; // a damaged packet is skipped
            if (auto status = decodeAvailable(limit); !status) return status;
        }
        // The decoder is drained before the resampler because its last frames still pass through
        // it; both stay under the limit.
        if (last && decoder) {
            avcodec_send_packet(decoder.get(), nullptr);
            if (auto status = decodeAvailable(limit); !status) return status;
            if (auto status = resampleAndQueue(nullptr, limit); !status) return status;
        }
        return {};
    }

    // Opens the H.264 encoder and prepares the frame and the converter from ARGB. They are built
    // in locals and moved into the state only when all of them have succeeded.
    Status openVideo()
    {
        const AVCodec* found = avcodec_find_encoder_by_name("libx264");
        if (!found) return Error { "no H.264 found (libx264) in this FFmpeg" };
        videoStream = avformat_new_stream(output.get(), nullptr);
        Codec codec(avcodec_alloc_context3(found));
        if (!videoStream || !codec) return Error { "out of memory opening the video found" };
        codec->width = settings.width;
        codec->height = settings.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational { 1, settings.framesPerSecond };
        codec->framerate = AVRational { settings.framesPerSecond, 1 };
        // At most two seconds between key frames, 60 pictures at 30 a second, which bounds how far
        // a player must decode after a seek.
        codec->gop_size = settings.framesPerSecond * 2;
        codec->thread_count = settings.threads;
        // Limited range with BT.601 colours. The tags only describe the data, so they must agree
        // with what the scaler produces and with the planes given to encodePlanar.
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        codec->color_primaries = AVCOL_PRI_SMPTE170M;
        codec->color_trc = AVCOL_TRC_SMPTE170M;
        // MP4 keeps the codec's headers once in the stream description rather than in the
        // pictures, so the encoder must put them there.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* raw = nullptr;
        av_dict_set(&raw, "preset", settings.preset.c_str(), 0);
        av_dict_set(&raw, "crf", std::to_string(settings.quality).c_str(), 0);
        ffmpeg::Dictionary options;
        int code = avcodec_open2(codec.get(), found, &raw);
        // avcodec_open2 replaces the dictionary with the options it did not use; it is handed to
        // an owner here, before the check, so it is freed on failure too.
        options.reset(raw);
        if (code < 0) return failure("the H.264 found would not open", code);
        code = avcodec_parameters_from_context(videoStream->codecpar, codec.get());
        if (code < 0) return failure("the video stream would not take the found", code);
        videoStream->time_base = codec->time_base;
        videoStream->avg_frame_rate = codec->framerate;

        Frame frame(av_frame_alloc());
        if (!frame) return Error { "out of memory for a picture" };
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = settings.width;
        frame->height = settings.height;
        frame->color_range = AVCOL_RANGE_MPEG;
        frame->colorspace = AVCOL_SPC_SMPTE170M;
        if ((code = av_frame_get_buffer(frame.get(), 0)) < 0) return failure("no picture buffer", code);
        // RGB32 is FFmpeg's name for 0xAARRGGBB words in the machine's own byte order.
        ffmpeg::Scaler converter(sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB32,
            settings.width, settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!converter) return Error { "no picture converter" };
        video = std::move(codec);
        picture = std::move(frame);
        scaler = std::move(converter);
        return {};
    }

    /// The AAC found for `rate` and `channels`.
    Status openAudioEncoder(int rate, int channels)
    {
        const AVCodec* found = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!found) return Error { "no AAC found in this FFmpeg" };
        Codec codec(avcodec_alloc_context3(found));
        audioStream = avformat_new_stream(output.get(), nullptr);
        if (!codec || !audioStream) return Error { "out of memory opening the sound found" };
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = aacRate(found, rate);
        // Refused rather than resampled, since samples given at another rate would play at the
        // wrong speed. openSource picks a supported rate beforehand and resamples to it.
        if (codec->sample_rate != rate)
            return Error { "AAC cannot carry " + std::to_string(rate) + " samples a second" };
        av_channel_layout_default(&codec->ch_layout, channels);
        codec->bit_rate = settings.audioBitRate;
        codec->time_base = AVRational { 1, codec->sample_rate };
        if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(codec.get(), found, nullptr);
        if (code < 0) return failure("the AAC found would not open", code);
        code = avcodec_parameters_from_context(audioStream->codecpar, codec.get());
        if (code < 0) return failure("the sound stream would not take the found", code);
        audioStream->time_base = codec->time_base;

        Frame frame(av_frame_alloc());
        if (!frame) return Error { "out of memory for sound" };
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = codec->sample_rate;
        // The buffer is allocated for one full encoder frame, the most that encodeAudio copies at
        // a time.
        frame->nb_samples = codec->frame_size > 0 ? codec->frame_size : 1024;
        if ((code = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout)) < 0)
            return failure("no sound layout", code);
        if ((code = av_frame_get_buffer(frame.get(), 0)) < 0) return failure("no sound buffer", code);
        // The number of lists is the channel count that the encoding and resampling methods work
        // by.
        pending.assign(size_t(channels), {});
        audio = std::move(codec);
        audioFrame = std::move(frame);
        return {};
    }

    // Opens the file whose sound goes into the recording. AAC is set up to be copied packet by
    // packet; anything else gets a decoder, a resampler and an AAC encoder.
    Status openSource()
    {
        AVFormatContext* raw = nullptr;
        int code = avformat_open_input(&raw, settings.audioSourceFile.c_str(), nullptr, nullptr);
        if (code < 0)
            return failure("the sound source " + settings.audioSourceFile + " would not open", code);
        Input in(raw);
        if ((code = avformat_find_stream_info(in.get(), nullptr)) < 0)
            return failure("the sound source " + settings.audioSourceFile + " is unreadable", code);
        const AVCodec* codecOfSource = nullptr;
        const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codecOfSource, 0);
        if (index < 0) return Error { settings.audioSourceFile + " has no sound" };
        AVStream* stream = in->streams[index];
        // Some files start their sound at a nonzero stamp; without one, zero is assumed.
        sourceStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;

        if (stream->codecpar->codec_id == AV_CODEC_ID_AAC) {
            audioStream = avformat_new_stream(output.get(), nullptr);
            if (!audioStream) return Error { "out of memory for the sound stream" };
            if ((code = avcodec_parameters_copy(audioStream->codecpar, stream->codecpar)) < 0)
                return failure("the sound could not be copied", code);
            // The tag belongs to the source's container; zero lets the MP4 muxer choose its own.
            audioStream->codecpar->codec_tag = 0;
            audioStream->time_base = stream->time_base;
        } else {
            if (!codecOfSource) return Error { "no decoder for the sound of " + settings.audioSourceFile };
            Codec decoding(avcodec_alloc_context3(codecOfSource));
            if (!decoding) return Error { "out of memory for a sound decoder" };
            if ((code = avcodec_parameters_to_context(decoding.get(), stream->codecpar)) < 0
                || (code = avcodec_open2(decoding.get(), codecOfSource, nullptr)) < 0)
                return failure("the sound of " + settings.audioSourceFile + " cannot be decoded", code);
            // Sound with more than two channels, such as 5.1, is mixed down to stereo by the
            // resampler.
            const int channels = std::clamp(decoding->ch_layout.nb_channels, 1, 2);
            const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            const int rate = aac ? aacRate(aac, decoding->sample_rate) : 44100;
            // Must come before the resampler is made, which takes its output layout from the
            // opened encoder.
            if (auto status = openAudioEncoder(rate, channels); !status) return status;
            SwrContext* made = nullptr;
            code = swr_alloc_set_opts2(&made, &audio->ch_layout, AV_SAMPLE_FMT_FLTP, rate,
                &decoding->ch_layout, decoding->sample_fmt, decoding->sample_rate, 0, nullptr);
            ffmpeg::Resampler converter(made);
            if (code < 0 || (code = swr_init(converter.get())) < 0)
                return failure("no sound converter", code);
            decoder = std::move(decoding);
            resampler = std::move(converter);
            decoded.reset(av_frame_alloc());
            if (!decoded) return Error { "out of memory for sound" };
        }
        sourcePacket.reset(av_packet_alloc());
        if (!sourcePacket) return Error { "out of memory for sound" };
        // Set last: pumpSource does nothing while `source` is empty.
        sourceStream = index;
        source = std::move(in);
        return {};
    }
};

// Takes a state that open() has completely set up, with its encoding thread already running.
FfmpegVideoRecorder::FfmpegVideoRecorder(std::unique_ptr<State> state)
    : recorderState(std::move(state))
{
}

// Joins the encoding thread, which first works through the jobs still queued. Unless the recording
// was finished, the partial file is then deleted.
FfmpegVideoRecorder::~FfmpegVideoRecorder()
{
    (void)recorderState->stopEncoder();
    if (recorderState->finished) return;
    // Copied out before the state that holds the path is released.
    const std::string partial = files::temporaryPathFor(recorderState->settings.path);
    recorderState.reset(); // closes the file first
    (void)files::remove(partial);
}

// Checks the settings before touching anything, so a bad request leaves no trace. Sizes must be
// even because 4:2:0 colour planes have half the width and height.
Result<std::unique_ptr<FfmpegVideoRecorder>> FfmpegVideoRecorder::open(const VideoRecordingSettings& settings)
{
    ffmpeg::routeLogThroughApp();
    if (settings.path.empty()) return Error { "a recording needs a file name" };
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2)
        return Error { "a recording's picture size must be even and positive, not "
            + std::to_string(settings.width) + " x " + std::to_string(settings.height) };
    if (settings.framesPerSecond <= 0 || settings.framesPerSecond > 240)
        return Error { "a recording's frame rate must be 1 to 240, not "
            + std::to_string(settings.framesPerSecond) };
    if (settings.audio == RecordingAudio::Samples && (settings.channels < 1 || settings.channels > 2))
        return Error { "recorded sound has 1 or 2 channels, not " + std::to_string(settings.channels) };
    if (settings.audio == RecordingAudio::File && settings.audioSourceFile.empty())
        return Error { "a recording with a file's sound needs the file's name" };

    auto state = std::make_unique<State>();
    state->settings = settings;
    AVFormatContext* raw = nullptr;
    // Written beside the target and renamed over it when complete: a failed or abandoned recording
    // never leaves a torn file where a finished one is expected, nor replaces an older one.
    const std::string partial = files::temporaryPathFor(settings.path);
    int code = avformat_alloc_output_context2(&raw, nullptr, "mp4", partial.c_str());
    if (code < 0 || !raw) return failure("no MP4 writer", code);
    state->output.reset(raw);
    state->packet.reset(av_packet_alloc());
    if (!state->packet) return Error { "out of memory for a packet" };

    if (auto status = state->openVideo(); !status) return Error { status.error() };
    if (settings.audio == RecordingAudio::Samples) {
        if (auto status = state->openAudioEncoder(settings.sampleRate, settings.channels); !status)
            return Error { status.error() };
    } else if (settings.audio == RecordingAudio::File) {
        if (auto status = state->openSource(); !status) return Error { status.error() };
    }

    // The file is created only here, after the encoders have opened, so the earlier returns have
    // nothing to delete.
    if ((code = avio_open(&state->output->pb, partial.c_str(), AVIO_FLAG_WRITE)) < 0)
        return failure("cannot write " + settings.path, code);
    AVDictionary* rawOptions = nullptr;
    // Has the muxer move the index to the front when the trailer is written, so playback can begin
    // before the whole file has been read.
    av_dict_set(&rawOptions, "movflags", "+faststart", 0);
    code = avformat_write_header(state->output.get(), &rawOptions);
    av_dict_free(&rawOptions);
    if (code < 0) {
        // Releases the output before its file is removed.
        state.reset();
        (void)files::remove(partial);
        return failure("cannot start " + settings.path, code);
    }
    state->startEncoder();
    return std::unique_ptr<FfmpegVideoRecorder>(new FfmpegVideoRecorder(std::move(state)));
}

// Copies the picture so that the caller keeps its own; the moving overload avoids that cost.
Status FfmpegVideoRecorder::addPicture(const Bitmap& picture) { return addPicture(Bitmap(picture)); }

// Queues a picture and may block while the queue is full. Success means accepted, not encoded: a
// later encoding failure shows up in a following call or in finish().
Status FfmpegVideoRecorder::addPicture(Bitmap&& picture)
{
    State& s = *recorderState;
    if (auto open = s.acceptsPictures(); !open) return open;
    // A wrong size is refused without breaking the recording, so pictures of the right size may
    // still follow.
    if (picture.width() != s.settings.width || picture.height() != s.settings.height)
        return Error { "a " + std::to_string(picture.width()) + " x " + std::to_string(picture.height())
            + " picture in a " + std::to_string(s.settings.width) + " x " + std::to_string(s.settings.height)
            + " recording" };
    if (auto status = s.enqueue(State::Job { std::move(picture), {}, {} }); !status) return status;
    ++s.accepted;
    return {};
}

// As for a bitmap, but the plane sizes are checked too, since encodePlanar reads them by the
// recording's dimensions. A picture refused by these checks stays with the caller; one refused by
// the queue has already been moved away.
Status FfmpegVideoRecorder::addPicture(Yuv420Picture&& picture)
{
    State& s = *recorderState;
    if (auto open = s.acceptsPictures(); !open) return open;
    if (picture.width != s.settings.width || picture.height != s.settings.height
        || picture.luma.size() != size_t(picture.width) * size_t(picture.height)
        || picture.blue.size() != size_t(picture.width / 2) * size_t(picture.height / 2)
        || picture.red.size() != picture.blue.size())
        return Error { "a " + std::to_string(picture.width) + " x " + std::to_string(picture.height)
            + " planar picture in a " + std::to_string(s.settings.width) + " x "
            + std::to_string(s.settings.height) + " recording" };
    if (auto status = s.enqueue(State::Job { Bitmap(), {}, std::move(picture) }); !status) return status;
    ++s.accepted;
    return {};
}

// Hands back planes that have been encoded, or new ones when none are spare, which saves an
// allocation per picture. A reused one still holds its old picture, so the caller must fill it
// completely.
Yuv420Picture FfmpegVideoRecorder::sparePicture()
{
    State& s = *recorderState;
    {
        std::lock_guard<std::mutex> held(s.lock);
        if (!s.spares.empty()) {
            Yuv420Picture spare = std::move(s.spares.back());
            s.spares.pop_back();
            return spare;
        }
    }
    return Yuv420Picture(s.settings.width, s.settings.height);
}

// `frames` counts samples per channel, interleaved: 480 stereo frames are 960 values. They are
// copied, so the buffer may be reused on return; the call can block like addPicture.
Status FfmpegVideoRecorder::addAudio(const int16_t* samples, size_t frames)
{
    State& s = *recorderState;
    if (s.failed || s.finished)
        return Error { "the recording is " + std::string(s.failed ? "broken" : "finished") };
    if (s.settings.audio != RecordingAudio::Samples) return Error { "this recording takes no samples" };
    const size_t channels = size_t(s.settings.channels);
    return s.enqueue(State::Job { Bitmap(), std::vector<int16_t>(samples, samples + frames * channels), {} });
}

// Completes the recording; calling it again after success does nothing. On failure `finished`
// stays false, so the destructor removes the partial file.
Status FfmpegVideoRecorder::finish()
{
    State& s = *recorderState;
    if (s.finished) return {};
    if (s.failed) return Error { "the recording is broken" };
    // The encoding thread has ended from here on: the rest runs on this one.
    if (auto status = s.stopEncoder(); !status) return status;
    // Cuts a source file's sound at the length of the pictures, which can be read freely now that
    // the thread has ended.
    if (auto status = s.pumpSource(double(s.pictures) / s.settings.framesPerSecond, true); !status)
        return status;
    if (s.audio) {
        if (auto status = s.encodeAudio(true); !status) return status;
        // A null frame tells the encoder that no more input comes, so drain can collect the
        // packets it was holding back.
        avcodec_send_frame(s.audio.get(), nullptr);
        if (auto status = s.drain(s.audio.get(), s.audioStream); !status) return status;
    }
    avcodec_send_frame(s.video.get(), nullptr);
    if (auto status = s.drain(s.video.get(), s.videoStream); !status) return status;
    // The trailer needs every packet written first, and the file must be closed before the rename
    // makes it visible under its final name.
    if (int code = av_write_trailer(s.output.get()); code < 0)
        return s.fail(failure("cannot complete " + s.settings.path, code));
    if (int code = avio_closep(&s.output->pb); code < 0)
        return s.fail(failure("cannot close " + s.settings.path, code));
    if (auto status = files::commitTemporary(s.settings.path); !status)
        return s.fail(Error { status.error() });
    s.finished = true;
    return {};
}

// Counts pictures accepted into the queue, so it can include some that are not yet encoded.
int FfmpegVideoRecorder::picturesWritten() const { return recorderState->accepted; }

}
