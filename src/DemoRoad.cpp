/*
 * Plays a whole session of the app without a screen: casts heads onto the elves, records the dance
 * to a video, shares the result, and leaves numbered screenshots and an index page in the output
 * folder. runDemoRoad picks the storage folder, loads the settings and hands over to Road::run,
 * which boots the app and takes the stages in order, stopping at the first that fails. A stage
 * typically queues pointers, steps frames until a given screen or modal shows, and takes pictures,
 * relying on the screen the stage before it left open. Waits for the app count virtual seconds,
 * waits for the web service wall-clock seconds. The shots, written files, share link and failure
 * flag gathered on the way feed the index page, the closing report and the exit code.
 */
#include "DemoRoad.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <platform/UiQueue.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/FfmpegVideoRecorder.h>
#include <platform/desktop/TtfFonts.h>
#include <platform/scripted/ScriptedAudio.h>
#include <platform/scripted/ScriptedRuntime.h>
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
#include <snowtrot/utils/HeadButton.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/elfCastables/ElfCastable.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <snowtrot/vo/VOHelper.h>
#include <snowtrot/vo/VOMake.h>
#include <string>
#include <thread>
#include <vector>

namespace demo {

namespace {

    namespace fs = std::filesystem;
    using platform::Point;
    using Clock = std::chrono::steady_clock;

    // One step of the virtual clock, in seconds; advance(0.5) is 30 of these.
    constexpr double FRAME = 1.0 / 60;
    constexpr const char* RECIPIENTS[] = { "first.friend@example.com", "second.friend@example.com" };
    constexpr const char* SENDER = "demo.maker@example.com";

    // Depth first, a parent before its children. A visit that returns false keeps the walk out of
    // that object's children, but its siblings are still visited, so a visitor that wants to stop
    // altogether must go on returning false.
    void walk(scene::DisplayObject& object, const std::function<bool(scene::DisplayObject&)>& visit)
    {
        if (!visit(object)) return;
        if (auto* container = dynamic_cast<scene::DisplayObjectContainer*>(&object)) {
            // A copy of the list, so that a visit which adds or removes children does not disturb
            // the loop.
            auto children = container->children();
            for (auto& child : children)
                walk(*child, visit);
        }
    }

    // Goes over the text once, character by character, so the ampersands it writes are not escaped
    // a second time. Double quotes are replaced too, which lets the result stand inside a
    // double-quoted attribute as well as in running text; single quotes pass unchanged, so
    // attributes built with it must use double quotes.
    std::string htmlEscape(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }

    /// The app on the scripted device, driven on a virtual clock by taps and gestures in design units.
    class Road {
    public:
        // The options are held by reference: the caller's object must outlive the Road. The
        // storage path is taken over by value.
        Road(const DemoOptions& options, std::string storage)
            : m_options(options)
            , m_storage(std::move(storage))
        {
        }

        int run();

    private:
        bool boot();
        void step(double seconds = FRAME);
        void advance(double seconds);
        bool stepUntil(const std::function<bool()>& condition, double maxSeconds);
        /// For answers from real sockets: frames of no length until the condition holds.
        bool waitFor(const std::function<bool()>& condition, double wallSeconds);

        Point toDevice(Point design) const;
        void queue(platform::PointerEvent::Kind kind, Point design, int id);
        void tap(Point design);
        bool tap(const scene::DisplayObject& object);
        void pinch(Point centre, double from, double to, double turn);
        void drag(Point from, Point to);
        scene::DisplayObject* find(const std::function<bool(const scene::DisplayObject&)>& predicate) const;
        scene::DisplayObject* findNamed(const std::string& name) const;
        platform::Rectangle boundsOf(const scene::DisplayObject& object) const;

        platform::Bitmap picture();
        void shot(const std::string& name);
        // The time shown is wall-clock time since run() began, not the app's virtual time, so the
        // log tells how long the demo really took to get to a line.
        void say(const std::string& line)
        {
            char at[32];
            std::snprintf(
                at, sizeof at, "%5.1f s", std::chrono::duration<double>(Clock::now() - m_started).count());
            std::cout << "demo: [" << at << "] " << line << std::endl;
        }
        // Empty until the app has a root, so comparing it with a screen's name is simply false
        // during start-up.
        std::string activeName() const { return root() ? root()->activeScreenName() : std::string(); }
        snowtrot::Root* root() const { return m_app ? m_app->root() : nullptr; }
        bool modalShown(int id) const;
        std::vector<uint8_t> sample(const std::string& name) const;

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
        void fetchSharePage();
        void writeIndex();

        const DemoOptions& m_options;
        std::string m_storage;
        // The output folder; the names in m_shots and m_written are relative to it.
        fs::path m_folder;
        std::unique_ptr<platform::ScriptedRuntime> m_runtime;
        std::unique_ptr<platform::RenderDevice> m_device;
        platform::ScriptedAudio m_audio;
        platform::TtfFonts m_fonts;
        std::unique_ptr<platform::ScriptedServices> m_scripted;
        std::unique_ptr<platform::CurlHttpClient> m_curl;
        // The same object as m_curl, not owned: step() passes it to runFrame along with the
        // runtime.
        platform::HttpClient* m_http = nullptr;
        // Declared after the services it runs on, so it would be destroyed before them; run()
        // resets it earlier still, to drain the UI queue while they are alive.
        std::unique_ptr<snowtrot::Snowtrot> m_app;
        // Screenshots written so far. The size gives the number of the next file, and the order is
        // the order of the figures on the index page.
        std::vector<std::string> m_shots;
        std::vector<std::string> m_written;
        // Stays empty until share() reaches share-ready with a make at hand; while it is empty no
        // share page is fetched and no link is printed.
        std::string m_shareLink;
        // Why sharing was left out, for the index page. A skipped share does not count as a
        // failure.
        std::string m_skipped;
        // Pictures handed to the recorder so far, which is also the index of the next picture the
        // recording waits for.
        int m_recorded = 0;
        Clock::time_point m_started = Clock::now();
        // Set when a screenshot or the share page fails. The road goes on, but run() then reports
        // "stopped" and returns 1.
        bool m_failed = false;
    };

    // Builds the device, the services and last the app. The order matters: the services have to be
    // set before the app is constructed, and the camera's picture goes into m_scripted, which must
    // exist by then. False when there is no offscreen renderer.
    bool Road::boot()
    {
        platform::ScriptedRuntime::Config config;
        config.stageWidth = m_options.profile->width;
        config.stageHeight = m_options.profile->height;
        config.manufacturer = m_options.profile->manufacturer;
        config.osDescription = m_options.profile->osDescription;
        config.installDirectory = m_options.install;
        config.storageDirectory = m_storage;
        m_runtime = std::make_unique<platform::ScriptedRuntime>(config);
        m_device = platform::createOffscreenRenderDevice(config.stageWidth, config.stageHeight);
        if (!m_device) {
            std::cerr << "demo: no offscreen renderer\n";
            return false;
        }
        m_scripted = std::make_unique<platform::ScriptedServices>(&m_fonts);
        auto services = m_scripted->bundle(m_runtime.get(), m_device.get(), &m_audio, &m_fonts);
        // The web service is real: its requests go over the network, the rest of the device is scripted.
        m_curl = std::make_unique<platform::CurlHttpClient>();
        // Set on the finished bundle, so it replaces whatever HTTP client the scripted services
        // put there.
        services.http = m_curl.get();
        m_http = m_curl.get();
        platform::setServices(services);
        setUpCamera();
        m_app = std::make_unique<snowtrot::Snowtrot>();
        return true;
    }

    // The one place where the app's time moves. Pointers queued since the last step reach the app
    // through the callback, so a gesture has no effect until a step follows it.
    void Road::step(double seconds)
    {
        // Only the pictures the demo keeps are drawn: screenshots and the video's frames.
        platform::runFrame(
            *m_runtime, m_http, seconds, [this](double dt, const platform::PointerEvents& pointers) {
                m_app->advanceFrame(dt, pointers, false);
            });
    }

    // Runs whole frames without testing anything, for animations that have no condition to wait
    // on.
    void Road::advance(double seconds)
    {
        // Rounded, not cut: seconds / FRAME may land just under a whole number, and cutting would
        // then lose a frame. 2.2 s gives 132 frames, and less than half a frame gives none.
        const int frames = int(std::round(seconds / FRAME));
        for (int frame = 0; frame < frames; ++frame)
            step();
    }

    // Waits in virtual time: with maxSeconds 3 it gives up after about 180 steps, however long
    // those take. The condition is tested before the first step, so one that already holds costs
    // no frame, and again before the limit is looked at, so one met by the last step still counts.
    bool Road::stepUntil(const std::function<bool()>& condition, double maxSeconds)
    {
        for (double waited = 0; !condition(); waited += FRAME) {
            if (waited >= maxSeconds) return false;
            step();
        }
        return true;
    }

    // Waits in wall-clock time, as an answer over the network does not come sooner because the
    // virtual clock runs on. Each round steps the app by one FRAME, so its animations continue
    // during the wait and may get further than the same number of real seconds would take them.
    bool Road::waitFor(const std::function<bool()>& condition, double wallSeconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!condition()) {
            if (Clock::now() >= deadline) return false;
            step(FRAME);
            // Lets the loop rest on the sockets for 5 ms instead of spinning. It is passed over
            // when the step just met the condition, so the wait ends without that delay.
            if (!condition()) m_curl->waitForActivity(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Takes a point from design units to device pixels in two moves: the root's own placement
    // gives stage units, then the viewport's size over the stage's gives pixels. With a stage 500
    // wide in a viewport 1000 wide that starts at x = 10, stage x 100 becomes 10 + 100 * 2 = 210.
    // Until there is a root the point is taken as stage units. Needs a booted app.
    Point Road::toDevice(Point design) const
    {
        scene::Renderer* renderer = m_app->renderer();
        const Point stagePoint = root() ? root()->localToGlobal(design) : design;
        const platform::Rectangle viewport = renderer->viewport();
        const double sx = viewport.width / renderer->stage().stageWidth();
        const double sy = viewport.height / renderer->stage().stageHeight();
        return { viewport.x + stagePoint.x * sx, viewport.y + stagePoint.y * sy };
    }

    // Puts one pointer event in the runtime's queue; the caller has to step for the app to get it.
    // The id tells fingers apart, so the Down, Move and Up of one finger must share it.
    void Road::queue(platform::PointerEvent::Kind kind, Point design, int id)
    {
        const Point device = toDevice(design);
        platform::PointerEvent pointer;
        pointer.kind = kind;
        pointer.id = id;
        pointer.x = device.x;
        pointer.y = device.y;
        m_runtime->queuePointer(pointer);
    }

    // Press and release go into separate frames, so the app sees a press in one and the release in
    // the next rather than both at once.
    void Road::tap(Point design)
    {
        queue(platform::PointerEvent::Kind::Down, design, 0);
        step();
        queue(platform::PointerEvent::Kind::Up, design, 0);
        step();
    }

    // Aims at the middle of the object's bounds as they are at this moment, so an object still
    // sliding should be given time to settle first. False means that the bounds were empty and
    // nothing was sent. True says only that the tap was sent, not that anything reacted to it,
    // which is why callers go on to wait for a screen or modal.
    bool Road::tap(const scene::DisplayObject& object)
    {
        const auto bounds = boundsOf(object);
        if (bounds.isEmpty()) return false;
        tap(Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 });
        return true;
    }

    // Two fingers on opposite sides of the centre. from and to are the distances between them and
    // turn is in radians; both change evenly over 12 moves. For 60 to 84 with a turn of 0.12, each
    // finger starts 30 from the centre, is at 36 and turned by 0.06 halfway, and ends at 42, a
    // spread of 1.4 times.
    void Road::pinch(Point centre, double from, double to, double turn)
    {
        constexpr int STEPS = 12;
        auto fingers = [&](double t) {
            const double half = (from + (to - from) * t) / 2, angle = turn * t;
            const Point offset { half * std::cos(angle), half * std::sin(angle) };
            return std::pair { Point { centre.x - offset.x, centre.y - offset.y },
                Point { centre.x + offset.x, centre.y + offset.y } };
        };
        auto [a, b] = fingers(0);
        queue(platform::PointerEvent::Kind::Down, a, 1);
        queue(platform::PointerEvent::Kind::Down, b, 2);
        step();
        // Starts at 1, since the Down events already stand at t = 0.
        for (int index = 1; index <= STEPS; ++index) {
            auto [x, y] = fingers(double(index) / STEPS);
            queue(platform::PointerEvent::Kind::Move, x, 1);
            queue(platform::PointerEvent::Kind::Move, y, 2);
            step();
        }
        // The fingers lift exactly where the last move left them, so the release adds no movement
        // of its own.
        auto [x, y] = fingers(1);
        queue(platform::PointerEvent::Kind::Up, x, 1);
        queue(platform::PointerEvent::Kind::Up, y, 2);
        step();
    }

    // One finger, pressed at from and moved in ten equal steps, a frame each, so the app sees a
    // movement and not a jump. The last move is already at to, and the release happens on the same
    // spot.
    void Road::drag(Point from, Point to)
    {
        constexpr int STEPS = 10;
        queue(platform::PointerEvent::Kind::Down, from, 0);
        step();
        for (int index = 1; index <= STEPS; ++index) {
            const double t = double(index) / STEPS;
            queue(platform::PointerEvent::Kind::Move,
                { from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t }, 0);
            step();
        }
        queue(platform::PointerEvent::Kind::Up, to, 0);
        step();
    }

    // The first match in drawing-tree order, a parent before its children, or null when nothing
    // matches. The pointer is not owned and is good only while the object lives, so use it before
    // stepping on to another screen.
    scene::DisplayObject* Road::find(const std::function<bool(const scene::DisplayObject&)>& predicate) const
    {
        scene::DisplayObject* found = nullptr;
        walk(m_app->renderer()->stage(), [&](scene::DisplayObject& object) {
            // Returning false only keeps walk out of one object's children, so every object
            // visited after the match has to be turned away here; otherwise a later match would
            // replace the first.
            if (found) return false;
            if (predicate(object)) found = &object;
            return !found;
        });
        return found;
    }

    scene::DisplayObject* Road::findNamed(const std::string& name) const
    {
        return find([&](const scene::DisplayObject& object) { return object.name() == name; });
    }

    // Bounds in the root's coordinates, the design units that tap, drag and toDevice take, so
    // their middle can be tapped without converting.
    platform::Rectangle Road::boundsOf(const scene::DisplayObject& object) const
    {
        return object.getBounds(root());
    }

    // The fields of the scripted text input are drawn over the finished stage picture, the way a
    // native overlay lies above the app. This does not step, so calling it twice in a row shows
    // the same frame.
    platform::Bitmap Road::picture()
    {
        platform::Bitmap drawn = m_app->renderer()->drawToBitmap();
        m_scripted->textInput.drawFieldsOver(drawn);
        return drawn;
    }

    // Numbers the file by the count of shots already written: the first one, "home", becomes
    // screens/01-home.png. A shot that fails is not added to the list, so the next one takes its
    // number, and the road goes on with m_failed set.
    void Road::shot(const std::string& name)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", int(m_shots.size()) + 1);
        const std::string file = "screens/" + std::string(number) + "-" + name + ".png";
        auto png = platform::encodePng(picture());
        // An encoding error is turned into the same Status a failed write gives, so the one test
        // below covers both.
        auto written = png ? platform::files::writeAtomically((m_folder / file).string(), *png)
                           : platform::Status(platform::Error { png.error() });
        if (!written) {
            std::cerr << "demo: " << file << " not written: " << written.error() << '\n';
            m_failed = true;
            return;
        }
        m_shots.push_back(file);
    }

    // True only when the modal exists, hangs in the manager and is the current one. The manager
    // may hold a modal that is not on show, so existing is not enough. There must be a root.
    bool Road::modalShown(int id) const
    {
        auto& manager = *root()->getModalManager();
        auto modal = manager.modalFor(id);
        return modal && modal->parent() == &manager && manager.currentModalIndex == id;
    }

    // A file that cannot be read gives an empty vector, which callers take as "no sample".
    std::vector<uint8_t> Road::sample(const std::string& name) const
    {
        auto bytes = platform::files::readAll(m_options.install + "/samples/" + name);
        return bytes ? std::move(bytes.value()) : std::vector<uint8_t>();
    }

    // The common end of each way that brings in a new photo: waits for the positioning screen,
    // moves the face, presses next and returns once the casting screen is back and its entrance
    // has run. The label names the head in the log and in the screenshot's file name.
    bool Road::positionAndSave(const std::string& label)
    {
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_TOUCH_BOARD; }, 10)) {
            std::cerr << "demo: the positioning screen did not open for the " << label << " head\n";
            return false;
        }
        advance(1.0); // the source's modal slides away
        // The cast relies on the wait above, which ended with the touch board as the active
        // screen.
        auto* board = dynamic_cast<snowtrot::ScreenTouchBoard*>(root()->activeScreen().get());
        // The gestures are centred on the clip rectangle, so they land on the face wherever the
        // layout puts it.
        const auto& clip = board->clipRectangle();
        const Point centre { clip.x + clip.width / 2, clip.y + clip.height / 2 };
        // Two fingers spread and turn a little, then one drags the face up into the hole.
        pinch(centre, 60, 84, 0.12);
        drag(centre, { centre.x + 6, centre.y - 10 });
        advance(0.6);
        say("positioned the " + label + " head with a pinch, a twist and a drag");
        shot("positioning-" + label);
        auto* next = findNamed("btnNext");
        // Looked up by name when it is needed, and tapped at once, before any step could take the
        // object away.
        if (!next || !tap(*next)) {
            std::cerr << "demo: no next button on the positioning screen\n";
            return false;
        }
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_CASTING; }, 10)) {
            std::cerr << "demo: the casting screen did not follow the " << label << " head\n";
            return false;
        }
        advance(2.2); // the elves' entrance
        return true;
    }

    // Called from boot() once the scripted services exist. If the sample does not decode, the
    // camera is left without a picture and booting still goes on.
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
        // Scaled to fill the height, then centred across. A 600 x 600 sample in a 400 x 300 frame
        // gets scale 0.5, becomes 300 wide and is moved (400 - 300) / 2 = 50 to the right; the
        // background colour shows on both sides. A sample wider than the frame gets a negative
        // shift and loses its edges.
        const double scale = double(frame.height()) / decoded->height();
        frame.draw(*decoded,
            platform::Matrix::scaling(scale, scale)
                .concat(platform::Matrix::translation((frame.width() - decoded->width() * scale) / 2, 0)),
            true);
        m_scripted->camera.setCameras({ "Scripted camera" });
        m_scripted->camera.setPicture(0, std::move(frame));
    }

    // Starts from a fresh launch, where the source buttons are on the first screen itself, so
    // unlike the later heads it opens no add-photo modal.
    bool Road::makeFirstHead()
    {
        // The root is tested first because the app may not have one during the first frames; a
        // minute of virtual time is allowed for loading.
        if (!stepUntil([&] { return root() && root()->activeScreen(); }, 60)) {
            std::cerr << "demo: the first screen did not open\n";
            return false;
        }
        advance(2.5); // the source buttons pop in
        say("first launch: " + activeName());
        shot("home");
        auto photo = sample("face-orientation-6-mm.jpg");
        if (photo.empty()) {
            std::cerr << "demo: no sample photos in " << m_options.install << "/samples\n";
            return false;
        }
        // Queued before the tap: the button makes the app ask the scripted library for a photo,
        // and the selection has to be waiting there by then.
        m_scripted->photoLibrary.queueSelection(std::move(photo));
        if (!tap(*snowtrot::CommonObjects::getBtnCameraRoll())) return false;
        say("camera roll: the sideways (EXIF orientation 6) sample");
        // The shot is taken only if the head was saved. The comma makes the result true whatever
        // becomes of the shot, whose failure is kept in m_failed.
        return positionAndSave("camera-roll") && (shot("casting-one-head"), true);
    }

    // Taps the middle of an elf's front and waits for the add-photo modal. The casting screen must
    // be the active one. slot counts from 0 and must be an index into the screen's elves; messages
    // show it from 1.
    bool Road::openAddPhoto(int slot)
    {
        auto screen = std::dynamic_pointer_cast<snowtrot::ScreenCasting>(
            snowtrot::CommonObjects::getScreen(snowtrot::Root::SCREEN_CASTING));
        auto& elf = *screen->elves()[size_t(slot)];
        const auto box = boundsOf(*elf.front);
        tap(Point { box.x + box.width / 2, box.y + box.height / 2 });
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_ADD_PHOTO); }, 3)) {
            std::cerr << "demo: elf " << slot + 1 << " did not open the add-photo modal\n";
            return false;
        }
        advance(1.2);
        return true;
    }

    // Goes through the camera modal: take the picture, then accept it. What the camera shows is
    // the frame setUpCamera() put there.
    bool Road::addHeadFromCamera(int slot)
    {
        if (!openAddPhoto(slot)) return false;
        shot("add-photo");
        if (!tap(*snowtrot::CommonObjects::getBtnCamera())) return false;
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_CAMERA_VIEW); }, 3)) {
            std::cerr << "demo: the camera view did not open\n";
            return false;
        }
        advance(1.2);
        auto camera = std::dynamic_pointer_cast<snowtrot::ModalCameraView>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_CAMERA_VIEW));
        shot("camera");
        tap(camera->takePhotoButton());
        advance(0.5);
        say("camera: took a picture with the scripted camera");
        shot("camera-taken");
        // The result of this tap is not looked at; if the picture were not taken over,
        // positionAndSave would report that its screen did not open.
        tap(camera->usePhotoButton());
        return positionAndSave("camera");
    }

    // The same library road as the first head, but through an elf's add-photo modal. The sample is
    // read before anything is queued, so a missing file ends the stage without leaving an empty
    // selection behind.
    bool Road::addHeadFromPhotos(int slot, const std::string& photo, const std::string& label)
    {
        if (!openAddPhoto(slot)) return false;
        auto bytes = sample(photo);
        if (bytes.empty()) return false;
        m_scripted->photoLibrary.queueSelection(std::move(bytes));
        if (!tap(*snowtrot::CommonObjects::getBtnCameraRoll())) return false;
        say(label + ": " + photo);
        return positionAndSave(label);
    }

    // Puts a head that is already saved on another elf. It was positioned when it was made, so
    // there is no positioning step: success is simply being back on the casting screen. savedHead
    // must be a valid index into the library's heads.
    bool Road::addSavedHead(int slot, int savedHead)
    {
        if (!openAddPhoto(slot)) return false;
        if (!tap(*snowtrot::CommonObjects::getBtnUserHeads())) return false;
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_USER_LIBRARY); }, 3)) {
            std::cerr << "demo: the saved heads did not open\n";
            return false;
        }
        advance(1.5);
        shot("saved-heads");
        auto library = std::dynamic_pointer_cast<snowtrot::ModalUserLibrary>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_USER_LIBRARY));
        if (!tap(*library->heads[size_t(savedHead)])) return false;
        advance(1.2);
        say("saved heads: elf " + std::to_string(slot + 1) + " gets the first head again");
        return activeName() == snowtrot::Root::SCREEN_CASTING;
    }

    // Starts the dance and records it until the end card opens. The loop steps the app at 60
    // frames a second, asks the player which picture it shows and encodes each new index once, so
    // the video's timing comes from the player's numbering and not from how fast this machine
    // draws. False when the player does not open, the recorder fails or the end card does not
    // come.
    bool Road::dance()
    {
        auto screen = std::dynamic_pointer_cast<snowtrot::ScreenCasting>(
            snowtrot::CommonObjects::getScreen(snowtrot::Root::SCREEN_CASTING));
        advance(0.5);
        shot("casting-five-heads");
        auto& button = screen->danceButton();
        const auto box = boundsOf(button);
        tap(Point { box.x + box.width / 2, button.y() });
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_VIDEO_PLAYER; }, 5)) {
            std::cerr << "demo: Dance! did not open the player\n";
            return false;
        }
        say("Dance!");
        auto player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(root()->activeScreen());

        // The file that belongs to the app's asset scale, render-hd-x2.flv for scale 2. Here it
        // serves as the source of the sound track; the pictures come from the app.
        const int scale = snowtrot::AppConstants::scaleAssetsRatio;
        const std::string video = m_options.install + "/videos/render-hd-x" + std::to_string(scale) + ".flv";
        platform::VideoRecordingSettings settings;
        settings.path = (m_folder / "dance.mp4").string();
        // Clears the lowest bit, so an odd size goes down by one: 1135 becomes 1134 and 1136
        // stays. Video with halved chroma needs even sides.
        settings.width = m_options.profile->width & ~1;
        settings.height = m_options.profile->height & ~1;
        settings.framesPerSecond = snowtrot::ScreenVideoPlayer::FRAME_RATE;
        settings.audio = platform::RecordingAudio::File;
        settings.audioSourceFile = video;
        // Flat cartoon pictures: the fastest preset keeps them clean at this quality and leaves the
        // cores to drawing.
        settings.preset = "ultrafast";
        auto opened = platform::FfmpegVideoRecorder::open(settings);
        if (!opened) {
            // A video without a sound track still records, silent.
            settings.audio = platform::RecordingAudio::None;
            std::cerr << "demo: recording without sound (" << opened.error() << ")\n";
            opened = platform::FfmpegVideoRecorder::open(settings);
        }
        if (!opened) {
            std::cerr << "demo: cannot record the dance: " << opened.error() << '\n';
            return false;
        }
        auto recorder = std::move(opened).value();
        // Indices run from 0, so a full dance is 733 pictures.
        constexpr int LAST_FRAME = 732;
        int mismatches = 0;
        platform::Bitmap last;
        // Brings a picture to the recording's even size. One that already fits is handed back
        // untouched; otherwise drawing it into the smaller bitmap drops the odd last column or
        // row.
        auto crop = [&](platform::Bitmap full) {
            if (full.width() == settings.width && full.height() == settings.height) return full;
            platform::Bitmap even(settings.width, settings.height);
            even.draw(full);
            return even;
        };
        // Redraws one line of the terminal by returning to its start. 366 of 733 pictures fill 366
        // * 40 / 733 = 19 of the 40 marks. done must not pass 733, or the number of dots would go
        // below zero; the loop keeps to this by leaving out indices above LAST_FRAME.
        auto progress = [&](int done) {
            const int width = 40, filled = done * width / (LAST_FRAME + 1);
            std::cout << "\rdemo: recording [" << std::string(size_t(filled), '#')
                      << std::string(size_t(width - filled), '.') << "] " << done << "/" << LAST_FRAME + 1
                      << std::flush;
        };
        bool shotAt240 = false, shotAt600 = false;
        // Each picture the player shows goes to the video once, in the order of its own numbering.
        // Where the recording's time goes: the app's frames, drawing the pictures, encoding them.
        double frameSeconds = 0, drawSeconds = 0, encodeSeconds = 0;
        auto since = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        while (!player->endCard().isOpen()) {
            auto mark = Clock::now();
            step();
            frameSeconds += since(mark);
            const int index = player->lastIndex();
            // An index below m_recorded is a picture the video already has: the app steps more
            // often than the player changes pictures. This is also where the loop ends if the app
            // has left the player.
            if (index < m_recorded) {
                if (activeName() != snowtrot::Root::SCREEN_VIDEO_PLAYER) break;
                continue;
            }
            // Nothing past the last picture is recorded; the steps go on so that the end card can
            // open.
            if (index > LAST_FRAME) continue;
            mark = Clock::now();
            platform::Bitmap now = crop(picture());
            drawSeconds += since(mark);
            mark = Clock::now();
            // A picture the player skipped is filled with the one before it, and counted.
            while (m_recorded < index && !last.isEmpty()) {
                // With m_recorded at 10 and the player already at 12, picture 9 is added again as
                // 10 and 11, then the new one goes in as 12. The video so keeps its length and
                // stays in time with the sound.
                if (auto status = recorder->addPicture(last); !status) {
                    std::cerr << "\ndemo: recording failed: " << status.error() << '\n';
                    return false;
                }
                ++m_recorded;
                ++mismatches;
            }
            if (auto status = recorder->addPicture(now); !status) {
                std::cerr << "\ndemo: recording failed: " << status.error() << '\n';
                return false;
            }
            ++m_recorded;
            encodeSeconds += since(mark);
            // Kept for filling a gap before the next picture; moved only now, after the encoder
            // has had it.
            last = std::move(now);
            if (m_recorded % 12 == 0 || m_recorded == LAST_FRAME + 1) progress(m_recorded);
            // The shot draws the stage again, but with no step in between it shows the same frame
            // as the recorded picture.
            if (index == 0 && m_shots.back().find("dance") == std::string::npos) shot("dance-frame-0");
            // At or after 240, not exactly 240, so a skipped picture still leaves a screenshot;
            // the flag holds it to one.
            if (index >= 240 && !shotAt240) shotAt240 = true, shot("dance-frame-240");
            if (index >= 600 && !shotAt600) shotAt600 = true, shot("dance-frame-600");
            if (m_recorded > LAST_FRAME + 1 + 60) break;
        }
        std::cout << '\n';
        // The file is listed as written only once finish() has succeeded.
        if (auto status = recorder->finish(); !status) {
            std::cerr << "demo: the video did not finish: " << status.error() << '\n';
            return false;
        }
        m_written.push_back("dance.mp4");
        say("recorded " + std::to_string(m_recorded) + " pictures to dance.mp4"
            + (settings.audio == platform::RecordingAudio::File ? " with the dance's music"
                                                                : " without sound")
            + (mismatches ? " (" + std::to_string(mismatches) + " skipped pictures repeated)" : ""));
        char split[160];
        std::snprintf(split, sizeof split,
            "recording took %.1f s in the app's frames, %.1f s drawing, %.1f s encoding", frameSeconds,
            drawSeconds, encodeSeconds);
        say(split);
        // Reached with the card closed when the loop ended for another reason, such as the app
        // leaving the player.
        if (!player->endCard().isOpen()) {
            std::cerr << "demo: the end card did not open after the dance\n";
            return false;
        }
        return true;
    }

    // The carousel is optional: if it does not open within 6 virtual seconds that is logged, and
    // the end card is still pictured. The result is true either way.
    bool Road::endCardAndCarousel()
    {
        advance(1.0); // the card fades in under the carousel
        if (stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 6)) {
            advance(0.5);
            say("end card with the make-more carousel over it");
            shot("end-card-carousel");
            // A fling to the side, then the close button.
            const double middleY = snowtrot::AppConstants::screenHeight() / 2;
            // From 70% to 40% of the width at mid-height, so the finger moves left by 30% of the
            // screen.
            drag({ snowtrot::AppConstants::screenWidth() * 0.7, middleY },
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
        // Taken after the carousel has been closed, so the card is seen uncovered. It gets a fixed
        // name outside the numbered shots, and a failed write merely leaves it out of the report.
        auto png = platform::encodePng(picture());
        if (png && platform::files::writeAtomically((m_folder / "endcard.png").string(), *png))
            m_written.push_back("endcard.png");
        say("end card");
        shot("end-card");
        return true;
    }

    // Looks at the settings first and only then asks the network: without a host and a secret
    // there is nothing to try. Then a plain GET of the service's front page has to complete within
    // 5 s of real time. The HTTP status is not looked at, since an answer is enough to show that
    // something listens.
    std::string Road::serviceProblem()
    {
        const std::string host = snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_HOST);
        const std::string scheme = snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_PROTOCOL);
        if (host.empty() || snowtrot::AppSettings::get(snowtrot::AppSettings::SERVICE_SECRET).empty())
            return "no service in " + m_options.install
                + "/settings.json (scripts/run starts one and writes it)";
        bool done = false;
        std::string problem;
        platform::HttpRequest request;
        request.method = platform::HttpMethod::Get;
        // With no protocol in the settings, http is used.
        request.url = (scheme.empty() ? "http" : scheme) + "://" + host + "/";
        platform::HttpHandlers handlers;
        handlers.complete = [&](const std::vector<uint8_t>&) { done = true; };
        handlers.ioError = [&](const std::string& reason) { done = true, problem = reason; };
        // Both kinds of failure end the wait at once and leave their reason in problem, instead of
        // running into the time limit.
        handlers.securityError = handlers.ioError;
        m_curl->send(request, handlers);
        if (!waitFor([&] { return done; }, 5)) return "the service at " + host + " did not answer in 5 s";
        if (!problem.empty()) return "the service at " + host + " does not answer (" + problem + ")";
        return {};
    }

    // Follows the share from the end card through upload, share-ready, e-mail form and
    // confirmation back to the player, which must be the active screen at the start. Steps the app
    // takes by itself are awaited with stepUntil, in virtual time; the upload and the e-mail
    // depend on the service and use waitFor, with 30 real seconds each.
    bool Road::share()
    {
        auto player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(root()->activeScreen());
        if (!player || !tap(player->endCard().shareButton())) {
            std::cerr << "demo: no share button on the end card\n";
            return false;
        }
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_UPLOADING; }, 5)) {
            std::cerr << "demo: share did not open the upload screen\n";
            return false;
        }
        advance(0.5);
        say("share: uploading the heads and the make");
        shot("uploading");
        if (!waitFor([&] { return modalShown(snowtrot::ModalManager::MODAL_SHARE_READY); }, 30)) {
            std::cerr << "demo: the upload did not reach share-ready within 30 s\n";
            // Keeps a picture of where the upload got stuck before giving up.
            shot("upload-stalled");
            return false;
        }
        advance(1.2);
        // Kept as a member, because run() needs it after this returns, for the share page, the
        // index and the report.
        if (snowtrot::VOHelper::make) m_shareLink = snowtrot::VOHelper::make->viewUrl();
        say("share-ready");
        shot("share-ready");
        auto ready = std::dynamic_pointer_cast<snowtrot::ModalShareReady>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_SHARE_READY));
        if (!ready || !ready->btnEmail || !tap(*ready->btnEmail)) {
            std::cerr << "demo: no e-mail button on the share-ready modal\n";
            return false;
        }
        if (!stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_EMAIL_FORM); }, 3)) {
            std::cerr << "demo: the e-mail form did not open\n";
            return false;
        }
        advance(1.2); // the fields come into the native overlay after the modal's entrance
        auto form = std::dynamic_pointer_cast<snowtrot::ModalEmailForm>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_EMAIL_FORM));
        // The sender first, then the two friends: a tap on each field and the keys typed into it.
        struct Entry {
            // Points into the form's own fields; the form pointer above keeps them alive through
            // the loop.
            snowtrot::NativeText* field;
            const char* address;
        };
        const Entry entries[] = { { &form->senderField(), SENDER },
            { &form->recipientField(0), RECIPIENTS[0] }, { &form->recipientField(1), RECIPIENTS[1] } };
        for (const auto& entry : entries) {
            // The field gets a frame to take the focus before the keys come, and another after
            // them to take in the text. type() reports false when no field could receive it.
            entry.field->assignFocus();
            step();
            if (!m_scripted->textInput.type(entry.address)) {
                std::cerr << "demo: the e-mail form's field took no focus\n";
                return false;
            }
            step();
        }
        advance(0.3);
        say(std::string("e-mail form: from ") + SENDER + " to " + RECIPIENTS[0] + " and " + RECIPIENTS[1]);
        shot("email-form");
        // The keyboard goes first and the form gets half a second to settle, because the tap below
        // aims at where the send button is at that moment.
        m_scripted->textInput.hideKeyboard();
        advance(0.5);
        if (!tap(*form->nextBtn)) {
            std::cerr << "demo: no send button on the e-mail form\n";
            return false;
        }
        if (!waitFor([&] { return modalShown(snowtrot::ModalManager::MODAL_EMAIL_SUCCESS); }, 30)) {
            std::cerr << "demo: the e-mail was not confirmed within 30 s\n";
            shot("email-stalled");
            return false;
        }
        advance(1.2);
        say("e-mail sent");
        shot("email-success");
        auto success = std::dynamic_pointer_cast<snowtrot::ModalEmailSuccess>(
            root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_EMAIL_SUCCESS));
        tap(*success->okBtn);
        if (!stepUntil([&] { return activeName() == snowtrot::Root::SCREEN_VIDEO_PLAYER; }, 5)) {
            std::cerr << "demo: the player did not come back after the share\n";
            return false;
        }
        // The post-share entry opens the end card and the carousel over it again.
        if (stepUntil([&] { return modalShown(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 4)) {
            advance(1.2);
            shot("post-share-carousel");
            auto carousel = std::dynamic_pointer_cast<snowtrot::ModalMakeMoreCarousel>(
                root()->getModalManager()->modalFor(snowtrot::ModalManager::MODAL_MAKE_MORE_CAROUSEL));
            tap(carousel->closeButton());
        }
        advance(1.0);
        say("post-share end card");
        shot("post-share-end-card");
        return true;
    }

    // Loads the link like a visitor would: the page, then the first picture it names. A failure
    // here sets m_failed and does not undo the share, which had already succeeded.
    void Road::fetchSharePage()
    {
        // Makes a waiting call out of the callbacks by stepping frames until one of them sets
        // done, for 10 s at most. The status stays 0 when none arrived, so a test against 200
        // covers connection errors too.
        auto fetch = [&](const std::string& url, std::vector<uint8_t>& body) {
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
            m_curl->send(request, handlers);
            waitFor([&] { return done; }, 10);
            return status;
        };
        std::vector<uint8_t> page;
        const int status = fetch(m_shareLink, page);
        if (status != 200 || page.empty()) {
            std::cerr << "demo: the share page did not load (HTTP " << status << ")\n";
            m_failed = true;
            return;
        }
        if (platform::files::writeAtomically((m_folder / "share-page.html").string(), page))
            m_written.push_back("share-page.html");
        // The thumbnail the page itself names: its first picture.
        const std::string html(page.begin(), page.end());
        std::string thumb;
        // A plain text search rather than a parser: the first img tag, the first double-quoted src
        // after it, and the text up to the closing quote. The 5 is the length of the attribute's
        // name, equals sign and opening quote: with src at 40 and the closing quote at 50, the
        // address starts at 45 and is 5 characters long. If a piece is missing, thumb stays empty.
        if (const auto img = html.find("<img"); img != std::string::npos) {
            if (const auto src = html.find("src=\"", img); src != std::string::npos) {
                const auto end = html.find('"', src + 5);
                if (end != std::string::npos) thumb = html.substr(src + 5, end - src - 5);
            }
        }
        std::vector<uint8_t> picture;
        // The order counts: the fetch fills picture before its size is tested, and with no address
        // there is no request. The address is used as the page gives it, so it has to be a
        // complete one.
        if (thumb.empty() || fetch(thumb, picture) != 200 || picture.empty()) {
            std::cerr << "demo: the share page's thumbnail did not load\n";
            m_failed = true;
            return;
        }
        say("loaded the share page and its thumbnail (" + std::to_string(picture.size()) + " bytes)");
    }

    // Written by run() even when a stage has failed, so the shots made until then can still be
    // looked through. The image paths are relative, which works because the page lies in the same
    // folder that holds screens.
    void Road::writeIndex()
    {
        std::string html
            = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Snowtrot demo</title>\n"
              "<style>body{font-family:sans-serif;background:#223;color:#eee;margin:2em}"
              "figure{display:inline-block;margin:0 1em 1em 0}img{width:568px;border:1px solid #556}"
              "figcaption{font-size:90%}</style></head><body>\n<h1>The road of one dance</h1>\n";
        html += "<h2>The dance</h2>\n<video src=\"dance.mp4\" controls width=\"568\"></video>\n";
        if (!m_shareLink.empty())
            html += "<p>Share link: <a href=\"" + htmlEscape(m_shareLink) + "\">" + htmlEscape(m_shareLink)
                + "</a></p>\n";
        if (!m_skipped.empty()) html += "<p>Sharing was skipped: " + htmlEscape(m_skipped) + "</p>\n";
        html += "<h2>Every screen, in order</h2>\n";
        for (const auto& file : m_shots)
            html += "<figure><img src=\"" + htmlEscape(file) + "\" alt=\"\"><figcaption>" + htmlEscape(file)
                + "</figcaption></figure>\n";
        html += "</body></html>\n";
        const std::vector<uint8_t> bytes(html.begin(), html.end());
        if (platform::files::writeAtomically((m_folder / "index.html").string(), bytes))
            m_written.push_back("index.html");
    }

    // Clears the old screenshots, boots, runs the stages and reports. Returns 0 only if each stage
    // went through and nothing set m_failed; a skipped share still counts as done.
    int Road::run()
    {
        const auto started = m_started = Clock::now();
        m_folder = m_options.folder;
        std::error_code error;
        fs::remove_all(m_folder / "screens", error);
        // Sets the error code anew, so a failed removal alone does not stop the demo; what matters
        // is that the folder is there afterwards.
        fs::create_directories(m_folder / "screens", error);
        if (error) {
            std::cerr << "demo: cannot make " << (m_folder / "screens").string() << ": " << error.message()
                      << '\n';
            return 1;
        }
        if (!boot()) return 1;
        // Each call expects the casting screen the one before it ended on, and && stops at the
        // first failure. The slots given are 1 to 4, and the last elf reuses saved head 0 instead
        // of a new photo.
        bool ok = makeFirstHead() && addHeadFromCamera(1) && addHeadFromPhotos(2, "face.png", "library")
            && addHeadFromPhotos(3, "face-orientation-8-ii.jpg", "camera-roll-2") && addSavedHead(4, 0);
        if (ok)
            say("five elves cast: " + std::to_string(snowtrot::MastersHandler::numUserHeads())
                + " heads saved");
        ok = ok && dance() && endCardAndCarousel();
        if (ok) {
            // Asked before the share button is pressed, so a demo without a service ends in good
            // order rather than in a stalled upload.
            m_skipped = serviceProblem();
            if (!m_skipped.empty()) {
                say("sharing skipped: " + m_skipped);
            } else if (!share()) {
                ok = false;
            } else if (!m_shareLink.empty()) {
                fetchSharePage();
            }
        }
        writeIndex();
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!m_shareLink.empty()) std::cout << "demo: share link " << m_shareLink << '\n';
        std::cout << "demo: wrote " << m_shots.size() << " screenshots in " << (m_folder / "screens").string()
                  << '\n';
        for (const auto& file : m_written)
            std::cout << "demo: wrote " << (m_folder / file).string() << '\n';
        char took[64];
        std::snprintf(
            took, sizeof took, "demo: %s in %.1f s\n", ok && !m_failed ? "done" : "stopped", seconds);
        std::cout << took;
        // The app goes first and the queue is drained after it, so work left in the queue still
        // runs while the runtime and the services exist; they are destroyed only with the Road.
        m_app.reset();
        platform::drainUiQueue();
        return ok && !m_failed ? 0 : 1;
    }

}

// With no storage folder in the options, the app's data goes to a new temporary folder that is
// removed at the end, so each such run is a first launch. A folder given by the caller is left in
// place. Returns run()'s exit code, or 1 if the temporary folder cannot be made.
int runDemoRoad(const DemoOptions& options)
{
    std::string storage = options.storage;
    std::string temporary;
    if (storage.empty()) {
        // mkdtemp writes the real name over the six X characters, so this must be a string of its
        // own that can be changed; afterwards it holds the path of the folder made.
        std::string pattern = (fs::temp_directory_path() / "snowtrot-demo-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::cerr << "demo: cannot make a temporary storage folder\n";
            return 1;
        }
        // temporary is set only here and so marks the folder as ours to delete.
        storage = temporary = pattern;
    }
    // Before the Road runs, because serviceProblem() reads the service's host and secret from
    // these settings.
    snowtrot::AppSettings::load(options.install);
    int status = 1;
    {
        // In a block of its own, so that the Road and all it owns are gone before the storage
        // folder is deleted under them.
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
