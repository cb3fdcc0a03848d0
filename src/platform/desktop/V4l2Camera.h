#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <platform/Camera.h>
#include <string>
#include <thread>
#include <vector>

namespace platform {

/// Cameras of a Linux desktop: the video-capture devices among /dev/video*, read through FFmpeg's
/// video4linux2 input on a worker thread. The worker keeps only the latest whole picture; the UI
/// thread takes it under a lock, so it never sees a half-written frame.
class V4l2Camera : public Camera {
public:
    /// `deviceFolder` is where the video nodes live ("/dev"; tests point it elsewhere).
    explicit V4l2Camera(std::string deviceFolder = "/dev");
    ~V4l2Camera() override;
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    std::vector<std::string> names() const override;
    Status open(int index) override;
    void close() override;
    int openIndex() const override { return openedIndex; }
    void setMode(const CameraMode& mode) override;
    CameraMode mode() const override { return cameraMode; }
    void setQuality(int bandwidth, int quality) override;
    void setMotionLevel(int level) override { motionLevel = level; }
    void attach() override;
    void detach() override;
    bool isAttached() const override { return attached; }
    bool drawToBitmap(Bitmap& target) override;

private:
    struct Device {
        std::string path;
        std::string name;
    };
    std::vector<Device> listDevices() const;
    void startCapture();
    void stopCapture();
    void capture(std::string path, CameraMode mode);

    std::string devicesFolder;
    mutable std::vector<Device> listedDevices; // as last listed; `open` picks from it
    int openedIndex = -1;
    std::string openPath;
    CameraMode cameraMode;
    int bandwidthSetting = 0;
    int qualitySetting = 0;
    int motionLevel = 50;
    bool attached = false;

    std::thread worker;
    std::atomic<bool> stopFlag { false };
    std::mutex frameMutex;
    std::shared_ptr<const Bitmap> latest; // guarded by frameMutex
};

}
