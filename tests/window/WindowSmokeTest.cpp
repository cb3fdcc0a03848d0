// The window app under a virtual X display, driven by real X input events: home, the --photos
// chooser, positioning with a Ctrl pinch and a drag, next, the casting screen; and the dance with
// the keyboard and a hovering mouse.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/DesktopPhotoChooser.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <spawn.h>
#include <string>
#include <support/TempDirectory.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef SNOWTROT_TEST_ASSET_DIR
// With the empty fallback SetUp skips the tests, so the file still compiles without packaged
// assets.
#define SNOWTROT_TEST_ASSET_DIR ""
#endif
#ifndef SNOWTROT_APP_BINARY
#define SNOWTROT_APP_BINARY ""
#endif

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A program of ours in the background, ended (and waited for) when this goes.
class Child {
public:
    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
        const std::string& outputFile)
    {
        // The extra entries come first, so that a lookup which takes the first match, as getenv
        // commonly does, finds them before an inherited value of the same name.
        std::vector<std::string> environment(extraEnvironment);
        for (char** at = environ; *at; ++at)
            environment.emplace_back(*at);
        // Both lists only point into strings owned by arguments and environment, which outlive the
        // spawn. The casts are there because the call takes pointers to non-const characters.
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const auto& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The variant without a PATH search, so the first argument has to be a path to the
        // program.
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The id is not reliable after a failed spawn; -1 keeps running() and the destructor from
        // touching a foreign process.
        if (failed) pid = -1;
        return !failed;
    }
    bool running()
    {
        if (pid <= 0) return false;
        int status = 0;
        // Finding the child ended also reaps it. The id is forgotten at once, since the system may
        // give it to another process and a later signal would hit that one.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        return true;
    }
    ~Child()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // 100 tries of 20 ms allow about 2 s for an orderly end. running() sets the id to -1 when
        // the child is gone, so an id still above 0 afterwards means that it has to be killed.
        for (int tries = 0; tries < 100 && running(); ++tries)
            std::this_thread::sleep_for(20ms);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

/// A command's standard output, or none when it failed.
std::optional<std::string> output(const std::string& command)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[512];
    // Reads by length and not by line, so zero bytes in the output are kept too.
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, read);
    // Text already read is thrown away when the command reports a failure.
    if (::pclose(pipe) != 0) return std::nullopt;
    return text;
}

bool onPath(const std::string& program)
{
    // The command prints nothing either way: an empty string means found, no value means not
    // found, so the text itself must not be tested.
    return output("command -v " + program + " >/dev/null").has_value();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The limit is looked at between tries only; a slow condition, such as one that grabs a
    // picture, can run past it.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Signed numbers, so that channels can be subtracted from each other without wrapping round.
struct Rgb {
    int r, g, b;
};
// The shift binds tighter than the mask: 0xFFE02020 gives 224, 32, 32, and the alpha is dropped.
Rgb rgb(uint32_t argb) { return { int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF) }; }

class WindowSmokeTest : public ::testing::Test {
protected:
    // A skip here leaves SetUp at once and the test body does not run, so a machine without the
    // tools reports a skip and not a failure.
    void SetUp() override
    {
        for (const char* program : { "Xvfb", "xdotool", "ffmpeg" }) {
            if (!onPath(program))
                GTEST_SKIP() << program
                             << " is not installed (scripts/setup installs it); the window is not tested";
        }
        assets = SNOWTROT_TEST_ASSET_DIR;
        if (assets.empty() || !fs::exists(assets + "/samples/face-orientation-6-mm.jpg"))
            GTEST_SKIP() << "no packaged assets with the sample photos";
        // Display numbers of our own range, skipping any that another X server holds.
        for (display = 140 + int(getpid() % 50); fs::exists("/tmp/.X11-unix/X" + std::to_string(display));
             ++display) { }
        ASSERT_TRUE(xvfb.start({ "/usr/bin/Xvfb", ":" + std::to_string(display), "-screen", "0",
                                   "1600x900x24", "-nolisten", "tcp" },
            {}, folder.file("xvfb.log")));
        // A started process is not yet a server that answers; the first successful xdotool call
        // shows that clients can connect.
        ASSERT_TRUE(waitUntil([&] { return x("xdotool getmouselocation").has_value(); }, 10s))
            << "Xvfb did not start";
        // The folder holds this one photo alone, so the first tile of the chooser can be nothing
        // else.
        fs::create_directories(folder.path() / "photos");
        fs::copy_file(assets + "/samples/face-orientation-6-mm.jpg", folder.path() / "photos/face.jpg");
    }

    std::optional<std::string> x(const std::string& command) const
    {
        // The assignment in front holds for that one command only, so several actions have to be
        // chained inside a single xdotool call.
        return output("DISPLAY=:" + std::to_string(display) + " " + command + " 2>/dev/null");
    }

    bool launchApp()
    {
        const std::vector<std::string> arguments { SNOWTROT_APP_BINARY, "--storage", folder.file("storage"),
            "--photos", folder.file("photos"), "--install", assets };
        fs::create_directories(folder.path() / "storage");
        if (!app.start(arguments, { "DISPLAY=:" + std::to_string(display), "SDL_AUDIODRIVER=dummy" },
                folder.file("app.log")))
            return false;
        // The window can be listed before it is mapped with its size: wait for both.
        return waitUntil(
                   [&] {
                       auto ids = x("xdotool search --onlyvisible --name '^Snowtrot'");
                       if (!ids || ids->empty()) return false;
                       // The search prints one id per line; the first is taken and addressed by
                       // the later input commands.
                       window = ids->substr(0, ids->find('\n'));
                       auto shell = x("xdotool getwindowgeometry --shell " + window);
                       if (!shell) return false;
                       // The geometry comes as lines such as WIDTH=1136, and atoi stops at the
                       // line end. A missing key counts as 0, which for width or height makes the
                       // wait go on.
                       auto value = [&](const std::string& key) {
                           const auto at = shell->find(key + "=");
                           return at == std::string::npos ? 0
                                                          : std::atoi(shell->c_str() + at + key.size() + 1);
                       };
                       left = value("X"), top = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
                       // The tests name positions in a design 1136 units wide. In a window of 1420
                       // pixels the scale is 1.25, and the design's 568 lands on pixel 710.
                       scale = width / 1136.0;
                       return width > 0 && height > 0;
                   },
                   20s)
            && app.running();
    }

    /// The window's picture as the X server shows it.
    platform::Bitmap grab()
    {
        const std::string file = folder.file("grab.png");
        std::error_code ignored;
        // Without this a failed capture could leave the picture of the call before to be read as a
        // new one.
        fs::remove(file, ignored);
        // Captures one frame of the display, cut to the window: the size goes in front of the
        // input and the corner behind the display, as in :141.0+232,130. Window position and size
        // must therefore be known from launchApp().
        const std::string command = "ffmpeg -loglevel error -y -f x11grab -video_size "
            + std::to_string(width) + "x" + std::to_string(height) + " -i :" + std::to_string(display) + ".0+"
            + std::to_string(left) + "," + std::to_string(top) + " -frames:v 1 " + file;
        // Each failure gives an empty picture, which waitForPicture() takes as not yet there and
        // tries again.
        if (!output(command + " 2>/dev/null")) return {};
        auto bytes = platform::files::readAll(file);
        if (!bytes) return {};
        auto picture = platform::decodePng(*bytes);
        return picture ? std::move(picture.value()) : platform::Bitmap();
    }
    /// Keeps a picture for a person to look at, when SNOWTROT_SCREENSHOT_DIR names a folder.
    void keep(const platform::Bitmap& picture, const std::string& name)
    {
        const char* keepIn = std::getenv("SNOWTROT_SCREENSHOT_DIR");
        // Does nothing for an empty picture, so a caller can pass on whatever a failed wait left.
        // A failed write is ignored as well and does not change the test's result.
        if (!keepIn || picture.isEmpty()) return;
        if (auto png = platform::encodePng(picture))
            (void)platform::files::writeAtomically(std::string(keepIn) + "/window-" + name + ".png", *png);
    }
    Rgb at(const platform::Bitmap& picture, double designX, double designY) const
    {
        // Takes design positions and turns them into window pixels, rounding towards zero.
        return rgb(picture.getPixel32(int(designX * scale), int(designY * scale)));
    }
    /// Waits until the window shows what the test looks for; the last picture in `last`.
    bool waitForPicture(
        const std::function<bool(const platform::Bitmap&)>& looksRight, platform::Bitmap& last)
    {
        return waitUntil(
            [&] {
                // Stored before it is judged, so after a timeout the caller still holds the last
                // picture and can keep it to show what went wrong.
                last = grab();
                return !last.isEmpty() && looksRight(last);
            },
            20s);
    }
    void click(double designX, double designY)
    {
        // Moving and pressing go in one command; the position is relative to the window, not to
        // the screen.
        x("xdotool mousemove --window " + window + " " + std::to_string(int(designX * scale)) + " "
            + std::to_string(int(designY * scale)) + " click 1");
    }
    void dragWith(const std::string& key, double fromX, double fromY, double toX, double toY)
    {
        // The whole gesture is built as one command, so its timing does not depend on starting a
        // process for each step.
        std::string command = "xdotool mousemove --window " + window + " "
            + std::to_string(int(fromX * scale)) + " " + std::to_string(int(fromY * scale));
        if (!key.empty()) command += " keydown " + key;
        command += " mousedown 1";
        // Ten even steps with 0.03 s between them let the app see a movement and not a jump. From
        // 420 to 480 the first step is at 426.
        for (int step = 1; step <= 10; ++step) {
            const double t = step / 10.0;
            command += " mousemove --window " + window + " "
                + std::to_string(int((fromX + (toX - fromX) * t) * scale)) + " "
                + std::to_string(int((fromY + (toY - fromY) * t) * scale)) + " sleep 0.03";
        }
        command += " mouseup 1";
        // The key is let go after the button, so it is held for the whole drag.
        if (!key.empty()) command += " keyup " + key;
        x(command);
    }

    /// How many sampled pixels (every 8th, in window pixels) differ clearly between two pictures.
    int changedIn(
        const platform::Bitmap& a, const platform::Bitmap& b, int fromX, int fromY, int toX, int toY) const
    {
        // The positions go through at(), which multiplies them by the scale, so the bounds are
        // design units. The full 1136 by 640 gives 142 by 80, or 11360 samples.
        int changed = 0;
        for (int y = fromY; y < toY; y += 8) {
            for (int xAt = fromX; xAt < toX; xAt += 8) {
                const Rgb one = at(a, xAt, y), other = at(b, xAt, y);
                // The differences of the three channels are added up, and a sum of 60 or less
                // passes as noise.
                if (std::abs(one.r - other.r) + std::abs(one.g - other.g) + std::abs(one.b - other.b) > 60)
                    ++changed;
            }
        }
        return changed;
    }

    std::string appLog() const
    {
        std::ifstream in(folder.file("app.log"));
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Members are destroyed from last to first: the app ends while its display still exists, then
    // Xvfb, and the folder with their logs goes last. Keep this order.
    support::TempDirectory folder { "snowtrot-window" };
    std::string assets;
    int display = 0;
    Child xvfb, app;
    std::string window;
    int left = 0, top = 0, width = 0, height = 0;
    double scale = 1;
};

}

TEST_F(WindowSmokeTest, FromHomeThroughPositioningToTheCastingScreenWithMouseAndKeyboard)
{
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(launchApp()) << appLog();
    platform::Bitmap shot;
    // Home: the blue camera-roll button of the source buttons.
    auto cameraRollShown = [&](const platform::Bitmap& picture) {
        // Without a camera or the social network the camera roll is the one source, in the middle.
        const Rgb button = at(picture, 568, 540);
        // Asks for clearly more blue than red and not for an exact colour, so shading and scaling
        // do not upset it.
        return button.b > button.r + 60;
    };
    ASSERT_TRUE(waitForPicture(cameraRollShown, shot)) << appLog();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
    std::printf("window: home interactive %.2f s after launch\n", seconds);
    keep(shot, "home");
    std::this_thread::sleep_for(1s); // the buttons' pop-in ends

    click(568, 530);
    // The --photos chooser over the app: its one photo where the chooser lays out its first tile.
    platform::DesktopPhotoChooser chooser(nullptr);
    // A chooser of the test's own computes where the tiles lie for this window size, so no tile
    // position is written down here.
    chooser.open({ folder.file("photos/face.jpg") });
    const auto layout = chooser.layout(width, height);
    ASSERT_FALSE(layout.tiles.empty());
    const auto tile = layout.tiles[0].second;
    ASSERT_TRUE(
        waitForPicture([&](const platform::Bitmap& picture) { return !cameraRollShown(picture); }, shot));
    std::this_thread::sleep_for(1500ms);
    keep(grab(), "chooser");
    // The layout was made for the window's real size, so this centre is in window pixels already
    // and must not go through click(), which would scale it again.
    const std::string tileCentre
        = std::to_string(int(tile.x + tile.width / 2)) + " " + std::to_string(int(tile.y + tile.height / 2));
    x("xdotool mousemove --window " + window + " " + tileCentre
        + " sleep 0.2 mousedown 1 sleep 0.1 mouseup 1");

    // Positioning: the red Next button.
    auto nextShown = [&](const platform::Bitmap& picture) {
        const Rgb next = at(picture, 790, 515);
        return next.r > 150 && next.r > next.g + 60 && next.r > next.b + 60;
    };
    // The result is kept aside so that the picture is saved even when the assertion below then
    // ends the test.
    const bool positioning = waitForPicture(nextShown, shot);
    keep(shot, "after-chooser");
    ASSERT_TRUE(positioning) << appLog();
    std::this_thread::sleep_for(1500ms); // the camera-roll modal slides away
    // The reference for the comparison; taken before the modal has gone, it would count the
    // modal's leaving as a change of the photo.
    const platform::Bitmap before = grab();
    keep(before, "positioning");
    // Ctrl and a drag pinch the photo about the sheet's centre; a plain drag moves it.
    dragWith("ctrl", 420, 360, 480, 420);
    // A short move, 10 units right and 20 up, after the pinch has enlarged the photo.
    dragWith("", 368, 360, 378, 340);
    std::this_thread::sleep_for(800ms);
    const platform::Bitmap after = grab();
    keep(after, "positioned");
    int changed = 0;
    // 50 columns by 43 rows make 2150 samples over the photo's area, so the 100 asked for below
    // are just under 5 percent.
    for (int y = 200; y < 540; y += 8) {
        for (int xAt = 170; xAt < 570; xAt += 8) {
            const Rgb a = at(before, xAt, y), b = at(after, xAt, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++changed;
        }
    }
    EXPECT_GT(changed, 100) << "the photo did not move or grow on the positioning screen";

    click(865, 503);
    // Casting: the red Dance! button beside the green Add elf (enabled: four elves are free).
    auto castingShown = [&](const platform::Bitmap& picture) {
        // Both buttons must show their colour, since a red spot alone could belong to another
        // screen.
        const Rgb dance = at(picture, 620, 560), add = at(picture, 360, 555);
        return dance.r > 150 && dance.r > dance.g + 60 && add.g > add.r + 40 && add.g > add.b + 40;
    };
    const bool castingOpened = waitForPicture(castingShown, shot);
    keep(shot, "after-next");
    ASSERT_TRUE(castingOpened) << appLog();
    std::this_thread::sleep_for(2500ms); // the elves' entrance
    // A second look after the entrance, as the first match may have come while things were still
    // moving.
    shot = grab();
    keep(shot, "casting");
    EXPECT_TRUE(castingShown(shot));
    EXPECT_TRUE(app.running()) << appLog();
}

TEST_F(WindowSmokeTest, TheDanceTakesSpaceAHoveringMouseShowsItsControlsAndCtrlQQuits)
{
    // Five heads cast already: the app opens on the casting screen, ready to dance.
    snowtrot::CacheManager::setStorageDirectory(folder.file("storage"));
    // Opaque colours, a different one for each slot, stand in for the cut heads.
    const uint32_t colours[] = { 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020, 0xFFC020C0 };
    for (int slot = 0; slot < 5; ++slot)
        ASSERT_TRUE(snowtrot::CacheManager::putInCacheEncodedImage(
            snowtrot::MastersHandler::fileName(slot), platform::Bitmap(400, 600, colours[slot])));
    // The casting is stored as the slot numbers joined by percent signs, here the same five slots
    // as filled above.
    ASSERT_TRUE(snowtrot::SettingsManager::saveSetting("latestCasting", "0%1%2%3%4"));
    // This process lets go of the storage before the app opens the same folder.
    snowtrot::CacheManager::close();
    ASSERT_TRUE(launchApp()) << appLog();
    platform::Bitmap shot;
    auto danceButton = [&](const platform::Bitmap& picture) {
        const Rgb dance = at(picture, 620, 560);
        return dance.r > 150 && dance.r > dance.g + 60;
    };
    ASSERT_TRUE(waitForPicture(danceButton, shot)) << appLog();
    std::this_thread::sleep_for(2500ms); // the elves' entrance
    click(620, 560);
    // The red button's going is the sign that the casting screen has been left.
    ASSERT_TRUE(waitForPicture([&](const platform::Bitmap& picture) { return !danceButton(picture); }, shot));
    std::this_thread::sleep_for(1500ms);

    // Space pauses: the picture stands still, and the controls hide after their idle time.
    x("xdotool key --window " + window + " space");
    // Long enough for the controls to hide: the picture taken next is also the reference for the
    // hover, so it must not show them.
    std::this_thread::sleep_for(6500ms);
    const platform::Bitmap paused = grab();
    std::this_thread::sleep_for(1s);
    const platform::Bitmap stillPaused = grab();
    keep(paused, "dance-paused");
    // A dance still running would differ widely after a second; fewer than 20 of the 11360 samples
    // leaves room for noise only.
    EXPECT_LT(changedIn(paused, stillPaused, 0, 0, 1136, 640), 20) << "the dance did not pause";

    // The mouse moving over the dance, no button pressed, brings the bar along the bottom.
    x("xdotool mousemove --window " + window + " 500 300 sleep 0.1 mousemove --window " + window
        + " 560 320");
    std::this_thread::sleep_for(800ms);
    const platform::Bitmap hovered = grab();
    keep(hovered, "dance-hovered");
    // The strip holds 113 by 9, or 1017 samples, and more than 40 must change for the bar to count
    // as shown.
    EXPECT_GT(changedIn(paused, hovered, 100, 560, 1000, 630), 40) << "the controls did not show";
    // The dance is still paused, so the area above the bar must look as before; a change there
    // would mean that the hover reached the dance.
    EXPECT_LT(changedIn(paused, hovered, 0, 100, 1136, 500), 20) << "the hover moved the dance";

    x("xdotool key --window " + window + " ctrl+q");
    // running() reaps the app when it has ended, so the destructor then finds nothing left to
    // stop.
    EXPECT_TRUE(waitUntil([&] { return !app.running(); }, 10s)) << "Ctrl+Q did not quit";
}
