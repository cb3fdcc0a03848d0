#pragma once

#include <platform/WebView.h>
#include <string>
#include <vector>

namespace platform {

/// A web view for tests: records what the app loads and shows; the test finishes or fails loads.
class ScriptedWebView : public WebView {
public:
    bool isSupported() const override { return supports; }
    void setViewport(const Rectangle& pixels) override { viewRect = pixels; }
    Rectangle viewport() const override { return viewRect; }
    void loadUrl(const std::string& address) override { recordedLoads.push_back(address); }
    std::string location() const override { return currentLocation; }
    void attach() override { attached = true; }
    void detach() override { attached = false; }
    bool isAttached() const override { return attached; }

    void setSupported(bool supported) { supports = supported; }
    /// Every address the app asked to load, in order.
    const std::vector<std::string>& loads() const { return recordedLoads; }

    /// The page moved to `address` and finished loading: location change, then complete.
    void finishLoad(const std::string& address);
    /// The page moved without a load (a link or a fragment change).
    void changeLocation(const std::string& address);
    void failLoad(const std::string& reason) { loadFailed.emit(reason); }

private:
    bool supports = true;
    bool attached = false;
    Rectangle viewRect;
    std::string currentLocation;
    std::vector<std::string> recordedLoads;
};

}
