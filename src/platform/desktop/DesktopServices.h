#pragma once

#include <memory>
#include <platform/Services.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/DesktopAnalytics.h>
#include <platform/desktop/DesktopPhotoLibrary.h>
#include <string>

namespace platform {

class DesktopImageLoader;
class DesktopRatingPrompt;
class DesktopSocialNetwork;
class DesktopTextInput;
class DesktopWebView;
class FfmpegVideo;
class OpenCvFaceFinder;
class V4l2Camera;

struct DesktopServiceOptions {
    /// The app's private folder; analytics writes "analytics.jsonl" there.
    std::string storageDirectory;
    /// Draws the text fields; may be null (fields then show only their background).
    Fonts* fonts = nullptr;
    PhotoLibraryOptions photos;
    HttpClientOptions http;
    /// Where the cameras' video nodes live.
    std::string deviceFolder = "/dev";
    /// Where analytics hits go; they leave through the services' own HTTP client when a collection
    /// address is given (its `http` is filled in), else they stay in "analytics.jsonl".
    AnalyticsOptions analytics;
};

/// The desktop's device services (camera, face finder, photo library, image loader, HTTP, web view, text
/// input, social network, rating prompt, analytics), built together and torn down in a safe order. The
/// runtime, render device, audio and fonts come from elsewhere and are passed to `bundle`. Each
/// frame the main loop advances the video clock, calls `http().pump()` and then `drainUiQueue()`, forwards
/// dropped files to `photoLibrary().offerDroppedFile` and keyboard and pointer events to `textInput()`, and
/// draws `textInput().overlays()` above the app.
class DesktopServices {
public:
    explicit DesktopServices(const DesktopServiceOptions& options);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    Services bundle(Runtime* runtime = nullptr, RenderDevice* renderDevice = nullptr, Audio* audio = nullptr,
        Fonts* fonts = nullptr);

    CurlHttpClient& http() { return *httpClient; }
    DesktopPhotoLibrary& photoLibrary() { return *library; }
    DesktopTextInput& textInput() { return *textField; }
    V4l2Camera& camera() { return *cameraDevice; }

private:
    // The image loader downloads through the HTTP client, so it is declared after it and goes first.
    std::unique_ptr<CurlHttpClient> httpClient;
    std::unique_ptr<DesktopImageLoader> imageLoader;
    std::unique_ptr<V4l2Camera> cameraDevice;
    std::unique_ptr<OpenCvFaceFinder> faceFinder;
    std::unique_ptr<DesktopPhotoLibrary> library;
    std::unique_ptr<DesktopWebView> webView;
    std::unique_ptr<DesktopTextInput> textField;
    std::unique_ptr<DesktopSocialNetwork> social;
    std::unique_ptr<DesktopRatingPrompt> ratingPrompt;
    std::unique_ptr<DesktopAnalytics> analyticsService;
    std::unique_ptr<FfmpegVideo> video;
};

}
