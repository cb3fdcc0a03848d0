/*
 * Records short synthetic clips and reads them back with FFmpeg's own libraries, so the checks
 * rest on the finished file and not on what the recorder reports. The record helper takes a
 * recorder from open through pictures and samples to finish; probe then decodes the result, and
 * topLevelBoxes lists the order of the container's parts. Pictures carry their index as a grey
 * level and the tone has a known loudness, so order and sound can still be measured after lossy
 * coding. Other tests cover refused settings, an abandoned recording and where the libraries'
 * messages go.
 */
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <platform/Log.h>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <support/PixelProbe.h>
#include <support/TempDirectory.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace platform;

namespace {

// Opaque ARGB words, the same layout that AV_PIX_FMT_RGB32 gives a 32-bit integer, so decoded
// pixels can be compared with them directly.
constexpr uint32_t LEFT = 0xFFD02828;
constexpr uint32_t RIGHT = 0xFF2848C8;

/// Picture i: a red left half and a blue right half, with a band at the top whose grey level counts
/// the pictures, so that order and timing can be read back.
Bitmap syntheticPicture(int width, int height, int index)
{
    Bitmap picture(width, height, LEFT);
    picture.fillRect({ double(width) / 2, 0, double(width) / 2, double(height) }, RIGHT);
    // Each picture is 9 levels brighter than the last, enough to tell neighbours apart after
    // coding. Picture 26 has 254 and from picture 27 on the level stays at 255, so later pictures
    // cannot be told apart.
    const uint32_t grey = uint32_t(std::min(255, 20 + index * 9));
    // Drawn last so that it covers both halves. It is 16 rows high, which puts row 8, where probe
    // samples it, in the middle.
    picture.fillRect({ 0, 0, double(width), 16 }, 0xFF000000 | grey << 16 | grey << 8 | grey);
    return picture;
}

/// A tone in interleaved 16-bit samples.
std::vector<int16_t> tone(int rate, int channels, double seconds, double frequency = 440)
{
    std::vector<int16_t> samples;
    // Frames count one moment across all channels: two seconds at 44100 make 88200 frames, or
    // 176400 values in stereo, with the same value in each channel.
    const int frames = int(rate * seconds);
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(int16_t(std::lround(16000 * std::sin(2 * M_PI * frequency * i / rate))));
    return samples;
}

/// What a file holds, read back through libavformat and the decoders.
struct Probe {
    std::string format;
    double duration = 0;
    int width = 0, height = 0;
    std::string pixelFormat;
    std::string videoCodec;
    double frameRate = 0;
    // Counted while decoding, not taken from the file's header.
    int pictures = 0;
    std::vector<uint32_t> probes; // of the picture asked for: left middle, right middle, the band
    bool hasAudio = false;
    std::string audioCodec;
    int sampleRate = 0, channels = 0;
    double audioSeconds = 0; // decoded
    // Measured on the first channel, with full scale as 1.
    double audioRms = 0;
};

// Decodes the whole file and gathers what the tests compare. A file that does not open gives a
// default Probe, so the caller's expectations fail on empty values. Pictures are numbered from 0,
// and a number past the end leaves probes empty.
Probe probe(const std::string& path, int pictureToProbe)
{
    Probe result;
    AVFormatContext* raw = nullptr;
    // With a null pointer passed in, libavformat allocates the context itself and frees it again
    // on failure, so nothing needs closing before this return.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return result;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        raw, [](AVFormatContext* f) { avformat_close_input(&f); });
    avformat_find_stream_info(format.get(), nullptr);
    result.format = format->iformat->name;
    // The container's duration is in units of AV_TIME_BASE, a millionth of a second, so 2000000
    // becomes 2.0.
    result.duration = double(format->duration) / AV_TIME_BASE;

    using Codec = std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>;
    auto freeCodec = [](AVCodecContext* c) { avcodec_free_context(&c); };
    Codec video(nullptr, freeCodec), audio(nullptr, freeCodec);
    // An index of -1 means no such stream was found, and it matches no packet below.
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        // Moved into video or audio only for the first stream of its kind; otherwise it is freed
        // at the end of this pass of the loop.
        Codec codec(avcodec_alloc_context3(decoder), freeCodec);
        avcodec_parameters_to_context(codec.get(), stream->codecpar);
        // A stream that cannot be decoded is passed over and so counts as absent in the result.
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) continue;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = int(i);
            result.width = stream->codecpar->width;
            result.height = stream->codecpar->height;
            result.pixelFormat = av_get_pix_fmt_name(AVPixelFormat(stream->codecpar->format));
            result.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
            result.frameRate = av_q2d(stream->avg_frame_rate);
            video = std::move(codec);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
            audioIndex = int(i);
            result.hasAudio = true;
            result.audioCodec = avcodec_get_name(stream->codecpar->codec_id);
            result.sampleRate = stream->codecpar->sample_rate;
            result.channels = stream->codecpar->ch_layout.nb_channels;
            audio = std::move(codec);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double sumSquares = 0;
    long long samples = 0;
    auto takeVideo = [&] {
        // One packet may yield no picture or several, so the decoder is emptied until it has
        // nothing more to give.
        while (avcodec_receive_frame(video.get(), frame) == 0) {
            // The comparison uses the count before it is raised, so the first picture is number 0.
            if (result.pictures++ == pictureToProbe) {
                std::vector<uint32_t> rgb(size_t(frame->width) * size_t(frame->height));
                // Source and target have the same size, so point sampling serves and no scaling
                // filter mixes neighbouring pixels.
                SwsContext* back = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                    frame->width, frame->height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
                uint8_t* out[] = { reinterpret_cast<uint8_t*>(rgb.data()) };
                int strides[] = { frame->width * 4 };
                sws_scale(back, frame->data, frame->linesize, 0, frame->height, out, strides);
                sws_freeContext(back);
                const int w = frame->width, h = frame->height;
                // For 320 x 240 this reads row 120 at columns 80 and 240, the middles of the two
                // halves, and row 8 at column 160 in the band.
                result.probes = { rgb[size_t(h / 2 * w + w / 4)], rgb[size_t(h / 2 * w + 3 * w / 4)],
                    rgb[size_t(8 * w + w / 2)] };
            }
            av_frame_unref(frame);
        }
    };
    auto takeAudio = [&] {
        while (avcodec_receive_frame(audio.get(), frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i) {
                // FFmpeg's AAC decoder gives planar floats, so plane 0 is the first channel alone.
                // Audio in another sample format would be misread here.
                const float value = reinterpret_cast<const float*>(frame->extended_data[0])[i];
                sumSquares += double(value) * value;
            }
            samples += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format.get(), packet) >= 0) {
        if (packet->stream_index == videoIndex && video) {
            avcodec_send_packet(video.get(), packet);
            takeVideo();
        } else if (packet->stream_index == audioIndex && audio) {
            avcodec_send_packet(audio.get(), packet);
            takeAudio();
        }
        av_packet_unref(packet);
    }
    if (video) {
        // A null packet tells the decoder that the stream has ended, and it hands over the
        // pictures it still holds for reordering. Without it the count would come out short.
        avcodec_send_packet(video.get(), nullptr);
        takeVideo();
    }
    if (audio) {
        avcodec_send_packet(audio.get(), nullptr);
        takeAudio();
        // Samples were counted per channel, so dividing by the rate gives seconds whatever the
        // number of channels.
        result.audioSeconds = double(samples) / result.sampleRate;
        result.audioRms = samples ? std::sqrt(sumSquares / double(samples)) : 0;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return result;
}

/// The top-level boxes of an MP4 file, in order.
std::vector<std::string> topLevelBoxes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> boxes;
    while (file) {
        unsigned char header[8];
        // A box starts with a 4 byte big-endian size and a 4 character type.
        if (!file.read(reinterpret_cast<char*>(header), 8)) break;
        uint64_t size
            = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        // The size includes the 8 bytes already read. Below 8 this subtraction wraps, but the
        // branches that follow either replace the value or leave the loop.
        uint64_t skip = size - 8;
        // A size of 1 says that the real one follows as 64 bits, which makes the header 16 bytes
        // long.
        if (size == 1) {
            unsigned char large[8];
            file.read(reinterpret_cast<char*>(large), 8);
            size = 0;
            for (unsigned char byte : large)
                size = size << 8 | byte;
            skip = size - 16;
        } else if (size < 8) {
            // A size of 0 means that the box runs to the end of the file, so no other can follow;
            // its name is already in the list.
            break;
        }
        file.seekg(std::streamoff(skip), std::ios::cur);
    }
    return boxes;
}

// Makes a whole recording and returns the first error met. All pictures go in before any samples,
// and leaving early destroys the recorder without finishing the file.
Status record(const VideoRecordingSettings& settings, int pictures, const std::vector<int16_t>& samples = {})
{
    auto recorder = FfmpegVideoRecorder::open(settings);
    if (!recorder) return Error { recorder.error() };
    for (int i = 0; i < pictures; ++i) {
        if (auto status = (*recorder)->addPicture(syntheticPicture(settings.width, settings.height, i));
            !status)
            return status;
    }
    if (!samples.empty()) {
        // addAudio takes a count of frames, not of values: 176400 stereo values are 88200 frames.
        if (auto status = (*recorder)->addAudio(samples.data(), samples.size() / size_t(settings.channels));
            !status)
            return status;
    }
    return (*recorder)->finish();
}

}

TEST(FfmpegVideoRecorderTest, PicturesAndSamplesMakeAFastStartMp4)
{
    support::TempDirectory folder;
    VideoRecordingSettings settings;
    settings.path = folder.file("clip.mp4");
    settings.width = 320;
    settings.height = 240;
    settings.framesPerSecond = 12;
    settings.audio = RecordingAudio::Samples;
    // 24 pictures at 12 a second last 2 seconds, the same as the tone.
    ASSERT_TRUE(record(settings, 24, tone(44100, 2, 2.0)).ok());

    const Probe clip = probe(settings.path, 12);
    EXPECT_NE(clip.format.find("mp4"), std::string::npos);
    // The tolerance leaves room for AAC's fixed blocks of 1024 samples, about 23 ms each at 44100,
    // which seldom end exactly with the clip.
    EXPECT_NEAR(clip.duration, 2.0, 0.1);
    EXPECT_EQ(clip.videoCodec, "h264");
    EXPECT_EQ(clip.width, 320);
    EXPECT_EQ(clip.height, 240);
    EXPECT_EQ(clip.pixelFormat, "yuv420p");
    EXPECT_DOUBLE_EQ(clip.frameRate, 12);
    EXPECT_EQ(clip.pictures, 24);
    ASSERT_EQ(clip.probes.size(), 3u);
    // Lossy coding and the conversion to YUV and back shift colours a little, hence a tolerance
    // and not equality.
    EXPECT_TRUE(support::colorNear(clip.probes[0], LEFT, 8));
    EXPECT_TRUE(support::colorNear(clip.probes[1], RIGHT, 8));
    // Picture 12's band: grey 20 + 12 x 9.
    EXPECT_TRUE(support::colorNear(clip.probes[2], 0xFF808080, 6));

    EXPECT_TRUE(clip.hasAudio);
    EXPECT_EQ(clip.audioCodec, "aac");
    EXPECT_EQ(clip.sampleRate, 44100);
    EXPECT_EQ(clip.channels, 2);
    EXPECT_NEAR(clip.audioSeconds, 2.0, 0.1);
    // A sine's RMS is its peak divided by the square root of 2: 16000 / 32768 = 0.488, which gives
    // about 0.345.
    EXPECT_NEAR(clip.audioRms, 16000.0 / 32768 / std::sqrt(2.0), 0.03);

    // The index comes before the pictures, so playback can start while the file downloads.
    const auto boxes = topLevelBoxes(settings.path);
    auto index = std::find(boxes.begin(), boxes.end(), "moov");
    auto data = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both boxes must be found first: a missing "mdat" would be the end iterator, and the
    // comparison below would then pass.
    ASSERT_NE(index, boxes.end());
    ASSERT_NE(data, boxes.end());
    EXPECT_LT(index, data);
}

// Gives the recorder sound files longer than the pictures, one already AAC and one PCM, and
// expects both to come out as AAC cut to the length of the pictures.
TEST(FfmpegVideoRecorderTest, AFilesSoundIsCopiedOrEncodedAndEndsWithThePictures)
{
    support::TempDirectory folder;
    // An AAC source: a recording of its own, three seconds long.
    VideoRecordingSettings source;
    source.path = folder.file("source.mp4");
    source.width = 64;
    source.height = 48;
    source.audio = RecordingAudio::Samples;
    // The frame rate is left at its default of 12 a second, so 36 pictures last the 3 seconds of
    // the tone.
    ASSERT_TRUE(record(source, 36, tone(44100, 2, 3.0)).ok());

    // A PCM source: a mono WAV file at 22050 samples a second, four seconds long.
    const std::string wav = folder.file("source.wav");
    {
        const auto samples = tone(22050, 1, 4.0, 330);
        // The stream closes at the end of this block, so the file is complete before the recorder
        // reads it.
        std::ofstream out(wav, std::ios::binary);
        // Numbers are written in the machine's byte order, which agrees with WAV's little-endian
        // fields on a little-endian machine.
        auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = uint32_t(samples.size() * 2);
        out << "RIFF";
        // This size leaves out the first 8 bytes of the file: the header has 44 bytes, so 36 of
        // them remain, plus the samples.
        put32(36 + bytes);
        out << "WAVEfmt ";
        // A 16 byte format block: PCM, one channel, the sample rate, 22050 x 2 bytes a second, 2
        // bytes a frame and 16 bits a sample.
        put32(16);
        put16(1);
        put16(1);
        put32(22050);
        put32(22050 * 2);
        put16(2);
        put16(16);
        out << "data";
        put32(bytes);
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
    }

    struct Case {
        const char* name;
        std::string file;
        int sampleRate, channels;
    };
    const Case cases[] = { { "copied AAC", source.path, 44100, 2 }, { "encoded PCM", wav, 22050, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoRecordingSettings settings;
        settings.path = folder.file(std::string(c.name) + ".mp4");
        settings.width = 160;
        settings.height = 90;
        settings.audio = RecordingAudio::File;
        settings.audioSourceFile = c.file;
        ASSERT_TRUE(record(settings, 18, {}).ok()); // 1.5 s of pictures

        const Probe clip = probe(settings.path, 0);
        EXPECT_EQ(clip.pictures, 18);
        EXPECT_TRUE(clip.hasAudio);
        EXPECT_EQ(clip.audioCodec, "aac");
        EXPECT_EQ(clip.sampleRate, c.sampleRate);
        EXPECT_EQ(clip.channels, c.channels);
        // The sources last 3 and 4 seconds, so 1.5 shows that the sound was cut with the pictures.
        EXPECT_NEAR(clip.audioSeconds, 1.5, 0.1);
        // The full tone measures about 0.345, so anything above 0.2 rules out a silent or mostly
        // empty track.
        EXPECT_GT(clip.audioRms, 0.2);
        EXPECT_NEAR(clip.duration, 1.5, 0.1);
    }
}

TEST(FfmpegVideoRecorderTest, BadRequestsAreRefusedWithAReason)
{
    support::TempDirectory folder;
    VideoRecordingSettings good;
    good.path = folder.file("good.mp4");
    good.width = 64;
    good.height = 48;

    struct Case {
        const char* name;
        VideoRecordingSettings settings;
        const char* words;
    };
    // Applies one change to a copy of valid settings, so a refusal can only be due to that change.
    auto with = [&](auto change) {
        VideoRecordingSettings settings = good;
        change(settings);
        return settings;
    };
    // The settings hold only paths, so the last case can name silent.mp4 before it is recorded; it
    // must exist by the time the loop runs. Each case looks for a few telling words and not the
    // whole message. A height of zero is refused in the same words as an odd width.
    const Case cases[] = {
        { "odd width", with([](auto& s) { s.width = 63; }), "even" },
        { "no size", with([](auto& s) { s.height = 0; }), "even" },
        { "no rate", with([](auto& s) { s.framesPerSecond = 0; }), "frame rate" },
        { "no folder", with([&](auto& s) { s.path = folder.file("missing/clip.mp4"); }), "cannot write" },
        { "three channels", with([](auto& s) {
             s.audio = RecordingAudio::Samples;
             s.channels = 3;
         }),
            "channels" },
        { "missing sound file", with([&](auto& s) {
             s.audio = RecordingAudio::File;
             s.audioSourceFile = folder.file("nothing.wav");
         }),
            "would not open" },
        { "a file without sound", with([&](auto& s) {
             s.audio = RecordingAudio::File;
             s.audioSourceFile = folder.file("silent.mp4");
         }),
            "has no sound" },
    };
    // A picture-only recording, the source of the last case.
    VideoRecordingSettings silent = good;
    silent.path = folder.file("silent.mp4");
    ASSERT_TRUE(record(silent, 6).ok());
    EXPECT_FALSE(probe(silent.path, 0).hasAudio);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = FfmpegVideoRecorder::open(c.settings);
        // Asserted before the next line asks for the error, which is there only when opening
        // failed.
        ASSERT_FALSE(recorder.ok());
        EXPECT_NE(recorder.error().find(c.words), std::string::npos) << recorder.error();
    }

    // A picture of the wrong size and samples for a recording without them: refused, and the
    // recording goes on to a whole file.
    auto recorder = FfmpegVideoRecorder::open(good);
    ASSERT_TRUE(recorder.ok()) << recorder.error();
    auto wrong = (*recorder)->addPicture(Bitmap(32, 48));
    EXPECT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().find("32 x 48"), std::string::npos);
    // Four values are two stereo frames; the settings ask for no sound, so they must be turned
    // down.
    const int16_t samples[4] = {};
    EXPECT_FALSE((*recorder)->addAudio(samples, 2).ok());
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE((*recorder)->addPicture(syntheticPicture(64, 48, i)).ok());
    ASSERT_TRUE((*recorder)->finish().ok());
    // The refused picture is not counted, and after finish a further one is refused as well.
    EXPECT_EQ((*recorder)->picturesWritten(), 12);
    EXPECT_FALSE((*recorder)->addPicture(syntheticPicture(64, 48, 0)).ok());
    EXPECT_EQ(probe(good.path, 0).pictures, 12);

    // A recording abandoned before its end leaves the finished file it would have replaced alone,
    // and no part file beside it.
    {
        // Opened on the path of the finished recording above, whose 12 pictures tell it from the 3
        // added here.
        auto abandoned = FfmpegVideoRecorder::open(good);
        ASSERT_TRUE(abandoned.ok());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE((*abandoned)->addPicture(syntheticPicture(64, 48, i)).ok());
        // Until finish the data goes to a part file beside the target; destroying the recorder at
        // the end of this block has to remove it.
        EXPECT_TRUE(std::filesystem::exists(good.path + ".part"));
    }
    EXPECT_FALSE(std::filesystem::exists(good.path + ".part"));
    EXPECT_EQ(probe(good.path, 0).pictures, 12);
}

TEST(FfmpegVideoRecorderTest, TheLibrariesSayOnlyTheirWarningsAndThoseGoToTheAppsLog)
{
    std::vector<std::string> logged;
    // The sink holds a reference to logged, so it must be taken out again before the test returns.
    setLogSink([&logged](LogLevel level, std::string_view line) {
        if (level == LogLevel::Warning) logged.emplace_back(line);
    });
    // A recording with sound, as the demo and the render make: the encoder's banner and its
    // statistics would be printed on the terminal.
    support::TempDirectory folder;
    const std::string terminal = folder.file("stderr.txt");
    // Sends anything already buffered to the real terminal, so it does not land in the captured
    // file.
    std::fflush(stderr);
    // The redirection is made on the file descriptor, so it also catches what the libraries print
    // to stderr themselves. The saved copy is what restores it.
    const int saved = ::dup(2);
    const int captured = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(captured, 2);
    VideoRecordingSettings settings;
    settings.path = folder.file("clip.mp4");
    settings.width = 64;
    settings.height = 48;
    settings.audio = RecordingAudio::Samples;
    // The result is kept and asserted only after stderr is back, since an early return here would
    // leave the rest of the test run writing to the file.
    const auto recorded = record(settings, 12, tone(44100, 2, 1.0));
    av_log(nullptr, AV_LOG_INFO, "an informative line\n");
    // The warning comes in two calls with the line break only in the second, so the pieces must be
    // held and joined before they are logged as one line.
    av_log(nullptr, AV_LOG_WARNING, "a %s warning", "split");
    av_log(nullptr, AV_LOG_WARNING, " in two pieces\n");
    // Flushed while the descriptor still points at the file, or buffered output would reach the
    // terminal and escape the check.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(captured);
    setLogSink({});
    ASSERT_TRUE(recorded.ok()) << recorded.error();

    std::ifstream in(terminal);
    const std::string printed { std::istreambuf_iterator<char>(in), {} };
    EXPECT_EQ(printed, "") << "the libraries printed on the terminal";
    // Exactly one entry: the informative line is dropped, the recording itself gives no warning,
    // and the joined line has gained its prefix and lost its line break.
    EXPECT_EQ(logged, (std::vector<std::string> { "video: a split warning in two pieces" }));
}
