// The desktop entry point: the app in a window sized like a phone, or headless with --demo.

#include "CutHead.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <demo/DemoRoad.h>
#include <filesystem>
#include <iostream>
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
#include <variant>
#include <vector>

#ifndef SNOWTROT_DEFAULT_INSTALL_DIR
#define SNOWTROT_DEFAULT_INSTALL_DIR ""
#endif
#ifndef SNOWTROT_VERSION
#define SNOWTROT_VERSION "0"
#endif

namespace {

constexpr const char* DEFAULT_DEMO_FOLDER = "build/demo";

// The command line as parsed. An empty string means the option was not given: `parse` fills in
// install and demoFolder, `profileFor` settles an empty device, and storage and photos are passed
// on as they are.
struct Options {
    std::string device;
    std::string storage;
    std::string install;
    std::string photos;
    bool demo = false;
    std::string demoFolder;
};

/// The packaged assets: beside the program as installed (its folder's ../share/snowtrot), else the
/// build's own.
std::string defaultInstall()
{
    std::error_code error;
    // This link is how Linux names the running program. With the error_code overload a system
    // without it does not throw but falls through to the build's folder.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For /usr/bin/snowtrot this gives /usr/share/snowtrot; normalising removes the ".." by
        // text alone, without touching the disk.
        const auto beside = (self.parent_path() / ".." / "share" / "snowtrot").lexically_normal();
        // The textures folder is the mark of an asset folder, the same one `checkInstall` looks
        // for, so a folder found here passes that check too.
        if (std::filesystem::is_directory(beside / "textures", error)) return beside.string();
    }
    return SNOWTROT_DEFAULT_INSTALL_DIR;
}

/// The options, or the exit code when there is nothing to run (help, version, or a refusal, whose
/// reason is printed).
std::variant<Options, int> parse(int argc, char** argv)
{
    Options options;
    // Worked out once, ahead of the options, because the help text shows it and it is also the
    // fallback when --install is absent.
    const std::string install = defaultInstall();

    CLI::App cli { "Snowtrot: five elves dance with the faces of your friends.", "snowtrot" };
    cli.set_version_flag(
        "--version", std::string("snowtrot ") + SNOWTROT_VERSION, "print the version and stop");
    cli.set_help_flag("-h,--help", "this text");
    // One table row describes one option; the member pointer says which string of Options receives
    // the value, so a new text option needs a field and a row but no parsing code.
    struct Row {
        const char* name;
        std::string Options::*into;
        const char* value;
        std::string text;
    };
    // clang-format off
    const Row rows[] = {
        { "--device",  &Options::device,     "NAME",  "the phone or tablet to pretend to be (default " + platform::defaultDeviceProfile().name + "; the list below)" },
        { "--storage", &Options::storage,    "DIR",   "the app's private storage (default: the per-user data folder; --demo: a fresh temporary folder)" },
        { "--install", &Options::install,    "DIR",   "the packaged assets (default " + (install.empty() ? std::string("none found") : install) + ")" },
        { "--photos",  &Options::photos,     "DIR",   "a folder of photos to offer as the camera roll" },
        { "--demo",    &Options::demoFolder, "[DIR]", std::string("run the road of one dance headless on the scripted device: five heads from the packaged samples, the dance recorded, the share through the service in settings.json; writes DIR (default ") + DEFAULT_DEMO_FOLDER + "): screens/NN-name.png, dance.mp4, endcard.png, index.html and share-page.html" },
    };
    // clang-format on
    for (const auto& row : rows) {
        // CLI11 keeps a reference to the field and writes it during `parse`, so `options` has to
        // stay in place until then.
        auto* option = cli.add_option(row.name, options.*row.into, row.text)->option_text(row.value);
        // "[DIR]": the value may be left out.
        if (row.value[0] == '[') option->expected(0, 1);
    }
    cli.footer("snowtrot --cut-head PHOTO OUT.png [--install DIR] [--device NAME]: headless, open\n"
               "PHOTO from the camera roll, let the positioning screen fit it, press next and write\n"
               "the head as a 400 x 600 PNG; prints whether a face was found and where.\n\n"
               "Keys: Escape is the back key. In the dance: Space pauses and resumes, Left and Right\n"
               "seek five seconds; moving the mouse over it shows its controls. F11 toggles full\n"
               "screen. Ctrl+Q or closing the window ends the app.\n\nDevices:\n"
        + platform::describeDeviceProfiles());
    // CLI11 reports help and version by throwing as well. Its `exit` prints the text or the
    // message and gives 0 for those two; every other code becomes 2, the same code `main` returns
    // for an unknown device.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = cli.exit(error);
        return code == 0 ? 0 : 2;
    }
    // Presence is counted, not read from the folder, because a bare --demo leaves demoFolder
    // empty. The default is filled in after that, so a filled demoFolder does not by itself mean a
    // demo was asked for.
    options.demo = cli.count("--demo") > 0;
    if (options.demoFolder.empty()) options.demoFolder = DEFAULT_DEMO_FOLDER;
    if (options.install.empty()) options.install = install;
    return options;
}

// The profile to run with, or null once the reason and the list of valid names are printed; the
// caller only has to pick the exit code.
const platform::DeviceProfile* profileFor(const Options& options)
{
    if (options.device.empty()) return &platform::defaultDeviceProfile();
    const auto* profile = platform::findDeviceProfile(options.device);
    if (!profile)
        std::cerr << "snowtrot: no device profile called " << options.device << "; these exist:\n"
                  << platform::describeDeviceProfiles();
    return profile;
}

// Tests only that the textures folder exists, not what is in it, so a wrong path is refused with a
// hint before a window or a demo starts.
bool checkInstall(const std::string& install)
{
    if (std::filesystem::is_directory(install + "/textures")) return true;
    std::cerr << "snowtrot: no packaged assets in \"" << install
              << "\" (build them, or pass --install DIR)\n";
    return false;
}

// Builds the platform from the runtime upwards, then runs frames until the platform says stop.
// Declaration order matters: later objects hold pointers or references to earlier ones, and C++
// destroys them in reverse, so each goes before what it uses. Returns 1 when the window or its
// renderer cannot be had, else 0.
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
    // Asked of the runtime and not taken from the options, where it may be empty, so the services
    // use the very folder the runtime settled on.
    serviceOptions.storageDirectory = runtime->storageDirectory();
    serviceOptions.fonts = &fonts;
    serviceOptions.photos.photosFolder = options.photos;
    // The packaged settings say where analytics hits go; the app reads them again at start.
    if (!runtime->installDirectory().empty()) {
        snowtrot::AppSettings::load(runtime->installDirectory());
        serviceOptions.analytics.collectUrl
            = snowtrot::AppSettings::get(snowtrot::AppSettings::ANALYTICS_COLLECT_URL);
    }
    platform::DesktopServices services(serviceOptions);
    platform::DesktopPhotoChooser chooser(&fonts);
    // Needs the services and the chooser already built, since it takes the text input of the one
    // and a pointer to the other.
    auto device = platform::withTextFieldOverlays(
        runtime->createRenderDevice(), services.textInput(), &chooser, runtime.get());
    if (!device) {
        std::cerr << "snowtrot: no renderer for the window\n";
        return 1;
    }
    platform::DesktopEventBridge bridge(*runtime, services, &chooser);
    // Has to come before the app is constructed below. The bundle is given bare pointers to locals
    // of this function, which therefore must outlive the app.
    platform::setServices(services.bundle(runtime.get(), device.get(), &audio, &fonts));

    {
        // The inner block ends the app's life while the services, the device and the runtime still
        // exist.
        snowtrot::Snowtrot app;
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        auto advance = [&app](double seconds, const platform::PointerEvents& pointers) {
            app.advanceFrame(seconds, pointers);
        };
        while (true) {
            // Read once for both the step and the new `last`, so the time a frame takes, sleep
            // included, is counted in the next step and none is lost. A three-second stall still
            // advances the app by only 0.1.
            const auto now = Clock::now();
            // A long stall (a debugger, a dragged window) is not replayed as one huge step.
            const double seconds = std::min(std::chrono::duration<double>(now - last).count(), 0.1);
            last = now;
            // False ends the loop and, with it, the app.
            if (!platform::runFrame(*runtime, &services.http(), seconds, advance)) break;
            // A frame not drawn (in the background, or with nothing changed) waits for no display.
            if (!app.renderer() || !app.renderer()->isStarted() || !app.renderer()->lastFrameDrawn())
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    return 0;
}

// Hands the parsed options to the demo and returns its result as the exit code. The profile is
// passed by address, which holds because `main` keeps it for the whole call.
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

int main(int argc, char** argv)
{
    // Its own small command line: the photo, the output, then --install and --device.
    if (argc > 1 && std::string(argv[1]) == "--cut-head") return cuthead::runCutHead(argc, argv);
    try {
        auto parsed = parse(argc, argv);
        // An int here means `parse` has already printed what there was to say, so its code is
        // passed straight on.
        if (const int* code = std::get_if<int>(&parsed)) return *code;
        const auto& options = std::get<Options>(parsed);
        // The device is settled before the assets are checked, so with both wrong the user hears
        // of the device and gets 2, not 1.
        const auto* profile = profileFor(options);
        if (!profile) return 2;
        if (!checkInstall(options.install)) return 1;
        return options.demo ? runDemo(options, *profile) : runWindow(options, *profile);
    } catch (const std::exception& error) {
        // Last stop for standard exceptions from parsing, the window or the demo: they end as one
        // line on stderr and exit code 1, not as an abort.
        std::cerr << "snowtrot: " << error.what() << '\n';
        return 1;
    }
}
