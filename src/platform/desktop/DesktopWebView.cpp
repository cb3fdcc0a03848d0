/*
 * Answers a load request with a failure posted to the UI queue, dropped if the view dies first.
 */
#include "DesktopWebView.h"

#include <platform/Log.h>
#include <platform/UiQueue.h>

namespace platform {

void DesktopWebView::loadUrl(const std::string&)
{
    logInfo("web view: not available on this device");
    const auto alive = lifeToken.watch();
    postToUiThread([this, alive] {
        if (!alive.expired()) loadFailed.emit("web view not available");
    });
}

}
