#pragma once

#include <map>
#include <memory>
#include <platform/Analytics.h>
#include <string>

namespace platform {

/// Analytics kept on the machine: every hit is appended as one JSON line to "analytics.jsonl" in
/// the storage folder, e.g. {"type":"view","screen":"Home",...} or {"type":"event","category":...}.
class DesktopAnalytics : public Analytics {
public:
    explicit DesktopAnalytics(const std::string& storageDirectory);
    ~DesktopAnalytics() override;

    bool isSupported() const override { return true; }
    AnalyticsTracker* tracker(const std::string& trackingId) override;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::map<std::string, std::unique_ptr<AnalyticsTracker>> m_trackers;
};

}
