#pragma once

#include "Geometry.h"
#include "Signal.h"

#include <string>

namespace platform {

/// A native web page shown above the app's drawing in a rectangle of device pixels, only while attached.
class WebView {
public:
    virtual ~WebView() = default;
    virtual bool isSupported() const = 0;

    virtual void setViewport(const Rectangle& pixels) = 0;
    virtual Rectangle viewport() const = 0;
    /// Starts loading; `complete` or `loadFailed` follows later. Without support it always fails.
    virtual void loadUrl(const std::string& address) = 0;
    /// The address of the page shown, fragment included; empty before the first load.
    virtual std::string location() const = 0;

    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;

    /// A page load finished; `location()` is the loaded address.
    Signal<> complete;
    Signal<const std::string&> loadFailed;
    /// The page moved to a new address (link, script or fragment change), with that address.
    Signal<const std::string&> locationChanged;
};

}
