/*
 * Plays one user's road through the app on a scripted device and leaves screenshots, videos and an
 * index page in a folder. runDemoRoad settles the storage and settings, then Road::run starts the
 * app and calls the steps in a fixed order, each relying on the screen the one before it left
 * open. Steps wait on the app's clock with stepUntil, or on real time with waitFor where the
 * network must answer. What they make is noted in runRecord and writtenFiles, the source of the
 * index and the closing lines. A step returning false ends the road; the failed flag only spoils
 * the exit status.
 */
#include "DemoRoad.h"

#include "DemoIndex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <driver/AppDriver.h>
#include <driver/VideoRecording.h>
#include <filesystem>
#include <formats/HtmlText.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <platform/scripted/ScriptedServices.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/modals/ModalCameraView.h>
#include <snowtrot/modals/ModalEmailForm.h>
#include <snowtrot/modals/ModalEmailSuccess.h>
#include <snowtrot/modals/ModalMakeMoreCarousel.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/modals/ModalShareReady.h>
#include <snowtrot/modals/ModalUserLibrary.h>
#include <snowtrot/screens/ScreenCasting.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/HeadButton.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/elfCastables/ElfCastable.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <snowtrot/vo/VOHelper.h>
#include <snowtrot/vo/VOMake.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace demo {

namespace {

    namespace fs = std::filesystem;
    using platform::Point;
    using Clock = std::chrono::steady_clock;

    // Seconds of app time in one step, so 60 steps make one second of the app's life however long
    // they take to compute.
    constexpr double FRAME = 1.0 / 60;
    // The addresses use a domain reserved for examples, so a service that really sends the mail
    // reaches nobody's mailbox.
    constexpr const char* RECIPIENTS[] = { "first.friend@example.com", "second.friend@example.com" };
    constexpr const char* SENDER = "demo.maker@example.com";

    /// The app on the scripted device, driven on a virtual clock by taps and gestures in design units.
    class Road {
    public:
        Road(const DemoOptions& options, const std::string& storage);

        int run();

    private:
        bool boot();
        void step() { appDriver.step(FRAME); }
        void advance(double seconds) { appDriver.advance(seconds); }
        bool stepUntil(const std::function<bool()>& condition, double maxSeconds)
        {
            return appDriver.stepUntil(condition, maxSeconds);
        }
        /// For answers from real sockets: the app's clock runs on while the condition is awaited.
        bool waitFor(const std::function<bool()>& condition, double wallSeconds)
        {
            return appDriver.waitFor(condition, wallSeconds, FRAME);
        }
        bool tap(const scene::DisplayObject& object) { return appDriver.tap(object); }
        void tapAt(Point design) { appDriver.tap(design); }

        void shot(const std::string& name);
        void say(const std::string& line)
        {
            // The stamp is real time since startTime, which run() sets again when it begins. It is
            // not the app's clock, so the two drift apart whenever frames are computed faster or
            // slower than they would play.
            char at[32];
            std::snprintf(
                at, sizeof at, "%5.1f s", std::chrono::duration<double>(Clock::now() - startTime).count());
            std::cout << "demo: [" << at << "] " << line << std::endl;
        }
        /// A step went wrong: what was expected, and what the app shows instead.
        bool fail(const std::string& expected)
        {
            // The result is false in all cases, so that a step can report and stop in one
            // statement, return fail(...).
            std::cerr << "demo: " << expected << "; the app shows " << whatIsShown() << '\n';
            return false;
        }
        std::string whatIsShown() const;
        std::string activeName() const { return root() ? root()->activeScreenName() : std::string(); }
        // Null until boot() has created the app. activeName() turns that into an empty name, which
        // lets conditions and error messages run before the first screen exists.
        snowtrot::Root* root() const { return app ? app->root() : nullptr; }
        bool modalShown(int id) const;
        int shownModal() const;
        std::vector<uint8_t> sample(const std::string& name) const;
        /// Head files on the storage, and heads the app keeps for this run only (not written).
        std::pair<int, int> savedHeads() const;

        void setUpCamera();
        bool makeFirstHead();
        bool addHeadFromCamera(int slot);
        bool addHeadFromPhotos(int slot, const std::string& photo, const std::string& label);
        bool addSavedHead(int slot, int savedHead);
        bool openAddPhoto(int slot);
        bool positionAndSave(const std::string& label);
        bool dance();
        bool endCardAndCarousel();
        /// Empty when the service answers; else why sharing is skipped.
        std::string serviceProblem();
        bool share();
        int fetch(const std::string& url, std::vector<uint8_t>& body, double wallSeconds);
        void fetchSharePage();
        void photographSharePage();
        void writeIndex();

        // Held by reference, so the options given to the constructor must outlive the Road.
        const DemoOptions& demoOptions;
        fs::path outputFolder;
        // The client and the face finder are handed to appDriver as plain pointers. They are
        // declared before it, so they are destroyed after it; keep this order when adding members.
        std::unique_ptr<platform::CurlHttpClient> curl;
        platform::OpenCvFaceFinder faceFinder; // faces are found as on a phone
        driver::AppDriver appDriver;
        // Shared with the driver, which gets its own reference in boot(). Being declared after
        // appDriver, this one is released first.
        std::shared_ptr<snowtrot::Snowtrot> app;
        DemoRun runRecord;
        // Names relative to the output folder, listed at the end of the run. Screenshots are not
        // entered here, as they are counted from runRecord.shots.
        std::vector<std::string> writtenFiles;
        Clock::time_point startTime = Clock::now();
        // Set when something could not be written or fetched but the road can go on. run() then
        // still returns 1, even if the steps themselves succeeded.
        bool failed = false;
    };

    // Turns the command's options into the driver's configuration. The profile is dereferenced
    // without a check, so options.profile must be set.
    driver::DriverConfig driverConfig(const DemoOptions& options, const std::string& storage)
    {
        driver::DriverConfig config;
        config.screenWidth = options.profile->width;
        config.screenHeight = options.profile->height;
        config.manufacturer = options.profile->manufacturer;
        config.osDescription = options.profile->osDescription;
        config.installDirectory = options.install;
        config.storageDirectory = storage;
        return config;
    }

    Road::Road(const DemoOptions& options, const std::string& storage)
        : demoOptions(options)
        , curl(std::make_unique<platform::CurlHttpClient>())
        , appDriver(driverConfig(options, storage))
    {
    }

    // Connects the real HTTP client, the face finder and the camera picture before start(), so
    // that they are in place when the app is created. The app is made inside the callback; the
    // Road keeps one reference to ask about screens, and the driver receives another.
    bool Road::boot()
    {
        // The web service is real: its requests go over the network, the rest of the device is scripted.
        appDriver.useHttpClient(curl.get());
        appDriver.useFaceFinder(&faceFinder);
        setUpCamera();
        appDriver.start([this](driver::AppDriver&) {
            app = std::make_shared<snowtrot::Snowtrot>();
            return std::shared_ptr<void>(app);
        });
        return true;
    }

    // Numbers the pictures by how many were stored so far: after three of them, the name home
    // gives screens/04-home.png. A picture that cannot be written sets failed and is not entered,
    // so the next one takes over its number and the index never points to a missing file.
    void Road::shot(const std::string& name)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", int(runRecord.shots.size()) + 1);
        const std::string file = "screens/" + std::string(number) + "-" + name + ".png";
        auto png = platform::encodePng(appDriver.screenshot());
        // An encoding error is turned into a Status, so that one check below covers both encoding
        // and writing.
        auto written = png ? platform::files::writeAtomically((outputFolder / file).string(), *png)
                           : platform::Status(platform::Error { png.error() });
        if (!written) {
            std::cerr << "demo: " << file << " not written: " << written.error() << '\n';
            failed = true;
            return;
        }
        runRecord.shots.push_back(file);
    }

    // A modal counts as shown when it exists, hangs in the manager's display list and is the
    // manager's current one. All three are asked because a modal object can exist without being on
    // display. Needs a root, so it may be called only after the app has one.
    bool Road::modalShown(int id) const
    {
        auto& manager = *root()->getModalManager();
        auto modal = manager.modalFor(id);
        return modal && modal->parent() == &manager && manager.currentModalIndex == id;
    }

    // Tries the ids in ascending order and returns the one on show, or -1 when there is none or
    // the app has no root yet. The check for the root comes first because modalShown()
    // dereferences it.
    int Road::shownModal() const
    {
        if (!root()) return -1;
        for (int id = 0; id < snowtrot::ModalManager::NUM_MODAL_IDS; ++id)
            if (modalShown(id)) return id;
        return -1;
    }

    std::string Road::whatIsShown() const
    {
        const std::string screen = activeName();
        std::string shown = screen.empty() ? std::string("no screen") : "the " + screen + " screen";
        if (const int modal = shownModal(); modal >= 0)
            shown += " with modal " + std::to_string(modal) + " open";
        return shown;
    }

    // Goes through the app's slots and counts each at most once. A head that has a file is not
    // also counted as kept, even if its flag is set, so files plus kept gives the number of heads
    // without doubles.
    std::pair<int, int> Road::savedHeads() const
    {
        int files = 0, kept = 0;
        for (int slot = 0; slot < snowtrot::MastersHandler::NUM_SLOTS; ++slot) {
            if (snowtrot::CacheManager::hasCache(snowtrot::MastersHandler::fileName(slot)))
                ++files;
            else if (snowtrot::MastersHandler::KEPT_FOR_THIS_RUN[size_t(slot)])
                ++kept;
        }
        return { files, kept };
    }

    // A file that cannot be read gives an empty vector, the same as an empty file. Callers that
    // need the picture test for empty.
    std::vector<uint8_t> Road::sample(const std::string& name) const
    {
        auto bytes = platform::files::readAll(demoOptions.install + "/samples/" + name);
        return bytes ? std::move(bytes.value()) : std::vector<uint8_t>();
    }

    // The common second half of adding a new head, whatever its source. It expects the app to be
    // on its way to the positioning screen and returns true with the casting screen open and its
    // entrance played, which is where the next head starts. The label names the head in messages
    // and in the screenshot file.
    bool Road::positionAndSave(const std::string& label)
    {
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_TOUCH_BOARD; }, 10)) {
            return fail("the positioning screen did not open for the " + label + " head");
        }
        advance(1.0); // the source's modal slides away
        auto* board = dynamic_cast<snowtrot::ScreenTouchBoard*>(root()->activeScreen().get());
        const auto& clip = board->clipRectangle();
        const Point centre { clip.x + clip.width / 2, clip.y + clip.height / 2 };
        // A face found is fitted into the hole; else two fingers spread and turn the photo a
        // little, then one drags the face up into the hole.
        using Fit = snowtrot::ScreenTouchBoard::FaceFit;
        // The result is dropped on purpose of what follows: if the search is still waiting after
        // 10 seconds, the fit is not Fitted and the head is placed by hand, like one without a
        // face.
        stepUntil([&] { return board->faceFit() != Fit::Waiting; }, 10);
        if (board->faceFit() != Fit::Fitted) {
            appDriver.twoFingerGesture(centre, 60, 84, 0, 0.12, 12);
            appDriver.drag(centre, { centre.x + 6, centre.y - 10 });
        }
        // Lets the photo come to rest before the screenshot shows its final place.
        advance(0.6);
        say(board->faceFit() == Fit::Fitted
                ? "the " + label + " head: its face was found and fitted into the hole"
                : "positioned the " + label + " head with a pinch, a twist and a drag");
        shot("positioning-" + label);
        auto* next = appDriver.find("btnNext");
        if (!next || !tap(*next)) {
            return fail("no next button on the positioning screen");
        }
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_CASTING; }, 10)) {
            return fail("the casting screen did not follow the " + label + " head");
        }
        advance(2.2); // the elves' entrance
        return true;
    }

    // Prepares the still picture that the scripted camera shows. When the sample does not decode,
    // the error is printed and no camera is set, but the app is still started.
    void Road::setUpCamera()
    {
        auto bytes = sample("face-upright.jpg");
        auto decoded = platform::decodeImage(bytes);
        if (!decoded) {
            std::cerr << "demo: the camera's sample does not decode: " << decoded.error() << '\n';
            return;
        }
        // The scripted camera shows the sample scaled into its 400 x 300 picture.
        platform::Bitmap frame(
            snowtrot::ModalCameraView::CANVAS_WIDTH, snowtrot::ModalCameraView::CANVAS_HEIGHT, 0xFF202830);
        // The height decides the scale and the picture is centred across. A sample of 600 x 800 in
        // a 400 x 300 frame is scaled by 0.375 to 225 x 300 and moved right by (400 - 225) / 2 =
        // 87.5, which leaves the fill colour on both sides. The scaling comes before the
        // translation, so that the shift is counted in frame pixels.
        const double scale = double(frame.height()) / decoded->height();
        frame.draw(*decoded,
            platform::Matrix::scaling(scale, scale)
                .concat(platform::Matrix::translation((frame.width() - decoded->width() * scale) / 2, 0)),
            true);
        appDriver.scripted().camera.setCameras({ "Scripted camera" });
        appDriver.scripted().camera.setPicture(0, std::move(frame));
    }

    // Takes the first head from the home screen, where the app starts when no heads are stored.
    // With heads already there the app opens elsewhere and the following taps would miss, so this
    // case ends the road with the number of head files found.
    bool Road::makeFirstHead()
    {
        if (!stepUntil([&] { return root() && root()->activeScreen(); }, 60)) {
            return fail("the first screen did not open in 60 s");
        }
        advance(2.5); // the source buttons pop in
        if (activeName() != snowtrot::Root::SCREEN_HOME) {
            const auto [files, kept] = savedHeads();
            return fail(
                "the road starts on the home screen of a fresh storage, and this storage already holds "
                + std::to_string(files) + " head files (leave out --storage for a fresh one)");
        }
        say("first launch: " + activeName());
        shot("home");
        auto photo = sample("astronaut-orientation-6.jpg");
        if (photo.empty()) {
            std::cerr << "demo: no sample photos in " << demoOptions.install << "/samples\n";
            return false;
        }
        // The choice is queued before the tap, because the scripted photo library answers the
        // app's request from this queue and nobody is there to pick a photo.
        appDriver.scripted().photoLibrary.queueSelection(std::move(photo));
        if (!tap(*snowtrot::CommonObjects::getBtnCameraRoll()))
            return fail("the home screen shows no camera-roll button");
        say("camera roll: the sideways (EXIF orientation 6) sample");
        // The comma expression makes the void call to shot() count as true. A screenshot that
        // fails here therefore sets failed but does not stop the road.
        return positionAndSave("camera-roll") && (shot("casting-one-head"), true);
    }

    // Opens the add-photo modal for one elf and lets its entrance finish, so that its buttons can
    // be tapped. The slot counts from 0 and messages count from 1: slot 1 is reported as elf 2.
    // The casting screen must be the active one.
    bool Road::openAddPhoto(int slot)
    {
        auto screen = std::dynamic_pointer_cast<snowtrot::ScreenCasting>(
            snowtrot::CommonObjects::getScreen(snowtrot::Root::SCREEN_CASTING));
        auto& elf = *screen->elves()[size_t(slot)];
        // The elf's front is hit in the middle of its bounds, taken in design units because
        // tapAt() expects those.
        const auto box = appDriver.designBounds(*elf.front);
        tapAt(Point { box.x + box.width / 2, box.y + box.height / 2 });
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_ADD_PHOTO); }, 3)) {
            return fail("elf " + std::to_string(slot + 1) + " did not open the add-photo modal");
        }
        advance(1.2);
        return true;
    }

    // Follows the camera way: add-photo modal, camera view, take the picture, use it, then the
    // positioning screen. The result of the last two taps is not checked here, since a tap that
    // missed shows itself when positionAndSave() waits in vain for its screen.
    bool Road::addHeadFromCamera(int slot)
    {
        if (!openAddPhoto(slot)) return false;
        shot("add-photo");
        if (!tap(*snowtrot::CommonObjects::getBtnCamera())) return false;
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_CAMERA_VIEW); }, 3)) {
            return fail("the camera view did not open");
        }
        advance(1.2);
        auto camera = std::dynamic_pointer_cast<snowtrot::ModalCameraView>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_CAMERA_VIEW));
        shot("camera");
        tap(camera->takePhotoButton());
        advance(0.5);
        say("camera: took a picture with the scripted camera");
        shot("camera-taken");
        tap(camera->usePhotoButton());
        return positionAndSave("camera");
    }

    // Adds a head from a sample file through the camera-roll button of the add-photo modal. The
    // sample is queued before the tap, as for the first head. The label goes into the screenshot's
    // name, so library gives a file ending in positioning-library.png, and distinct labels keep
    // the pictures apart.
    bool Road::addHeadFromPhotos(int slot, const std::string& photo, const std::string& label)
    {
        if (!openAddPhoto(slot)) return false;
        auto bytes = sample(photo);
        if (bytes.empty()) return false;
        appDriver.scripted().photoLibrary.queueSelection(std::move(bytes));
        if (!tap(*snowtrot::CommonObjects::getBtnCameraRoll())) return false;
        say(label + ": " + photo);
        return positionAndSave(label);
    }

    // Puts a head from the library on another elf. It was cut when it was first added, so there is
    // no positioning step, and the casting screen must be the active one right after the choice.
    // savedHead is an index into the library's list, counted from 0.
    bool Road::addSavedHead(int slot, int savedHead)
    {
        if (!openAddPhoto(slot)) return false;
        if (!tap(*snowtrot::CommonObjects::getBtnUserHeads())) return false;
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_USER_LIBRARY); }, 3)) {
            return fail("the saved heads did not open");
        }
        advance(1.5);
        shot("saved-heads");
        auto library = std::dynamic_pointer_cast<snowtrot::ModalUserLibrary>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_USER_LIBRARY));
        if (!tap(*library->heads[size_t(savedHead)])) return false;
        advance(1.2);
        if (activeName() != snowtrot::Root::SCREEN_CASTING)
            return fail("the saved head did not go on elf " + std::to_string(slot + 1));
        say("saved heads: elf " + std::to_string(slot + 1) + " gets the first head again");
        return true;
    }

    // Presses Dance!, records the player until its end card opens, and takes stills on the way. It
    // succeeds only with a finished recording and an open end card, because the next step works on
    // that card.
    bool Road::dance()
    {
        auto screen = std::dynamic_pointer_cast<snowtrot::ScreenCasting>(
            snowtrot::CommonObjects::getScreen(snowtrot::Root::SCREEN_CASTING));
        advance(0.5);
        shot("casting-five-heads");
        auto& button = screen->danceButton();
        const auto box = appDriver.designBounds(button);
        tapAt(Point { box.x + box.width / 2, button.y() });
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_VIDEO_PLAYER; }, 5)) {
            return fail("Dance! did not open the player");
        }
        say("Dance!");
        auto player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(root()->activeScreen());

        // The music is taken from the installed video that matches the app's asset scale: for a
        // scale of 2 that is videos/render-hd-x2.flv.
        const int scale = snowtrot::AppConstants::scaleAssetsRatio;
        const std::string video
            = demoOptions.install + "/videos/render-hd-x" + std::to_string(scale) + ".flv";
        platform::VideoRecordingSettings settings;
        settings.path = (outputFolder / "dance.mp4").string();
        // Clearing the lowest bit rounds an odd size down, 1179 to 1178, as common video formats
        // store colour at half size and need even sides.
        settings.width = demoOptions.profile->width & ~1;
        settings.height = demoOptions.profile->height & ~1;
        settings.framesPerSecond = snowtrot::ScreenVideoPlayer::FRAME_RATE;
        settings.audio = platform::RecordingAudio::File;
        settings.audioSourceFile = video;
        // Flat cartoon pictures: the fastest preset keeps them clean at this quality and leaves the
        // cores to drawing.
        settings.preset = "ultrafast";
        // The player's pictures count from 0, so the whole dance is LAST_FRAME + 1 = 733 pictures.
        // The progress bar uses that sum.
        constexpr int LAST_FRAME = 732;
        // Each picture the player shows goes to the video once, in the order of its own numbering,
        // until the end card opens.
        driver::VideoRecording recording;
        recording.pictureNumber = [&] { return player->lastIndex(); };
        recording.lastPicture = LAST_FRAME;
        // Leaving the player also ends the recording, so that an unexpected screen change does not
        // keep it waiting for an end card. The check after the recording tells the two endings
        // apart.
        recording.finished = [&] {
            return player->endCard().isOpen() || activeName() != snowtrot::Root::SCREEN_VIDEO_PLAYER;
        };
        // These flags make each still a single one, as the callback runs again for later pictures.
        bool shotAt240 = false, shotAt600 = false;
        auto recorded = [&](int index, const driver::RecordedVideo& soFar) {
            // The bar is redrawn every 12 pictures and at the last one. After 366 pictures, 366 *
            // 40 / 733 gives 19 filled places in whole numbers. The carriage return writes over
            // the same line, so a line break has to follow once the recording is over.
            if (soFar.pictures % 12 == 0 || soFar.pictures == LAST_FRAME + 1) {
                const int width = 40, filled = soFar.pictures * width / (LAST_FRAME + 1);
                std::cout << "\rdemo: recording [" << std::string(size_t(filled), '#')
                          << std::string(size_t(width - filled), '.') << "] " << soFar.pictures << "/"
                          << LAST_FRAME + 1 << std::flush;
            }
            if (index == 0 && runRecord.shots.back().find("dance") == std::string::npos)
                shot("dance-frame-0");
            // Compared with >= because the player can skip pictures. If it goes from 239 to 241,
            // the still is taken at 241 instead of being missed.
            if (index >= 240 && !shotAt240) shotAt240 = true, shot("dance-frame-240");
            if (index >= 600 && !shotAt600) shotAt600 = true, shot("dance-frame-600");
        };
        auto taken = driver::record(appDriver, settings, recording, recorded);
        std::cout << '\n';
        if (!taken) {
            std::cerr << "demo: recording the dance failed: " << taken.error() << '\n';
            return false;
        }
        // A recording without sound is still kept and counted as a success; the reason is only
        // printed.
        if (!taken->silentBecause.empty())
            std::cerr << "demo: recorded without sound (" << taken->silentBecause << ")\n";
        writtenFiles.push_back("dance.mp4");
        runRecord.recording = true;
        say("recorded " + std::to_string(taken->pictures) + " pictures to dance.mp4"
            + (taken->silentBecause.empty() ? " with the dance's music" : " without sound")
            + (taken->repeated ? " (" + std::to_string(taken->repeated) + " skipped pictures repeated)"
                               : ""));
        // Where the recording's time went.
        char split[160];
        std::snprintf(split, sizeof split,
            "recording took %.1f s in the app's frames, %.1f s drawing, %.1f s encoding", taken->frameSeconds,
            taken->drawSeconds, taken->encodeSeconds);
        say(split);
        // The recording may also have ended because the player was left, and then there is no end
        // card for the following steps to use.
        if (!player->endCard().isOpen()) {
            std::cerr << "demo: the end card did not open after the dance\n";
            return false;
        }
        return true;
    }

    // Shows the end card with and without the carousel over it. A carousel that stays away is
    // reported but does not stop the road, as sharing needs just the card.
    bool Road::endCardAndCarousel()
    {
        advance(1.0); // the card fades in under the carousel
        if (stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 6)) {
            advance(0.5);
            say("end card with the make-more carousel over it");
            shot("end-card-carousel");
            // A fling to the side, then the close button.
            const double middleY = snowtrot::AppConstants::screenHeight() / 2;
            // The finger goes from 70 to 40 percent of the width at mid-height, which on a screen
            // 1000 units wide is a pull to the left from 700 to 400.
            appDriver.drag({ snowtrot::AppConstants::screenWidth() * 0.7, middleY },
                { snowtrot::AppConstants::screenWidth() * 0.4, middleY });
            advance(1.5);
            say("carousel flung");
            shot("carousel-flung");
            auto carousel = std::dynamic_pointer_cast<snowtrot::ModalMakeMoreCarousel>(
                root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL));
            tap(carousel->closeButton());
            advance(1.0);
        } else {
            say("the carousel did not open over the end card");
        }
        // An extra copy of the bare card under a fixed name, outside the numbered screenshots, so
        // its name does not change when steps are added.
        auto png = platform::encodePng(appDriver.screenshot());
        if (png && platform::files::writeAtomically((outputFolder / "endcard.png").string(), *png))
            writtenFiles.push_back("endcard.png");
        say("end card");
        shot("end-card");
        return true;
    }

    // Checks the settings first and asks the network only when host and secret are both set. The
    // answer is a sentence for the user, which run() stores as the reason for skipping; an empty
    // one lets share() begin.
    std::string Road::serviceProblem()
    {
        const std::string host = snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_HOST);
        const std::string scheme = snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_PROTOCOL);
        if (host.empty() || snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_SECRET).empty())
            return "no service in " + demoOptions.install
                + "/settings.json (scripts/run starts one and writes it)";
        bool done = false;
        std::string problem;
        platform::HttpRequest request;
        request.method = platform::HttpMethod::Get;
        request.url = (scheme.empty() ? "http" : scheme) + "://" + host + "/";
        platform::HttpHandlers handlers;
        // No status handler is set, so any completed exchange counts as an answer, whatever its
        // HTTP status.
        handlers.complete = [&](const std::vector<uint8_t>&) { done = true; };
        handlers.ioError = [&](const std::string& reason) { done = true, problem = reason; };
        handlers.securityError = handlers.ioError;
        curl->send(request, handlers);
        if (!waitFor([&] { return done; }, 5)) return "the service at " + host + " did not answer in 5 s";
        if (!problem.empty()) return "the service at " + host + " does not answer (" + problem + ")";
        return {};
    }

    // Goes from the end card through upload, share-ready and e-mail back to the player. The
    // outcome of the upload is stored in runRecord as soon as it is known, so the index can tell
    // it even when a later step fails. Returns true once the player is back and its end card has
    // been photographed.
    bool Road::share()
    {
        auto player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(root()->activeScreen());
        if (!player || !tap(player->endCard().shareButton())) {
            std::cerr << "demo: no share button on the end card\n";
            return false;
        }
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_UPLOADING; }, 5)) {
            return fail("share did not open the upload screen");
        }
        advance(0.5);
        say("share: uploading the heads and the make");
        shot("uploading");
        // The app's own outcome: share-ready, or its network-error modal once the HTTP client gives
        // up, which it does after its whole-exchange timeout.
        const double bound
            = std::chrono::duration<double>(platform::HttpClientOptions {}.totalTimeout).count() + 15;
        // Uses waitFor because the answer comes from the network in real time, while the app's
        // frames must go on to receive it.
        const bool outcome = waitFor(
            [&] {
                return modalShown(snowtrot::ModalManager::MODAL_SHARE_READY)
                    || modalShown(snowtrot::ModalManager::MODAL_NETWORK_ERROR);
            },
            bound);
        if (!outcome) {
            runRecord.uploadOutcome = "no outcome within " + std::to_string(int(bound)) + " s";
            shot("upload-stalled");
            return fail("the upload reached neither share-ready nor the network-error modal in "
                + std::to_string(int(bound)) + " s");
        }
        // The wait ends on either modal, so the failure has to be told from the success here,
        // before anything is read from the make.
        if (modalShown(snowtrot::ModalManager::MODAL_NETWORK_ERROR)) {
            runRecord.uploadOutcome = "the app's network-error modal";
            advance(1.2);
            shot("upload-network-error");
            std::cerr << "demo: the upload ended in the app's network-error modal\n";
            return false;
        }
        runRecord.uploadOutcome = "share-ready";
        advance(1.2);
        // Without a make the link stays empty, and run() then leaves out fetching the share page.
        if (snowtrot::VOHelper::make) runRecord.shareLink = snowtrot::VOHelper::make->viewUrl();
        say("share-ready");
        shot("share-ready");
        auto ready = std::dynamic_pointer_cast<snowtrot::ModalShareReady>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_SHARE_READY));
        if (!ready || !ready->btnEmail || !tap(*ready->btnEmail)) {
            std::cerr << "demo: no e-mail button on the share-ready modal\n";
            return false;
        }
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_EMAIL_FORM); }, 3)) {
            return fail("the e-mail form did not open");
        }
        advance(1.2); // the fields come into the native overlay after the modal's entrance
        auto form = std::dynamic_pointer_cast<snowtrot::ModalEmailForm>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_EMAIL_FORM));
        // The sender first, then the two friends: a tap on each field and the keys typed into it.
        struct Entry {
            snowtrot::NativeText* field;
            const char* address;
        };
        const Entry entries[] = { { &form->senderField(), SENDER },
            { &form->recipientField(0), RECIPIENTS[0] }, { &form->recipientField(1), RECIPIENTS[1] } };
        // One frame runs between giving the focus and typing, and another after it, so that the
        // app handles each event before the next field takes the focus. type() returning false
        // means that no field was listening.
        for (const auto& entry : entries) {
            entry.field->assignFocus();
            step();
            if (!appDriver.scripted().textInput.type(entry.address)) {
                std::cerr << "demo: the e-mail form's field took no focus\n";
                return false;
            }
            step();
        }
        advance(0.3);
        say(std::string("e-mail form: from ") + SENDER + " to " + RECIPIENTS[0] + " and " + RECIPIENTS[1]);
        shot("email-form");
        appDriver.scripted().textInput.hideKeyboard();
        advance(0.5);
        if (!tap(*form->nextBtn)) {
            std::cerr << "demo: no send button on the e-mail form\n";
            return false;
        }
        // Fifteen seconds more than the client's own limit, so that the client gives up first and
        // the app can still show its error modal. With a limit of 60 s the wait would be 75 s.
        const double mailBound
            = std::chrono::duration<double>(platform::HttpClientOptions {}.totalTimeout).count() + 15;
        if (!waitFor(
                [&] {
                    return modalShown(snowtrot::ModalManager::MODAL_EMAIL_SUCCESS)
                        || modalShown(snowtrot::ModalManager::MODAL_NETWORK_ERROR);
                },
                mailBound)) {
            shot("email-stalled");
            return fail(
                "the e-mail was neither confirmed nor refused in " + std::to_string(int(mailBound)) + " s");
        }
        if (modalShown(snowtrot::ModalManager::MODAL_NETWORK_ERROR)) {
            shot("email-network-error");
            std::cerr << "demo: sending the e-mail ended in the app's network-error modal\n";
            return false;
        }
        advance(1.2);
        say("e-mail sent");
        shot("email-success");
        auto success = std::dynamic_pointer_cast<snowtrot::ModalEmailSuccess>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_EMAIL_SUCCESS));
        tap(*success->okBtn);
        // Closing the success modal has to lead back to the player, whose end card is photographed
        // last.
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_VIDEO_PLAYER; }, 5)) {
            return fail("the player did not come back after the share");
        }
        // The post-share entry opens the end card and the carousel over it again.
        if (stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 4)) {
            advance(1.2);
            shot("post-share-carousel");
            auto carousel = std::dynamic_pointer_cast<snowtrot::ModalMakeMoreCarousel>(
                root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL));
            // The carousel is closed so that the last picture shows the card alone. If it did not
            // open, the road goes on without this part.
            tap(carousel->closeButton());
        }
        advance(1.0);
        say("post-share end card");
        shot("post-share-end-card");
        return true;
    }

    // Gets one URL while the app keeps running, and returns the HTTP status. It is 0 when time ran
    // out or no status came. An error after the status leaves that status standing but does not
    // touch the body, so callers must also check that the body is not empty.
    int Road::fetch(const std::string& url, std::vector<uint8_t>& body, double wallSeconds)
    {
        bool done = false;
        int status = 0;
        platform::HttpRequest request;
        request.method = platform::HttpMethod::Get;
        request.url = url;
        platform::HttpHandlers handlers;
        handlers.status = [&](int code) { status = code; };
        handlers.complete = [&](std::vector<uint8_t> bytes) { done = true, body = std::move(bytes); };
        handlers.ioError = [&](const std::string&) { done = true; };
        handlers.securityError = handlers.ioError;
        const auto id = curl->send(request, handlers);
        if (!waitFor([&] { return done; }, wallSeconds)) {
            // The handlers refer to this call's local variables and to the caller's body, so a
            // request that is still open must be cancelled before returning.
            curl->cancel(id);
            return 0;
        }
        return status;
    }

    /// The video the page plays: the first src of its video element.
    std::string videoOf(const std::string& html)
    {
        const auto video = html.find("<video");
        if (video == std::string::npos) return {};
        const auto close = html.find("</video>", video);
        // The space before src belongs to the search, so an attribute such as data-src is passed
        // over.
        const auto src = html.find(" src=\"", video);
        // A src behind the closing tag belongs to some other element and is refused. When there is
        // no closing tag, the first src after the opening one is taken.
        if (src == std::string::npos || (close != std::string::npos && src > close)) return {};
        // The 6 is the length of the searched text with its space and quote, so src + 6 is the
        // first character of the address. From src="a.mp4?x=1&amp;y=2" the result is
        // a.mp4?x=1&y=2, as the entity is turned back into a plain sign before the address is
        // requested.
        const auto end = html.find('"', src + 6);
        return end == std::string::npos ? std::string()
                                        : formats::unescapeHtml(html.substr(src + 6, end - src - 6));
    }

    // Asks for the share page until it shows a video, stores the page, then loads and stores the
    // video. Problems set failed instead of returning a value, because the road itself is over by
    // now and only the exit status is left to change.
    void Road::fetchSharePage()
    {
        // The service renders the dance after the share; its page shows the video once it is done.
        constexpr double RENDER_BOUND = 180;
        const auto deadline = Clock::now() + std::chrono::duration<double>(RENDER_BOUND);
        std::vector<uint8_t> page;
        int status = 0;
        std::string video;
        while (true) {
            // fetch() leaves the body alone when it fails, so without this the page of an earlier
            // round would pass for the current one.
            page.clear();
            status = fetch(runRecord.shareLink, page, 10);
            video = status == 200 ? videoOf(std::string(page.begin(), page.end())) : std::string();
            // The deadline is looked at after a fetch, so there is at least one try. A round begun
            // just before it may still take the 2 s pause and a 10 s fetch, about 192 s in all.
            if (!video.empty() || Clock::now() >= deadline) break;
            const auto pause = Clock::now() + std::chrono::seconds(2);
            // Waiting this way instead of sleeping keeps the app's frames going during the pause.
            waitFor([&] { return Clock::now() >= pause; }, 3);
        }
        if (status != 200 || page.empty()) {
            std::cerr << "demo: the share page did not load (HTTP " << status << ")\n";
            failed = true;
            return;
        }
        // The page is stored even when it has no video yet, so that the index can still link to
        // it.
        if (platform::files::writeAtomically((outputFolder / "share-page.html").string(), page)) {
            writtenFiles.push_back("share-page.html");
            runRecord.sharePage = true;
        }
        if (video.empty()) {
            std::cerr << "demo: the share page shows no video after " << int(RENDER_BOUND)
                      << " s: the service's render did not finish\n";
            failed = true;
            return;
        }
        std::vector<uint8_t> bytes;
        if (const int got = fetch(video, bytes, 60); got != 200 || bytes.empty()) {
            std::cerr << "demo: the service's video did not load (HTTP " << got << ")\n";
            failed = true;
            return;
        }
        if (!platform::files::writeAtomically((outputFolder / "shared.mp4").string(), bytes)) {
            std::cerr << "demo: shared.mp4 not written\n";
            failed = true;
            return;
        }
        writtenFiles.push_back("shared.mp4");
        runRecord.sharedVideo = true;
        say("the service rendered the dance: shared.mp4 (" + std::to_string(bytes.size()) + " bytes)");
        photographSharePage();
    }

    /// The share page at phone width, where a headless browser is installed.
    void Road::photographSharePage()
    {
        // Takes the first browser found, trying both folders for one name before the next name.
        // The inner break leaves just the folder loop, which is why the outer loop has its own
        // check.
        std::string browser;
        for (const char* name : { "chromium", "chromium-browser" }) {
            for (const char* folder : { "/usr/bin/", "/usr/local/bin/" }) {
                if (std::filesystem::exists(std::string(folder) + name)) {
                    browser = std::string(folder) + name;
                    break;
                }
            }
            if (!browser.empty()) break;
        }
        if (browser.empty()) {
            say("no Chromium installed: share-page.png skipped");
            return;
        }
        const std::string picture = (outputFolder / "share-page.png").string();
        std::error_code ignored;
        // A picture from an earlier run is removed first. Its existence afterwards is the sign of
        // success, so an old one would be taken for new.
        fs::remove(picture, ignored);
        std::vector<std::string> arguments { browser, "--headless", "--no-sandbox", "--disable-gpu",
            "--hide-scrollbars", "--window-size=390,844", "--virtual-time-budget=3000",
            "--screenshot=" + picture, runRecord.shareLink };
        // posix_spawn wants an array of pointers ended by a null. They point into the strings of
        // arguments, so that vector must not change between here and the call. No shell takes
        // part, so the link needs no quoting.
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, browser.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            std::cerr << "demo: Chromium did not start\n";
            return;
        }
        // Bounded: a browser that hangs is stopped.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        int status = 0;
        // With WNOHANG the result is 0 while the browser runs. Its process id once it has ended,
        // or -1 on an error, leaves the loop.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(child, SIGKILL);
                // This waiting call collects the killed process, which would otherwise stay in the
                // process table until the demo ends.
                waitpid(child, &status, 0);
                std::cerr << "demo: Chromium took over 60 s; share-page.png skipped\n";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The browser's exit status is not looked at; the file decides. A missing picture does not
        // set failed, because the browser is an optional extra.
        if (fs::exists(picture, ignored)) {
            writtenFiles.push_back("share-page.png");
            runRecord.sharePicture = true;
            say("photographed the share page at 390 x 844");
        } else {
            std::cerr << "demo: Chromium wrote no share-page.png\n";
        }
    }

    // Writes the page from whatever runRecord holds at this moment, so it must come after the
    // steps that fill the record. It is called for a road that stopped early as well.
    void Road::writeIndex()
    {
        const std::string html = indexHtml(runRecord);
        const std::vector<uint8_t> bytes(html.begin(), html.end());
        if (platform::files::writeAtomically((outputFolder / "index.html").string(), bytes))
            writtenFiles.push_back("index.html");
    }

    // Prepares the folder, starts the app, walks the steps and reports. Problems found before the
    // first head return 1 at once, without an index. After that, a failed step skips the remaining
    // ones but the index and the closing lines are still written.
    int Road::run()
    {
        const auto started = startTime = Clock::now();
        outputFolder = demoOptions.folder;
        std::error_code error;
        // Pictures of an earlier run go, since a shorter run would leave some of them behind under
        // higher numbers. Other files in the folder stay until they are overwritten.
        fs::remove_all(outputFolder / "screens", error);
        fs::create_directories(outputFolder / "screens", error);
        if (error) {
            std::cerr << "demo: cannot make " << (outputFolder / "screens").string() << ": "
                      << error.message() << '\n';
            return 1;
        }
        if (!boot()) return 1;
        if (!stepUntil([&] { return root() && root()->activeScreen(); }, 60)) {
            fail("the first screen did not open in 60 s");
            return 1;
        }
        // Asked before any head is made, because heads that cannot be stored would make the rest
        // of the road pointless.
        if (snowtrot::CacheManager::isInUseElsewhere()) {
            std::cerr << "demo: another instance of the app holds the storage in "
                      << appDriver.storageDirectory() << "; this run could save nothing\n";
            return 1;
        }
        // The chain stops at the first step that returns false. The first head comes from the home
        // screen, and slots 1 to 4 fill the second to the fifth elf; the last reuses library entry
        // 0, so it needs the earlier heads to be saved.
        bool ok = makeFirstHead() && addHeadFromCamera(1) && addHeadFromPhotos(2, "face.png", "library")
            && addHeadFromPhotos(3, "face-orientation-8-ii.jpg", "camera-roll-2") && addSavedHead(4, 0);
        if (ok) {
            const auto [files, kept] = savedHeads();
            say("five elves cast: " + std::to_string(files) + " head files saved"
                + (kept ? ", " + std::to_string(kept) + " heads kept for this run only (not written)" : ""));
            // Heads that live only in memory let the dance go on, but the storage did not do its
            // work, so the exit status becomes 1.
            if (kept) failed = true;
        }
        ok = ok && dance() && endCardAndCarousel();
        if (ok) {
            // A missing service is a reason to skip and not a failure: ok stays true, the index
            // shows the reason, and the run can still return 0.
            runRecord.skipped = serviceProblem();
            if (!runRecord.skipped.empty()) {
                say("sharing skipped: " + runRecord.skipped);
            } else if (!share()) {
                ok = false;
            } else if (!runRecord.shareLink.empty()) {
                fetchSharePage();
            }
        }
        writeIndex();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!runRecord.shareLink.empty()) std::cout << "demo: share link " << runRecord.shareLink << '\n';
        std::cout << "demo: wrote " << runRecord.shots.size() << " screenshots in "
                  << (outputFolder / "screens").string() << '\n';
        for (const auto& file : writtenFiles)
            std::cout << "demo: wrote " << (outputFolder / file).string() << '\n';
        char took[64];
        std::snprintf(took, sizeof took, "demo: %s in %.1f s\n", ok && !failed ? "done" : "stopped", seconds);
        std::cout << took;
        // Success needs both: no step ended the road, and nothing along the way set failed.
        return ok && !failed ? 0 : 1;
    }

}

// Runs the road on the given storage, or on a fresh temporary folder when none is named. Returns
// the exit status for the command, 0 or 1.
int runDemoRoad(const DemoOptions& options)
{
    std::string storage = options.storage;
    std::string temporary;
    if (storage.empty()) {
        std::string pattern = (fs::temp_directory_path() / "snowtrot-demo-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, so pattern has to be a
        // writable string and holds the real name afterwards.
        if (!::mkdtemp(pattern.data())) {
            std::cerr << "demo: cannot make a temporary storage folder\n";
            return 1;
        }
        // temporary is set only here, and marks the folder as one to delete at the end. A storage
        // folder chosen by the user is kept.
        storage = temporary = pattern;
    }
    // Loaded before the Road is made, as the steps read the service's host, protocol and secret
    // from these settings.
    snowtrot::AppSettings::load(options.install);
    int status = 1;
    {
        // The inner block destroys the Road, and with it the app and the driver, before the
        // temporary storage they work in is deleted.
        Road road(options, storage);
        status = road.run();
    }
    if (!temporary.empty()) {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
    }
    return status;
}

}
