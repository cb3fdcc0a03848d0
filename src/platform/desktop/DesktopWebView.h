#pragma once

#include <memory>
#include <platform/LifeToken.h>
#include <platform/WebView.h>

namespace platform {

/// The desktop has no native web view: it says so, and every load fails on the next frame so a
/// caller waiting for an answer is never left hanging.
class DesktopWebView : public WebView {
public:
    bool isSupported() const override { return false; }
    void setViewport(const Rectangle& pixels) override { viewRect = pixels; }
    Rectangle viewport() const override { return viewRect; }
    void loadUrl(const std::string& address) override;
    std::string location() const override { return {}; }
    void attach() override { }
    void detach() override { }
    bool isAttached() const override { return false; }

private:
    Rectangle viewRect;
    LifeToken lifeToken;
};

}
