#pragma once

#include <platform/WebView.h>
#include <string>
#include <vector>

namespace platform {

/// A web view for tests: records what the app loads and shows; the test finishes or fails loads.
class ScriptedWebView : public WebView {
public:
    bool isSupported() const override { return m_supported; }
    void setViewport(const Rectangle& pixels) override { m_viewport = pixels; }
    Rectangle viewport() const override { return m_viewport; }
    void loadUrl(const std::string& address) override { m_loads.push_back(address); }
    std::string location() const override { return m_location; }
    void attach() override { m_attached = true; }
    void detach() override { m_attached = false; }
    bool isAttached() const override { return m_attached; }

    void setSupported(bool supported) { m_supported = supported; }
    /// Every address the app asked to load, in order.
    const std::vector<std::string>& loads() const { return m_loads; }

    /// The page moved to `address` and finished loading: location change, then complete.
    void finishLoad(const std::string& address);
    /// The page moved without a load (a link or a fragment change).
    void changeLocation(const std::string& address);
    void failLoad(const std::string& reason) { loadFailed.emit(reason); }

private:
    bool m_supported = true;
    bool m_attached = false;
    Rectangle m_viewport;
    std::string m_location;
    std::vector<std::string> m_loads;
};

}
