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
    std::vector<std::string> names() const override { return m_names; }
    Status open(int index) override;
    void close() override;
    int openIndex() const override { return m_openIndex; }
    void setMode(const CameraMode& mode) override;
    CameraMode mode() const override { return m_mode; }
    void setQuality(int bandwidth, int quality) override;
    void setMotionLevel(int level) override;
    void attach() override;
    void detach() override;
    bool isAttached() const override { return m_attached; }
    bool drawToBitmap(Bitmap& target) override;

    void setCameras(std::vector<std::string> names) { m_names = std::move(names); }
    /// Camera `index` is listed but refuses to open (busy, or its permission withdrawn).
    void setRefusesToOpen(int index, bool refuses = true) { refusing[index] = refuses; }
    /// What camera `index` shows from now on; an empty bitmap means it delivers nothing.
    void setPicture(int index, Bitmap picture) { m_pictures[index] = std::move(picture); }

    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    int bandwidth() const { return m_bandwidth; }
    int quality() const { return m_quality; }
    int motionLevel() const { return m_motionLevel; }
    /// How many pictures were drawn for the app.
    int drawCount() const { return m_drawCount; }

private:
    std::vector<std::string> m_names;
    std::map<int, Bitmap> m_pictures;
    std::map<int, bool> refusing;
    std::vector<std::string> m_calls;
    int m_openIndex = -1;
    CameraMode m_mode;
    int m_bandwidth = 0;
    int m_quality = 0;
    int m_motionLevel = 50;
    bool m_attached = false;
    int m_drawCount = 0;
};

}
