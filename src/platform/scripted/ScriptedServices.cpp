/*
 * Fills a service table from the caller's pointers, null ones included, and the addresses of this
 * object's own members. The table points into this object, which must therefore outlive every use
 * of the bundle.
 */
#include "ScriptedServices.h"

namespace platform {

Services ScriptedServices::bundle(Runtime* runtime, RenderDevice* renderDevice, Audio* audio, Fonts* fonts)
{
    Services services;
    services.runtime = runtime;
    services.renderDevice = renderDevice;
    services.audio = audio;
    services.fonts = fonts;
    services.camera = &camera;
    services.faceFinder = &faceFinder;
    services.photoLibrary = &photoLibrary;
    services.imageLoader = &imageLoader;
    services.http = &http;
    services.webView = &webView;
    services.textInput = &textInput;
    services.social = &social;
    services.ratingPrompt = &ratingPrompt;
    services.analytics = &analytics;
    services.video = &video;
    return services;
}

}
