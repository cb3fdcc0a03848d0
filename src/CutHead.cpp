/*
 * Turns one photo into the head picture the app itself would store, by running the app headless on
 * scripted services and pressing its own buttons. runCutHead checks the command line, device
 * profile, assets and photo, in that order, then passes the photo's bytes to cut, which goes from
 * the camera roll to the touch board and on to the stored head. The exit code is 2 for a bad
 * command line or unknown device and 1 for later failures. Standard output gets the placement line
 * only once the PNG is written.
 */
#include "CutHead.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <driver/AppDriver.h>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <platform/Codecs.h>
#include <platform/DeviceProfile.h>
#include <platform/Files.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/Button.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/TouchSheet.h>
#include <string>
#include <vector>

#ifndef SNOWTROT_DEFAULT_INSTALL_DIR
#define SNOWTROT_DEFAULT_INSTALL_DIR ""
#endif

namespace cuthead {

namespace {

    namespace fs = std::filesystem;

    // An install directory not given keeps the built-in default, and an empty device selects the
    // default profile.
    struct Arguments {
        std::string photo, out;
        std::string install = SNOWTROT_DEFAULT_INSTALL_DIR;
        std::string device;
    };

    // Starts at 2, past the program's name and the mode word. Options and the two paths may come
    // in any order, so "--device X in.jpg out.png" and "in.jpg out.png --device X" mean the same;
    // a repeated option keeps its last value. A trailing "--install" without a value falls through
    // to the second branch and is refused. After false, the result may be partly filled.
    bool parse(int argc, char** argv, Arguments& into)
    {
        std::vector<std::string> words;
        for (int i = 2; i < argc; ++i) {
            const std::string word = argv[i];
            if ((word == "--install" || word == "--device") && i + 1 < argc)
                (word == "--install" ? into.install : into.device) = argv[++i];
            else if (word.rfind("--", 0) == 0)
                return false;
            else
                words.push_back(word);
        }
        if (words.size() != 2) return false;
        into.photo = words[0];
        into.out = words[1];
        return true;
    }

    std::string placementLine(snowtrot::ScreenTouchBoard& board)
    {
        auto& sheet = board.touchSheet();
        const auto& clip = board.clipRectangle();
        // Where the photo's centre shows, from the hole's frame centre, in design units.
        const auto centre = sheet.transformationMatrix().transformPoint({ 0, 0 });
        // Any answer but Fitted prints as no face found, and the figures then tell where the photo
        // stands without a fit.
        const bool found = board.faceFit() == snowtrot::ScreenTouchBoard::FaceFit::Fitted;
        char line[200];
        // The rotation is in radians, so pi / 2 prints as 90.0. With a clip 200 wide, a centre at
        // x = 110 prints an offset of 10.0.
        std::snprintf(line, sizeof line, "%s: turn %.1f deg, scale %.3f, offset (%.1f, %.1f)",
            found ? "face found" : "no face found", sheet.rotation() * 180 / std::numbers::pi, sheet.scaleX(),
            centre.x - clip.width / 2, centre.y - clip.height / 2);
        return line;
    }

    int cut(const Arguments& arguments, const platform::DeviceProfile& profile, std::vector<uint8_t> photo)
    {
        // The app on the scripted device with the desktop's face finder, on the driver's virtual
        // clock and its own fresh storage.
        driver::DriverConfig config = driver::DriverConfig::forDevice(profile.name);
        config.installDirectory = arguments.install;
        // Declared before the driver, since locals are destroyed in reverse order.
        platform::OpenCvFaceFinder faceFinder; // outlives the app, which may still ask it
        driver::AppDriver headless(config);
        if (!headless.services().renderDevice) {
            std::cerr << "snowtrot: no offscreen renderer\n";
            return 1;
        }
        headless.useFaceFinder(&faceFinder);
        std::shared_ptr<snowtrot::Snowtrot> app;
        headless.start([&](driver::AppDriver&) {
            app = std::make_shared<snowtrot::Snowtrot>();
            // The driver shares ownership of the same object, while the local pointer keeps the
            // app's root within reach of the lambdas below.
            return std::shared_ptr<void>(app);
        });
        auto root = [&] { return app->root(); };
        // An empty name stands for no root yet, so a comparison just fails instead of following a
        // null pointer.
        auto screenName = [&] { return root() ? root()->activeScreenName() : std::string(); };
        if (!headless.stepUntil([&] { return root() && root()->activeScreen(); }, 60)) {
            std::cerr << "snowtrot: the app did not start\n";
            return 1;
        }
        // Queued before the button is triggered, so the selection is ready when the app asks for a
        // photo. The bytes are moved out here; later messages use only the path.
        headless.scripted().photoLibrary.queueSelection(std::move(photo),
            platform::ScriptedPhotoLibrary::PromiseKind::Synchronous,
            fs::path(arguments.photo).filename().string());
        snowtrot::CommonObjects::getBtnCameraRoll()->dispatchEventWith(scene::Event::TRIGGERED);
        if (!headless.stepUntil([&] { return screenName() == snowtrot::Root::SCREEN_TOUCH_BOARD; }, 10)) {
            std::cerr << "snowtrot: the camera roll did not open " << arguments.photo << " (see the log)\n";
            return 1;
        }
        auto board = std::dynamic_pointer_cast<snowtrot::ScreenTouchBoard>(root()->activeScreen());
        using Fit = snowtrot::ScreenTouchBoard::FaceFit;
        // Frames of no length (time stands still): the face finder works in real time on its own thread.
        if (!headless.waitFor([&] { return board->faceFit() != Fit::Waiting; }, 30)) {
            std::cerr << "snowtrot: the face finder did not answer\n";
            return 1;
        }
        headless.advance(snowtrot::ScreenTouchBoard::FIT_SECONDS + 1); // the fit eases in
        // Taken after the fit has settled and before the next button moves the app on; printed
        // only on success.
        const std::string placement = placementLine(*board);

        // A missing child and a child that is not a button both end as null, so one check covers
        // them.
        auto next = std::dynamic_pointer_cast<scene::Button>(
            board->getChildByName("btnNext") ? board->getChildByName("btnNext")->sharedFromThis() : nullptr);
        if (!next) {
            std::cerr << "snowtrot: no next button\n";
            return 1;
        }
        next->dispatchEventWith(scene::Event::TRIGGERED);
        headless.advance(0.1);
        // The storage is fresh, so the new head is looked for in the first slot.
        auto head = snowtrot::MastersHandler::getUserMaster(0);
        if (!head) {
            std::cerr << "snowtrot: no head was stored\n";
            return 1;
        }
        auto png = platform::encodePng(*head);
        // An encoding error becomes a failed status, so it shares the message below with a failed
        // write.
        auto written = png ? platform::files::writeAtomically(arguments.out, png.value())
                           : platform::Status(platform::Error { png.error() });
        if (!written) {
            std::cerr << "snowtrot: cannot write " << arguments.out << ": " << written.error() << '\n';
            return 1;
        }
        std::cout << placement << '\n';
        return 0;
    }

}

int runCutHead(int argc, char** argv)
{
    Arguments arguments;
    if (!parse(argc, argv, arguments)) {
        std::cerr << "usage: snowtrot --cut-head PHOTO OUT.png [--install DIR] [--device NAME]\n";
        return 2;
    }
    // The default's address is never null, so null below means a name was given and not found.
    const auto* profile = arguments.device.empty() ? &platform::defaultDeviceProfile()
                                                   : platform::findDeviceProfile(arguments.device);
    if (!profile) {
        std::cerr << "snowtrot: no device profile called " << arguments.device << '\n';
        return 2;
    }
    if (!fs::is_directory(arguments.install + "/textures")) {
        std::cerr << "snowtrot: no packaged assets in \"" << arguments.install << "\" (pass --install DIR)\n";
        return 1;
    }
    // The photo is read and decoded once here, so that one the app could not open fails plainly
    // before the app starts.
    auto bytes = platform::files::readAll(arguments.photo);
    if (!bytes) {
        std::cerr << "snowtrot: cannot read the photo " << arguments.photo << ": " << bytes.error() << '\n';
        return 1;
    }
    // The decoded picture is only a test and is dropped; the app gets the original bytes.
    if (auto decoded = platform::decodeImage(bytes.value(), 256); !decoded) {
        std::cerr << "snowtrot: cannot read the photo " << arguments.photo << ": " << decoded.error() << '\n';
        return 1;
    }

    snowtrot::AppSettings::load(arguments.install);
    return cut(arguments, *profile, std::move(bytes).value());
}

}
