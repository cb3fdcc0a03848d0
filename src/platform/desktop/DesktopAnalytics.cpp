#include "DesktopAnalytics.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/Log.h>

namespace platform {

namespace {

    class JsonLinesTracker : public AnalyticsTracker {
    public:
        JsonLinesTracker(std::string path, std::string trackingId)
            : m_path(std::move(path))
            , m_trackingId(std::move(trackingId))
        {
        }

        void setAppVersion(const std::string& version) override { m_appVersion = version; }
        void setAppName(const std::string& name) override { m_appName = name; }

        void sendView(const std::string& screenName) override
        {
            nlohmann::json hit = header("view");
            hit["screen"] = screenName;
            append(hit);
        }

        void sendEvent(const std::string& category, const std::string& action,
            const std::optional<std::string>& label, std::optional<int> value) override
        {
            nlohmann::json hit = header("event");
            hit["category"] = category;
            hit["action"] = action;
            if (label) hit["label"] = *label;
            if (value) hit["value"] = *value;
            append(hit);
        }

    private:
        nlohmann::json header(const char* type) const
        {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            return {
                { "type", type },
                { "tracker", m_trackingId },
                { "appName", m_appName },
                { "appVersion", m_appVersion },
                { "time", std::chrono::duration_cast<std::chrono::milliseconds>(now).count() },
            };
        }

        void append(const nlohmann::json& hit)
        {
            // One write per line in append mode, so a crash can cut at most the last line short.
            std::string line = hit.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            std::ofstream file(m_path, std::ios::app | std::ios::binary);
            file.write(line.data(), static_cast<std::streamsize>(line.size()));
            file.flush();
            if (!file && !m_warned) {
                m_warned = true;
                logWarning("analytics: cannot append to " + m_path);
            }
        }

        std::string m_path;
        std::string m_trackingId;
        std::string m_appName;
        std::string m_appVersion;
        bool m_warned = false;
    };

}

DesktopAnalytics::DesktopAnalytics(const std::string& storageDirectory)
    : m_path((std::filesystem::path(storageDirectory) / "analytics.jsonl").string())
{
}

DesktopAnalytics::~DesktopAnalytics() = default;

AnalyticsTracker* DesktopAnalytics::tracker(const std::string& trackingId)
{
    auto& tracker = m_trackers[trackingId];
    if (!tracker) tracker = std::make_unique<JsonLinesTracker>(m_path, trackingId);
    return tracker.get();
}

}
