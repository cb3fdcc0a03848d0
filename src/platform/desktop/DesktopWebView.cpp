#include "DesktopWebView.h"

#include <platform/Log.h>
#include <platform/UiQueue.h>

namespace platform {

void DesktopWebView::loadUrl(const std::string&)
{
    logInfo("web view: not available on this device");
    std::weak_ptr<bool> alive = m_alive;
    postToUiThread([this, alive] {
        if (!alive.expired()) loadFailed.emit("web view not available");
    });
}

}
