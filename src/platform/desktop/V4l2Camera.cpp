/*
 * Finds the video-capture nodes in a folder and streams the chosen one through FFmpeg on a worker
 * thread. Listing fills `listedDevices`, opening picks a path from it, and attaching starts the
 * worker, which decodes each picture, converts it to opaque ARGB and publishes it in `latest`.
 * Drawing takes that picture and stretches it into the caller's bitmap. The two threads share only
 * `stopFlag`, which is atomic, and `latest`, which is guarded by `frameMutex`; the other members
 * belong to the calling thread. Stopping sets the flag and joins, so no worker outlives a detach,
 * a mode change or the object.
 */
#include "V4l2Camera.h"

#include "FfmpegHandles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <platform/CameraPicture.h>
#include <platform/Log.h>
#include <sys/ioctl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

    namespace fs = std::filesystem;

    using FormatDeleter = ffmpeg::InputCloser;
    using CodecDeleter = ffmpeg::CodecCloser;
    using FrameDeleter = ffmpeg::FrameCloser;
    using PacketDeleter = ffmpeg::PacketCloser;
    using ScaleDeleter = ffmpeg::ScalerCloser;

    // Video nodes are named video0, video1, ...; only those that capture pictures are cameras (a
    // webcam usually adds a second, metadata-only node).
    bool isCaptureDevice(const std::string& path, std::string& name)
    {
        // Opened without blocking, and closed on exec so that a child process does not inherit the
        // device.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        v4l2_capability capability {};
        bool capture = false;
        if (ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // `capabilities` describes the whole physical device and `device_caps` just this node.
            // Without that choice, a webcam's metadata node would pass as a camera because its
            // sibling captures pictures.
            uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                             : capability.capabilities;
            capture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
            // The card name is a fixed-size array, so the length search is bounded by its size.
            name.assign(reinterpret_cast<const char*>(capability.card),
                strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
        }
        ::close(fd);
        return capture;
    }

    int videoNodeNumber(const std::string& fileName)
    {
        // Gives the number after "video", or -1 for other names: "video12" gives 12, while "video"
        // and "video1a" give -1. The limit of four digits keeps std::stoi within the range of int.
        if (!fileName.starts_with("video") || fileName.size() == 5) return -1;
        auto digits = fileName.substr(5);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })
            || digits.size() > 4)
            return -1;
        return std::stoi(digits);
    }

}

V4l2Camera::V4l2Camera(std::string deviceFolder)
    : devicesFolder(std::move(deviceFolder))
{
}

V4l2Camera::~V4l2Camera() { stopCapture(); }

std::vector<V4l2Camera::Device> V4l2Camera::listDevices() const
{
    std::vector<std::pair<int, Device>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(devicesFolder, error)) {
        int number = videoNodeNumber(entry.path().filename().string());
        if (number < 0) continue;
        std::string name;
        if (isCaptureDevice(entry.path().string(), name))
            found.push_back({ number,
                { entry.path().string(), name.empty() ? entry.path().filename().string() : name } });
    }
    // Directory order is arbitrary and sorting by text would put video10 before video2, so the
    // numbers are compared.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Device> devices;
    devices.reserve(found.size());
    for (auto& [number, device] : found)
        devices.push_back(std::move(device));
    return devices;
}

std::vector<std::string> V4l2Camera::names() const
{
    listedDevices = listDevices();
    std::vector<std::string> names;
    for (const auto& device : listedDevices)
        names.push_back(device.name);
    return names;
}

Status V4l2Camera::open(int index)
{
    ffmpeg::routeLogThroughApp();
    // Lists only when nothing is remembered. Otherwise the index refers to the list the caller
    // last got from names(), even if devices have come or gone since.
    if (listedDevices.empty()) names();
    if (index < 0 || index >= static_cast<int>(listedDevices.size()))
        return Error { "no camera " + std::to_string(index) };
    // close() detaches, so the state is remembered first and the new camera carries on delivering
    // if the old one was attached. A bad index has returned by now and leaves the current camera
    // running.
    bool wasAttached = attached;
    close();
    openedIndex = index;
    openPath = listedDevices[index].path;
    if (wasAttached) attach();
    return Status::success();
}

void V4l2Camera::close()
{
    detach();
    openedIndex = -1;
    openPath.clear();
}

void V4l2Camera::setMode(const CameraMode& mode)
{
    CameraMode sane = mode;
    sane.width = std::clamp(sane.width, 1, 4096);
    sane.height = std::clamp(sane.height, 1, 4096);
    sane.fps = std::clamp(sane.fps, 1.0, 120.0);
    // Compared after clamping, so asking for a width of 5000 when 4096 is already set does not
    // restart the camera.
    if (sane == cameraMode) return;
    cameraMode = sane;
    if (attached) {
        // The worker has its own copy of the mode, so a change takes a restart. `latest` is kept,
        // and the old picture can still be drawn until the first new one arrives.
        stopCapture();
        startCapture();
    }
}

void V4l2Camera::setQuality(int bandwidth, int quality)
{
    // The desktop camera sends raw or motion-JPEG frames at whatever rate USB allows; bandwidth and
    // picture quality have nothing to limit here and are kept only to be read back.
    bandwidthSetting = bandwidth;
    qualitySetting = quality;
}

void V4l2Camera::attach()
{
    if (attached || openedIndex < 0) return;
    attached = true;
    startCapture();
}

void V4l2Camera::detach()
{
    if (!attached) return;
    attached = false;
    // The worker must be joined before the picture is dropped, or it could publish another one
    // afterwards.
    stopCapture();
    std::lock_guard lock(frameMutex);
    latest.reset();
}

void V4l2Camera::startCapture()
{
    // The flag is cleared before the thread starts, or the new worker would stop at once. Any
    // earlier worker must already be joined, because assigning to a joinable std::thread ends the
    // program.
    stopFlag = false;
    // Path and mode are captured by value, so the worker never reads members that the calling
    // thread may change.
    worker = std::thread([this, path = openPath, mode = cameraMode] { capture(path, mode); });
}

void V4l2Camera::stopCapture()
{
    stopFlag = true;
    // A worker that ended by itself after a failure is still joinable, so it is joined here too.
    if (worker.joinable()) worker.join();
}

bool V4l2Camera::drawToBitmap(Bitmap& target)
{
    if (!attached || target.isEmpty()) return false;
    std::shared_ptr<const Bitmap> frame;
    {
        // Only the pointer is copied under the lock. The shared ownership keeps the picture alive
        // while it is stretched, even if the worker replaces it meanwhile.
        std::lock_guard lock(frameMutex);
        frame = latest;
    }
    if (!frame || frame->isEmpty()) return false;
    stretchPicture(*frame, target);
    return true;
}

void V4l2Camera::capture(std::string path, CameraMode mode)
{
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });

    // Failures reach only the log: each `return fail(...)` ends the worker, while the camera still
    // counts as attached.
    auto fail = [&](const std::string& what) { logWarning("camera " + path + ": " + what); };
    const AVInputFormat* input = av_find_input_format("video4linux2");
    if (!input) return fail("this FFmpeg has no video4linux2 input");

    AVFormatContext* opening = avformat_alloc_context();
    if (!opening) return fail("out of memory");
    // FFmpeg polls this during blocking calls, so setting `stopFlag` can also break off a slow
    // open. It has to be installed before the open.
    opening->interrupt_callback.callback
        = [](void* stopping) -> int { return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0; };
    opening->interrupt_callback.opaque = &stopFlag;
    opening->flags |= AVFMT_FLAG_NONBLOCK;

    AVDictionary* options = nullptr;
    av_dict_set(
        &options, "video_size", (std::to_string(mode.width) + "x" + std::to_string(mode.height)).c_str(), 0);
    // The rate is passed as a whole number, so 29.97 becomes "30".
    av_dict_set(&options, "framerate", std::to_string(static_cast<int>(std::lround(mode.fps))).c_str(), 0);
    int opened = avformat_open_input(&opening, path.c_str(), input, &options);
    // The open leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened < 0) return fail("cannot be opened"); // avformat_open_input freed the context
    std::unique_ptr<AVFormatContext, FormatDeleter> format(opening);

    if (avformat_find_stream_info(format.get(), nullptr) < 0) return fail("no stream information");
    int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return fail("no video stream");
    const AVCodecParameters* parameters = format->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return fail("no decoder for its picture format");
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail("its decoder cannot be opened");

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame) return fail("out of memory");
    SwsContext* rawScaler = nullptr;
    std::unique_ptr<SwsContext, ScaleDeleter> scaler;

    while (!stopFlag) {
        int read = av_read_frame(format.get(), packet.get());
        // In non-blocking mode this means no picture is ready yet. The short sleep avoids spinning
        // and still lets the loop see `stopFlag` soon.
        if (read == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (read < 0) {
            if (!stopFlag) fail("stopped delivering pictures");
            return;
        }
        if (packet->stream_index != streamIndex || avcodec_send_packet(decoder.get(), packet.get()) < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        av_packet_unref(packet.get());
        // A packet may yield no picture, one or several, so the decoder is drained before the next
        // packet is sent.
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            int width = frame->width, height = frame->height;
            // Bounds the pixel buffer allocated below; 8000 x 8000 is the largest square that
            // passes.
            if (width <= 0 || height <= 0 || int64_t(width) * height > 64'000'000) {
                av_frame_unref(frame.get());
                continue;
            }
            // The call reuses the context if size and format are unchanged and otherwise frees it
            // and makes another, so ownership is released first and taken back from the result.
            rawScaler = sws_getCachedContext(scaler.release(), width, height,
                static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_RGB32, SWS_BILINEAR,
                nullptr, nullptr, nullptr);
            scaler.reset(rawScaler);
            if (!scaler) {
                av_frame_unref(frame.get());
                continue;
            }
            // RGB32 is 0xAARRGGBB in native-endian words, the bitmap's own layout.
            std::vector<uint32_t> pixels(size_t(width) * height);
            uint8_t* planes[4] = { reinterpret_cast<uint8_t*>(pixels.data()), nullptr, nullptr, nullptr };
            int strides[4] = { width * 4, 0, 0, 0 };
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides);
            av_frame_unref(frame.get());
            // The camera picture has no transparency of its own, so every pixel is made opaque.
            for (uint32_t& pixel : pixels)
                pixel |= 0xFF000000u;
            auto picture
                = std::make_shared<const Bitmap>(Bitmap::fromPixels(width, height, std::move(pixels)));
            std::lock_guard lock(frameMutex);
            latest = std::move(picture);
        }
    }
}

}
