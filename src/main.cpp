// The desktop entry point: the app in a window sized like a phone, or headless with --demo.

#include "DemoRoad.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <platform/Codecs.h>
#include <platform/DeviceProfile.h>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/Services.h>
#include <platform/desktop/DesktopPhotoChooser.h>
#include <platform/desktop/DesktopRuntime.h>
#include <platform/desktop/DesktopServices.h>
#include <platform/desktop/DesktopWindowGlue.h>
#include <platform/desktop/MixerAudio.h>
#include <platform/desktop/TtfFonts.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/Screen.h>
#include <string>
#include <thread>
#include <vector>

#ifndef SNOWTROT_DEFAULT_INSTALL_DIR
// Stands in when the build sets no install folder. It has to stay a string, since it both
// initialises a std::string and is streamed into the help text.
#define SNOWTROT_DEFAULT_INSTALL_DIR ""
#endif

namespace {

// The command line as typed. The device name and the install folder are checked later, by
// profileFor and checkInstall; an empty device name means the default profile.
struct Options {
    std::string device;
    std::string storage;
    std::string install = SNOWTROT_DEFAULT_INSTALL_DIR;
    std::string photos;
    bool demo = false;
    std::string demoFolder = "build/demo";
};

// Takes the device and install defaults from where the code takes them, so those cannot drift. The
// demo folder is spelled out in the text, so a change to the default in Options has to be repeated
// here.
void printHelp(std::ostream& out)
{
    out << "Usage: snowtrot [options]\n"
           "  --device NAME      the phone or tablet to pretend to be (default "
        << platform::defaultDeviceProfile().name
        << ")\n"
           "  --storage DIR      the app's private storage (default: the per-user folder; --demo: a\n"
           "                     fresh temporary folder)\n"
           "  --install DIR      the packaged assets (default "
        << SNOWTROT_DEFAULT_INSTALL_DIR
        << ")\n"
           "  --photos DIR       a folder of photos to offer as the camera roll\n"
           "  --demo [DIR]       run the road of one dance headless on the scripted device: five\n"
           "                     heads from the packaged samples, the dance recorded, the share\n"
           "                     through the service in settings.json; writes DIR (default\n"
           "                     build/demo): screens/NN-name.png, dance.mp4, endcard.png,\n"
           "                     index.html and share-page.html\n"
           "  --help             this text\n"
           "\nKeys: Escape is the back key. Closing the window ends the app.\n"
           "\nDevices:\n"
        << platform::describeDeviceProfiles();
}

/// The options, or none (with the reason printed) when they do not parse.
std::optional<Options> parse(int argc, char** argv, bool& helpAsked)
{
    Options options;
    // Copied without the program name, so index 0 is the first real argument.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // Takes the next word as the value, whatever it looks like: "--storage --demo" stores
        // "--demo" as the folder. Moving `at` forward keeps the loop from reading the value again
        // as an option.
        auto value = [&](std::string& into) {
            if (at + 1 >= arguments.size()) {
                std::cerr << "snowtrot: " << argument << " needs a value\n";
                return false;
            }
            into = arguments[++at];
            return true;
        };
        if (argument == "--help" || argument == "-h") {
            // Help ends the parsing at once, so words after it are not checked. An error in a word
            // before it has already returned none.
            helpAsked = true;
            return options;
        }
        if (argument == "--demo") {
            // "--demo out --device X" writes to out, while "--demo --device X" keeps the default
            // folder and leaves --device for the next round.
            options.demo = true;
            // The folder is optional: a following word that is not an option.
            if (at + 1 < arguments.size() && arguments[at + 1].rfind("-", 0) != 0)
                options.demoFolder = arguments[++at];
        } else if (argument == "--device" || argument == "--storage" || argument == "--install"
            || argument == "--photos") {
            // Choosing the field first lets one call to `value` serve the four options. When an
            // option is repeated, the last one stands.
            std::string& into = argument == "--device" ? options.device
                : argument == "--storage"              ? options.storage
                : argument == "--install"              ? options.install
                                                       : options.photos;
            if (!value(into)) return std::nullopt;
        } else {
            std::cerr << "snowtrot: unknown option " << argument << " (see --help)\n";
            return std::nullopt;
        }
    }
    return options;
}

// Null means the name is unknown and the list of profiles has been printed; main then stops.
const platform::DeviceProfile* profileFor(const Options& options)
{
    if (options.device.empty()) return &platform::defaultDeviceProfile();
    const auto* profile = platform::findDeviceProfile(options.device);
    if (!profile)
        std::cerr << "snowtrot: no device profile called " << options.device << "; these exist:\n"
                  << platform::describeDeviceProfiles();
    return profile;
}

// Looks for the textures folder alone, as a sign that the assets are there; the other assets are
// not checked.
bool checkInstall(const std::string& install)
{
    if (std::filesystem::is_directory(install + "/textures")) return true;
    std::cerr << "snowtrot: no packaged assets in \"" << install
              << "\" (build them, or pass --install DIR)\n";
    return false;
}

// Builds the platform from the runtime upwards, then runs the app until runFrame returns false.
// The later objects hold pointers or references to the earlier ones, so the order of these locals
// matters for construction and, reversed, for destruction.
int runWindow(const Options& options, const platform::DeviceProfile& profile)
{
    platform::DesktopRuntimeOptions runtimeOptions;
    runtimeOptions.installDirectory = options.install;
    runtimeOptions.storageDirectory = options.storage;
    auto created = platform::DesktopRuntime::create(profile, runtimeOptions);
    if (!created) {
        std::cerr << "snowtrot: cannot open the window: " << created.error() << '\n';
        return 1;
    }
    auto runtime = std::move(created).value();
    platform::MixerAudio audio;
    platform::TtfFonts fonts;
    platform::DesktopServiceOptions serviceOptions;
    // Taken from the runtime and not from the options, where the folder may have been left empty.
    serviceOptions.storageDirectory = runtime->storageDirectory();
    serviceOptions.fonts = &fonts;
    serviceOptions.photos.photosFolder = options.photos;
    // The packaged settings say where analytics hits go; the app reads them again at start.
    if (!runtime->installDirectory().empty()) {
        // Has to happen before the services are constructed, because the collect URL is passed to
        // them in their options.
        snowtrot::AppSettings::load(runtime->installDirectory());
        serviceOptions.analytics.collectUrl
            = snowtrot::AppSettings::get(snowtrot::AppSettings::ANALYTICS_COLLECT_URL);
    }
    platform::DesktopServices services(serviceOptions);
    platform::DesktopPhotoChooser chooser(&fonts);
    auto device = platform::withTextFieldOverlays(
        runtime->createRenderDevice(), services.textInput(), &chooser, runtime.get());
    if (!device) {
        std::cerr << "snowtrot: no renderer for the window\n";
        return 1;
    }
    platform::DesktopEventBridge bridge(*runtime, services, &chooser);
    // The services are set before the app is constructed in the block below.
    platform::setServices(services.bundle(runtime.get(), device.get(), &audio, &fonts));

    {
        // The inner block destroys the app while the services, the render device and the runtime
        // still exist.
        snowtrot::Snowtrot app;
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        auto advance = [&app](double seconds, const platform::PointerEvents& pointers) {
            app.advanceFrame(seconds, pointers);
        };
        while (true) {
            const auto now = Clock::now();
            // A long stall (a debugger, a dragged window) is not replayed as one huge step.
            const double seconds = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
            // Stored before the frame runs, so the time the frame takes counts towards the next
            // step. After a stall of 2 seconds the app advances by 0.1.
            last = now;
            if (!platform::runFrame(*runtime, &services.http(), seconds, advance)) break;
            // A frame not drawn (in the background, or with nothing changed) waits for no display.
            if (!app.renderer() || !app.renderer()->isStarted() || !app.renderer()->lastFrameDrawn())
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    return 0;
}

// Hands over the address of the profile without copying it, so the profile has to outlive the run;
// the caller's reference ensures that.
int runDemo(const Options& options, const platform::DeviceProfile& profile)
{
    demo::DemoOptions road;
    road.folder = options.demoFolder;
    road.install = options.install;
    road.storage = options.storage;
    road.profile = &profile;
    return demo::runDemoRoad(road);
}

}

// Exit status 2 means the command line was not usable (a bad option or an unknown device), and 1
// that the assets, the window or the renderer were missing. Otherwise the status is that of the
// run itself.
int main(int argc, char** argv)
{
    bool helpAsked = false;
    auto options = parse(argc, argv, helpAsked);
    // Tested before `options`, because parse returns filled options for a help request too.
    if (helpAsked) {
        printHelp(std::cout);
        return 0;
    }
    if (!options) return 2;
    const auto* profile = profileFor(*options);
    if (!profile) return 2;
    if (!checkInstall(options->install)) return 1;
    return options->demo ? runDemo(*options, *profile) : runWindow(*options, *profile);
}
