/*
 * Passes screen views and events to a single tracker obtained from the platform's analytics
 * service. `initialize` has to run first, with the settings already available, because the
 * tracking identifier is read there. While no tracker is held, the tracking calls return without
 * sending.
 */
#include "AppTracker.h"

#include "AppConstants.h"
#include "AppSettings.h"

#include <platform/Analytics.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <stdexcept>

namespace snowtrot {

AppTracker::AppTracker()
{
    if (existing) throw std::logic_error("AppTracker is a Singleton");
    existing = this;
}

AppTracker::~AppTracker()
{
    if (existing == this) existing = nullptr;
}

AppTracker& AppTracker::instance()
{
    if (!existing) new AppTracker(); // lives as long as the process
    return *existing;
}

std::string AppTracker::GOOGLE_ANALYTICS_ACCOUNT()
{
    return AppSettings::get(AppSettings::ANALYTICS_TRACKING_ID);
}

void AppTracker::initialize()
{
    auto& self = instance();
    // A tracker of an earlier service bundle must not outlive it here.
    self.tracker = nullptr;
    auto* analytics = platform::services().analytics;
    if (!analytics || !analytics->isSupported()) return;
    self.tracker = analytics->tracker(GOOGLE_ANALYTICS_ACCOUNT());
    if (!self.tracker) return;
    const auto* runtime = platform::services().runtime;
    const bool iOS = runtime && AppConstants::isIOS(runtime->manufacturer());
    // App version 1.2 on iOS gives "ios-1.2"; without a runtime the text is just "android-".
    self.tracker->setAppVersion(
        std::string(iOS ? "ios" : "android") + "-" + (runtime ? runtime->appVersion() : ""));
    self.tracker->setAppName(APP_NAME);
}

void AppTracker::trackView(const std::string& screenName)
{
    if (auto* tracker = instance().tracker) tracker->sendView(screenName);
}

void AppTracker::trackEvent(
    const std::string& category, const std::string& action, const std::string& label, int value)
{
    auto* tracker = instance().tracker;
    if (!tracker) return;
    // Here -1 means "no value", so a real value of -1 can't be sent. An empty label is still
    // passed on when a value accompanies it.
    if (label.empty() && value == -1)
        tracker->sendEvent(category, action);
    else if (value == -1)
        tracker->sendEvent(category, action, label);
    else
        tracker->sendEvent(category, action, label, value);
}

}
