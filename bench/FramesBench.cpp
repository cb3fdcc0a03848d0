// The UI thread's frames along a returning user's road, on a 60 Hz clock as on a device, read
// from the harness's frame-time record: start-up with seven saved heads to the casting screen,
// three heads made (the camera roll, the positioning screen, next), two seconds of casting, the
// dance for three seconds, and the share until the make is sent (each head's upload answered at
// once, the make's by nobody),
// with every frame drawn and with none. Each part reports its longest frame (the frame's work on
// the UI thread, drawing included) and its frames over 16.7 ms; the figure is the longest frame
// after start-up (start-up's own pictures are decoded by the loader, measured in StartUpBench),
// against half a frame. The photos decode on a worker and the video never waits for its worker,
// as on a device; the face finder answers at once. Not timed: the harness's own set-up and the pauses between
// frames. FRAMES_BENCH_SLOWEST=N prints each part's N slowest frames (frame number and time) to stderr, to
// find them again under a profiler.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numeric>
#include <platform/Frame.h>
#include <platform/UiQueue.h>
#include <platform/desktop/DesktopImageLoader.h>
#include <platform/desktop/FfmpegVideo.h>
#include <scene/Button.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/app/Snowtrot.h>
#include <snowtrot/screens/Screen.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <string>
#include <support/Harness.h>
#include <support/TempDirectory.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

/// Steps frames on display ticks until the condition holds or `seconds` pass; false when they ran out.
bool pacedUntil(support::Harness& harness, const std::function<bool()>& condition, double seconds)
{
    const auto period = std::chrono::microseconds(16667);
    auto tick = Clock::now();
    const auto end
        = tick + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        harness.step();
        if (condition && condition()) return true;
        tick += period;
        while (tick < Clock::now())
            tick += period;
        std::this_thread::sleep_until(tick);
    }
    return !condition;
}

/// What a tap would do, run inside the next frame (through the UI queue), so that its work is timed
/// with the frame as a touch's would be.
void inNextFrame(std::function<void()> work) { platform::postToUiThread(std::move(work)); }

/// The packaged assets beside settings that name a service, so that the share sends its uploads.
std::unique_ptr<support::TempDirectory> installWithAService()
{
    auto install = std::make_unique<support::TempDirectory>("snowtrot-frames-bench");
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(SNOWTROT_BENCH_ASSET_DIR)) {
        if (entry.path().filename() != "settings.json")
            fs::create_symlink(entry.path(), install->path() / entry.path().filename());
    }
    std::ofstream(install->file("settings.json"))
        << R"({"serviceHost": "svc.test", "serviceSecret": ")" << std::string(32, 'q') << "\"}";
    return install;
}

/// The photo the made heads are cut from, from the packaged samples.
std::vector<uint8_t> samplePhoto()
{
    std::ifstream in(std::string(SNOWTROT_BENCH_ASSET_DIR) + "/samples/face-upright.jpg", std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// The slowest frames of a part, slowest first, when FRAMES_BENCH_SLOWEST asks for them.
void printSlowest(const char* part, const driver::AppDriver::FrameTimes& times, int firstFrame)
{
    const char* asked = std::getenv("FRAMES_BENCH_SLOWEST");
    const int count = asked ? std::atoi(asked) : 0;
    if (count <= 0) return;
    std::vector<size_t> order(times.frameMs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(
        order.begin(), order.end(), [&](size_t a, size_t b) { return times.frameMs[a] > times.frameMs[b]; });
    std::cerr << part << ":";
    for (size_t i = 0; i < order.size() && int(i) < count; ++i)
        std::cerr << " #" << firstFrame + int(order[i]) << " " << times.frameMs[order[i]] << " ms";
    std::cerr << '\n';
}

constexpr int SAVED_HEADS = 7;
constexpr int MADE_HEADS = snowtrot::MastersHandler::NUM_SLOTS - SAVED_HEADS;

void BM_FramesAlongTheRoad(benchmark::State& state)
{
    double longest = 0, longestAfterStartUp = 0;
    int overFrameAfterStartUp = 0;
    const auto install = installWithAService();
    const auto photo = samplePhoto();
    if (photo.empty()) {
        state.SkipWithError("no face-upright.jpg among the samples (build the assets)");
        return;
    }
    for (auto _ : state) {
        support::HarnessConfig config;
        config.installDirectory = install->string();
        config.renderEveryFrame = state.range(0) == 1;
        auto harness = std::make_unique<support::Harness>(config);
        platform::DesktopImageLoader imageLoader(harness->scripted().http);
        harness->useImageLoader(&imageLoader);
        // The app keeps its video stream for the process: one service for every run.
        static platform::FfmpegVideo deviceVideo;
        harness->useVideo(&deviceVideo);
        platform::setFrameClock(platform::FrameClock::Device);
        snowtrot::CacheManager::setStorageDirectory(harness->storageDirectory());
        for (int slot = 0; slot < SAVED_HEADS; ++slot)
            (void)snowtrot::CacheManager::putInCacheEncodedImage(snowtrot::MastersHandler::fileName(slot),
                platform::Bitmap(400, 600, 0xff000000u | uint32_t(slot * 0x151515)));
        (void)snowtrot::SettingsManager::saveSetting("latestCasting", "0%1%2%3%4");
        snowtrot::Snowtrot* app = nullptr;
        harness->start([&](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        // A part's frames, recorded on their own; `walk` runs its steps and says whether it got there.
        auto part = [&](const char* name, const std::function<bool()>& walk) {
            harness->resetFrameTimes();
            const int firstFrame = harness->frameCount();
            const bool reached = walk();
            const auto& times = harness->frameTimes();
            state.counters[std::string(name) + "LongestMs"] = times.longestMs;
            state.counters[std::string(name) + "Over16ms"] = times.overFrame;
            printSlowest(name, times, firstFrame);
            longest = std::max(longest, times.longestMs);
            if (std::string(name) != "startUp") {
                longestAfterStartUp = std::max(longestAfterStartUp, times.longestMs);
                overFrameAfterStartUp += times.overFrame;
            }
            return reached;
        };
        auto screen = [&] { return app->root() ? app->root()->activeScreenName() : std::string(); };
        auto paced = [&](const std::function<bool()>& condition, double seconds) {
            return pacedUntil(*harness, condition, seconds);
        };
        if (!part("startUp",
                [&] { return paced([&] { return screen() == snowtrot::Root::SCREEN_CASTING; }, 20); })) {
            state.SkipWithError("the app did not open the casting screen");
            return;
        }
        paced({}, 1); // the casting screen comes in
        const bool made = part("makeHeads", [&] {
            for (int head = 0; head < MADE_HEADS; ++head) {
                snowtrot::AppConstants::selectedThumb = head;
                harness->scripted().photoLibrary.queueSelection(photo);
                inNextFrame([&] {
                    app->root()->activeScreen()->dispatchEventWith(
                        snowtrot::Root::EVENT_OPEN_CAMERA_ROLL, true);
                });
                if (!paced([&] { return screen() == snowtrot::Root::SCREEN_TOUCH_BOARD; }, 10)) return false;
                auto board
                    = std::dynamic_pointer_cast<snowtrot::ScreenTouchBoard>(app->root()->activeScreen());
                using Fit = snowtrot::ScreenTouchBoard::FaceFit;
                if (!paced([&] { return board->faceFit() != Fit::Waiting; }, 10)) return false;
                paced({}, 1.2); // the modal slides away and the fit eases in
                auto* next = dynamic_cast<scene::Button*>(board->getChildByName("btnNext").get());
                if (!next) return false;
                inNextFrame([next] { next->dispatchEventWith(scene::Event::TRIGGERED); });
                if (!paced([&] { return screen() == snowtrot::Root::SCREEN_CASTING; }, 10)) return false;
                paced({}, 1); // the casting screen comes in with the new head
            }
            return snowtrot::MastersHandler::numUserHeads() == snowtrot::MastersHandler::NUM_SLOTS;
        });
        if (!made) {
            state.SkipWithError("the heads were not made");
            return;
        }
        part("casting", [&] { return paced({}, 2); });
        inNextFrame([&] {
            app->root()->activeScreen()->dispatchEventWith(snowtrot::Root::EVENT_OPEN_VIDEO_PLAYER, true);
        });
        part("dance", [&] { return paced({}, 3); });
        // The share: every head's upload answered with an actor as it comes, until the make itself
        // (with its thumbnail) is sent.
        auto& http = harness->scripted().http;
        int actors = 0;
        auto shareSent = [&] {
            for (auto id : http.pending()) {
                const auto& sent = *std::find_if(http.requests().begin(), http.requests().end(),
                    [id](const auto& recorded) { return recorded.id == id; });
                const std::string body = sent.bodyText();
                if (body.find("thumbnail.jpg") != std::string::npos) return true;
                if (body.find("master.png") != std::string::npos)
                    http.respond(id, 200,
                        "<response><command_responses><command_response><body><actor id=\"a"
                            + std::to_string(++actors)
                            + "\"/></body></command_response></command_responses></response>");
            }
            return false;
        };
        auto player = std::dynamic_pointer_cast<snowtrot::ScreenVideoPlayer>(app->root()->activeScreen());
        if (!player) {
            state.SkipWithError("the dance did not play");
            return;
        }
        if (!part("share", [&] {
                inNextFrame([&] { player->handleShareClick(); }); // the make's thumbnail, then the uploads
                return paced(shareSent, 20);
            })) {
            state.SkipWithError("the share did not send its make");
            return;
        }
        part("shareAfter", [&] { return paced({}, 0.5); });
        harness.reset();
        snowtrot::CacheManager::close();
        platform::setFrameClock(platform::FrameClock::Virtual);
    }
    state.counters["longestMs"] = longest;
    state.counters["roadLongestMs"] = longestAfterStartUp;
    state.counters["roadOver16ms"] = overFrameAfterStartUp;
    state.SetIterationTime(longestAfterStartUp / 1000);
}
// 1: every frame drawn, as on a device (on this machine's CPU rasteriser); 0: the app's own work
// alone, nothing drawn.
BENCHMARK(BM_FramesAlongTheRoad)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}
