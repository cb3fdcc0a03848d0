#pragma once

#include <map>
#include <platform/Camera.h>
#include <string>
#include <vector>

namespace platform {

/// Cameras for tests: the test lists them and gives each the picture it shows; every call the app
/// makes is recorded in order ("open 1", "mode 400x300@15", "quality 2147483647 100", "motion 0",
/// "attach", "detach", "close").
class ScriptedCamera : public Camera {
public:
    std::vector<std::string> names() const override { return cameraNames; }
    Status open(int index) override;
    void close() override;
    int openIndex() const override { return openedIndex; }
    void setMode(const CameraMode& mode) override;
    CameraMode mode() const override { return cameraMode; }
    void setQuality(int bandwidth, int quality) override;
    void setMotionLevel(int level) override;
    void attach() override;
    void detach() override;
    bool isAttached() const override { return attached; }
    bool drawToBitmap(Bitmap& target) override;

    void setCameras(std::vector<std::string> names) { cameraNames = std::move(names); }
    /// Camera `index` is listed but refuses to open (busy, or its permission withdrawn).
    void setRefusesToOpen(int index, bool refuses = true) { refusing[index] = refuses; }
    /// What camera `index` shows from now on; an empty bitmap means it delivers nothing.
    void setPicture(int index, Bitmap picture) { pictures[index] = std::move(picture); }

    const std::vector<std::string>& calls() const { return recordedCalls; }
    void clearCalls() { recordedCalls.clear(); }
    int bandwidth() const { return bandwidthSetting; }
    int quality() const { return qualitySetting; }
    int motionLevel() const { return motionThreshold; }
    /// How many pictures were drawn for the app.
    int drawCount() const { return draws; }

private:
    std::vector<std::string> cameraNames;
    std::map<int, Bitmap> pictures;
    std::map<int, bool> refusing;
    std::vector<std::string> recordedCalls;
    int openedIndex = -1;
    CameraMode cameraMode;
    int bandwidthSetting = 0;
    int qualitySetting = 0;
    int motionThreshold = 50;
    bool attached = false;
    int draws = 0;
};

}
