#pragma once

#include <platform/Services.h>
#include <platform/desktop/FfmpegVideo.h>
#include <platform/scripted/ScriptedAnalytics.h>
#include <platform/scripted/ScriptedCamera.h>
#include <platform/scripted/ScriptedFaceFinder.h>
#include <platform/scripted/ScriptedHttpClient.h>
#include <platform/scripted/ScriptedImageLoader.h>
#include <platform/scripted/ScriptedPhotoLibrary.h>
#include <platform/scripted/ScriptedRatingPrompt.h>
#include <platform/scripted/ScriptedSocialNetwork.h>
#include <platform/scripted/ScriptedTextInput.h>
#include <platform/scripted/ScriptedWebView.h>

namespace platform {

/// One of each scripted device service, for the test harness and the headless demo. The runtime,
/// render device, audio and fonts come from elsewhere and are passed to `bundle`.
struct ScriptedServices {
    /// `fonts`, when given, lets the text fields draw their text.
    explicit ScriptedServices(Fonts* fonts = nullptr)
        : textInput(fonts)
    {
    }
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    /// A bundle pointing at these services and at the given others. Each frame the loop calls
    /// `http.pump()` and then `drainUiQueue()`. A harness that talks to a real server puts its own
    /// client in `Services::http` instead.
    Services bundle(Runtime* runtime = nullptr, RenderDevice* renderDevice = nullptr, Audio* audio = nullptr,
        Fonts* fonts = nullptr);

    ScriptedCamera camera;
    ScriptedFaceFinder faceFinder;
    ScriptedPhotoLibrary photoLibrary;
    ScriptedImageLoader imageLoader;
    ScriptedHttpClient http;
    ScriptedWebView webView;
    ScriptedTextInput textInput;
    ScriptedSocialNetwork social;
    ScriptedRatingPrompt ratingPrompt;
    ScriptedAnalytics analytics;
    /// The real decoder in lockstep with the virtual clock: the picture shown at virtual time t is
    /// the one the file shows at t, however fast the machine decodes.
    FfmpegVideo video { FfmpegVideo::Options { .lockstep = true } };
};

}
