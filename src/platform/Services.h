#pragma once

namespace platform {

class Analytics;
class Audio;
class Camera;
class FaceFinder;
class Fonts;
class HttpClient;
class ImageLoader;
class PhotoLibrary;
class RatingPrompt;
class RenderDevice;
class Runtime;
class SocialNetwork;
class TextInput;
class Video;
class WebView;

/// Every device service the app uses, set once at start-up by `main` (desktop backends) or by the
/// test harness (scripted backends). Nothing else picks a concrete backend. Not owned here.
struct Services {
    Runtime* runtime = nullptr;
    RenderDevice* renderDevice = nullptr;
    Audio* audio = nullptr;
    Fonts* fonts = nullptr;
    Camera* camera = nullptr;
    FaceFinder* faceFinder = nullptr;
    PhotoLibrary* photoLibrary = nullptr;
    ImageLoader* imageLoader = nullptr;
    HttpClient* http = nullptr;
    WebView* webView = nullptr;
    TextInput* textInput = nullptr;
    SocialNetwork* social = nullptr;
    RatingPrompt* ratingPrompt = nullptr;
    Analytics* analytics = nullptr;
    Video* video = nullptr;
};

void setServices(const Services& services);
/// The bundle set at start-up; asserts that one was set.
const Services& services();

}
