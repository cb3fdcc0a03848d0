/*
 * Builds the desktop device services as one group, owns them, and hands them out as plain
 * pointers. The HTTP client is made first because the image loader takes a reference to it, and
 * analytics is made last, in the constructor body, because its options need the client's address.
 * `bundle` only lends the services, so this object must outlive the `Services` it fills.
 */
#include "DesktopServices.h"

#include <platform/desktop/DesktopImageLoader.h>
#include <platform/desktop/DesktopRatingPrompt.h>
#include <platform/desktop/DesktopSocialNetwork.h>
#include <platform/desktop/DesktopTextInput.h>
#include <platform/desktop/DesktopWebView.h>
#include <platform/desktop/FfmpegVideo.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <platform/desktop/V4l2Camera.h>

namespace platform {

namespace {

    /// The chooser keeps the folder chosen last in the app's storage unless told otherwise.
    PhotoLibraryOptions photoOptions(const DesktopServiceOptions& options)
    {
        PhotoLibraryOptions photos = options.photos;
        // Only an empty folder is replaced: a stateFolder of "/photos" stays, while an empty one
        // becomes the storageDirectory.
        if (photos.stateFolder.empty()) photos.stateFolder = options.storageDirectory;
        return photos;
    }

}

DesktopServices::DesktopServices(const DesktopServiceOptions& options)
    : httpClient(std::make_unique<CurlHttpClient>(options.http))
    , imageLoader(std::make_unique<DesktopImageLoader>(*httpClient))
    , cameraDevice(std::make_unique<V4l2Camera>(options.deviceFolder))
    , faceFinder(std::make_unique<OpenCvFaceFinder>())
    , library(std::make_unique<DesktopPhotoLibrary>(photoOptions(options)))
    , webView(std::make_unique<DesktopWebView>())
    , textField(std::make_unique<DesktopTextInput>(options.fonts))
    , social(std::make_unique<DesktopSocialNetwork>())
    , ratingPrompt(std::make_unique<DesktopRatingPrompt>())
    , video(std::make_unique<FfmpegVideo>())
{
    AnalyticsOptions analytics = options.analytics;
    // Replaces whatever client the caller's options held. The pointer is borrowed, which works
    // because analyticsService is declared after httpClient and so destroyed before it.
    analytics.http = httpClient.get();
    analyticsService = std::make_unique<DesktopAnalytics>(options.storageDirectory, std::move(analytics));
}

// Defined here because the header only forward-declares several services, and unique_ptr needs
// their complete types to delete them.
DesktopServices::~DesktopServices() = default;

Services DesktopServices::bundle(Runtime* runtime, RenderDevice* renderDevice, Audio* audio, Fonts* fonts)
{
    Services services;
    services.runtime = runtime;
    services.renderDevice = renderDevice;
    services.audio = audio;
    services.fonts = fonts;
    services.camera = cameraDevice.get();
    services.faceFinder = faceFinder.get();
    services.photoLibrary = library.get();
    services.imageLoader = imageLoader.get();
    services.http = httpClient.get();
    services.webView = webView.get();
    services.textInput = textField.get();
    services.social = social.get();
    services.ratingPrompt = ratingPrompt.get();
    services.analytics = analyticsService.get();
    services.video = video.get();
    return services;
}

}
