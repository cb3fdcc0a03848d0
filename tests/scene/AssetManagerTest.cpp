/*
 * Loads real files from temporary folders through AssetManager and checks what becomes of them:
 * textures, JSON objects, sounds and fonts by name, progress ratios and log lines. Folders are
 * enqueued, loadQueue sets the progress callback, and then renderer frames or direct loadSlice
 * calls take files from the queue while worker threads decode pictures. The frame clock decides
 * whether a frame waits for those workers, so most cases use the virtual clock and get repeatable
 * counts. The rendering device records its textures, which lets pixels be compared. Thread counts
 * and core sets are read from Linux itself.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/Fonts.h>
#include <platform/Frame.h>
#include <platform/Json.h>
#include <platform/Log.h>
#include <platform/PictureDecoder.h>
#include <platform/UiQueue.h>
#include <platform/scripted/ScriptedAudio.h>
#include <pthread.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <support/RecordingRenderDevice.h>
#include <support/TempDirectory.h>
#include <thread>
#include <vector>

using namespace scene;
using support::RecordingRenderDevice;

namespace {

/// Fonts that register any file that exists; nothing is drawn.
class FileFonts : public platform::Fonts {
public:
    // A missing file is refused and its name is not kept, so hasFont is true only for fonts whose
    // file was there when they were registered.
    bool registerFont(const std::string& name, const std::string& path) override
    {
        if (!std::filesystem::exists(path)) return false;
        names.insert(name);
        return true;
    }
    bool hasFont(const std::string& name) const override { return names.contains(name); }
    platform::TextMetrics measure(const std::string&, double, const std::string&) const override
    {
        return {};
    }
    platform::Bitmap render(
        const std::string&, double, uint32_t, const std::string&, int, int, platform::TextAlign) override
    {
        return {};
    }
    std::set<std::string> names;
};

/// One manager's whole load as it was heard: progress and log lines in the order they came, and
/// every texture's pixels by name.
struct LoadRecord {
    std::vector<std::string> events;
    std::map<std::string, platform::Bitmap> textures;
};

// Gives each case a started renderer, a recording device, scripted audio and a temporary folder.
// The log sink and the frame clock are settings of the whole process, so TearDown puts both back
// for the tests that follow.
class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink writes into this fixture, so it must be removed before the fixture goes. Debug
        // lines are dropped, because some cases compare the whole log exactly.
        platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
            if (level != platform::LogLevel::Debug) logLines.emplace_back(line);
        });
        // Most cases count frames: on a virtual clock a frame waits for its pictures.
        platform::setFrameClock(platform::FrameClock::Virtual);
        renderer.start();
    }
    void TearDown() override
    {
        // An empty sink replaces the one that points at this fixture; left in place, a later log
        // line would write into a destroyed vector.
        platform::setLogSink({});
        platform::setFrameClock(platform::FrameClock::Device);
    }

    std::string folder(const std::string& name)
    {
        std::filesystem::create_directories(temp.path() / name);
        return temp.file(name);
    }
    static void write(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // ASSERT_TRUE returns from this helper only, not from the calling test. The failure is still
    // recorded, but the test goes on without the file.
    static void writePng(const std::string& path, int width, int height, uint32_t argb)
    {
        auto bytes = platform::encodePng(platform::Bitmap(width, height, argb));
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    /// Runs frames until loading ends (at most 100), collecting the reported ratios.
    std::vector<double> loadAll(AssetManager& assets)
    {
        std::vector<double> ratios;
        assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
        // The cap turns a load that never ends into a failed expectation instead of a hanging test
        // run.
        for (int frame = 0; frame < 100 && assets.isLoading(); ++frame)
            renderer.nextFrame(1.0 / 60);
        return ratios;
    }
    bool logged(const std::string& part) const
    {
        for (auto& line : logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // Neighbouring ratios may be equal but never fall. For example 0.5, 0.5, 1 passes, while 0.5,
    // 1, 1 fails because 1 tells the listener that loading is over and may come only once.
    static void expectRisingToOne(const std::vector<double>& ratios)
    {
        ASSERT_FALSE(ratios.empty());
        for (size_t i = 1; i < ratios.size(); ++i)
            EXPECT_LE(ratios[i - 1], ratios[i]) << "at report " << i;
        EXPECT_EQ(ratios.back(), 1.0);
        EXPECT_EQ(std::count(ratios.begin(), ratios.end(), 1.0), 1) << "1 comes once, last";
    }

    // Order matters from here: the renderer is given the device, audio and fonts, so they are
    // declared before it, built first and destroyed after it.
    support::TempDirectory temp;
    RecordingRenderDevice device;
    platform::ScriptedAudio audio;
    FileFonts fonts;
    Renderer renderer { device, &audio, &fonts, 480, 320 };
    std::vector<std::string> logLines;
};

TEST_F(AssetManagerTest, LoadsEveryKindByStem)
{
    std::string textures = folder("textures"), json = folder("json"), sounds = folder("audio"),
                fontFolder = folder("fonts");
    writePng(textures + "/btn-add-elf.png", 40, 20, 0xFFFF0000);
    writePng(textures + "/player-pause-btn.png", 8, 8, 0xFF00FF00);
    write(json + "/placements.json", R"({"frames": [1, 2, 3]})");
    write(sounds + "/Add_Elf.wav", "RIFF");
    write(fontFolder + "/Ubuntu.ttf", "font");
    write(textures + "/notes.txt", "not an asset");

    AssetManager assets(2);
    for (auto& path : { textures, json, sounds, fontFolder })
        assets.enqueue(path);
    // Five files are assets and the sixth is notes.txt, so the count covers every file found in
    // the folders, not just those of a known kind.
    EXPECT_EQ(assets.numQueuedAssets(), 6);
    auto ratios = loadAll(assets);
    expectRisingToOne(ratios);
    EXPECT_FALSE(assets.isLoading());
    EXPECT_EQ(assets.numQueuedAssets(), 0);

    auto button = assets.getTexture("btn-add-elf");
    // The picture is 40 pixels wide and the manager's scale is 2, so the texture measures 40 / 2 =
    // 20 units; the pixels on the device are untouched.
    EXPECT_DOUBLE_EQ(button->width(), 20) << "textures take the manager's scale";
    EXPECT_EQ(device.texture(button->id())->pixels.getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(assets.getTextureNames("player-"), std::vector<std::string> { "player-pause-btn" });
    ASSERT_NE(assets.getObject("placements"), nullptr);
    EXPECT_EQ((*assets.getObject("placements"))["frames"][2], 3);
    EXPECT_EQ(assets.getObject("nothing"), nullptr);
    EXPECT_TRUE(assets.hasFont("Ubuntu"));
    EXPECT_TRUE(fonts.hasFont("Ubuntu"));

    EXPECT_TRUE(assets.hasSound("Add_Elf"));
    assets.playSound("Add_Elf");
    // No file of this name was loaded, so the audio must record nothing for it and the call must
    // not fail.
    assets.playSound("Back_Arrow");
    EXPECT_EQ(audio.played(), std::vector<std::string> { "Add_Elf" });
    EXPECT_TRUE(logged("Back_Arrow")) << "an unknown sound is a log line";
}

TEST_F(AssetManagerTest, BadFilesAndMissingFoldersAreLoggedAndLoadingGoesOn)
{
    std::string textures = folder("textures"), json = folder("json");
    // The PNG signature is right and the rest is junk, so the file is recognised as a picture and
    // fails only in the decoder.
    write(textures + "/a-broken.png", "\x89PNG\r\n\x1a\nnot really");
    writePng(textures + "/b-fine.png", 4, 4, 0xFF0000FF);
    write(json + "/bad.json", "{\"unfinished\": ");
    write(json + "/good.json", "[1]");

    AssetManager assets;
    assets.enqueue(temp.file("no-such-folder"));
    // Checked before any loading: a missing folder is reported by enqueue itself, and the manager
    // can still be used afterwards.
    EXPECT_TRUE(logged("no-such-folder"));
    assets.enqueue(textures);
    assets.enqueue(json);
    // The two bad files still count as handled, otherwise progress would stop short of 1.
    expectRisingToOne(loadAll(assets));

    EXPECT_TRUE(logged("a-broken.png"));
    EXPECT_TRUE(logged("bad.json"));
    EXPECT_FALSE(assets.hasTexture("a-broken"));
    EXPECT_EQ(assets.getObject("bad"), nullptr);
    EXPECT_TRUE(assets.hasTexture("b-fine"));
    ASSERT_NE(assets.getObject("good"), nullptr);
}

TEST_F(AssetManagerTest, PicturesDecodedOnWorkersEqualThoseDecodedOnTheUiThread)
{
    // The packaged art at both scales, with damaged pictures among it: a flipped byte inside the
    // picture data, a file cut short, a text file named as a PNG, and a JPEG.
    std::string textures = folder("textures");
    size_t pictures = 0;
    // Both scales hold files of the same names, so each copy gets its scale as a prefix, giving
    // for example "2x-foreground" as its texture name.
    for (const char* scale : { "1x", "2x" }) {
        const std::filesystem::path packaged = std::string(SNOWTROT_TEST_ASSET_DIR) + "/textures/" + scale;
        for (const auto& entry : std::filesystem::directory_iterator(packaged)) {
            if (entry.path().extension() != ".png") continue;
            std::filesystem::copy_file(
                entry.path(), textures + "/" + scale + "-" + entry.path().filename().string());
            ++pictures;
        }
    }
    // Guards against an empty or half-built asset folder, with which the comparison below would
    // pass while proving little.
    ASSERT_GT(pictures, 100u) << "the packaged art is missing; build the assets first";
    auto art = platform::files::readAll(std::string(SNOWTROT_TEST_ASSET_DIR) + "/textures/2x/foreground.png");
    ASSERT_TRUE(art.ok());
    std::string flipped(art->begin(), art->end()), cut = flipped.substr(0, flipped.size() / 2);
    // One bit of the middle byte is changed. The file keeps its length and its signature, so the
    // damage can show only during decoding.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    write(textures + "/2x-damaged-flipped.png", flipped);
    write(textures + "/2x-damaged-cut.png", cut);
    write(textures + "/2x-damaged-text.png", "not a picture");
    auto jpeg = platform::encodeJpeg(platform::Bitmap(30, 20, 0xFF336699), 90);
    ASSERT_TRUE(jpeg.ok());
    write(textures + "/photo.jpg", std::string(jpeg->begin(), jpeg->end()));
    std::string json = folder("json");
    // A data file queued behind the pictures shows whether its turn and its progress also stay the
    // same with workers.
    write(json + "/after.json", "[1]");

    // Linux lists one entry per live thread in this folder, so the distance between the iterators
    // is the thread count of the process.
    auto threadsRunning = [] {
        return std::distance(
            std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    // Runs the same load with a given number of workers and returns everything observable about
    // it. With 0 threads the decoding happens on the UI thread, which gives the reference to
    // compare against.
    auto load = [&](int threads) {
        LoadRecord record;
        logLines.clear();
        AssetManager assets(2);
        assets.setDecodeThreads(threads);
        assets.enqueue(textures);
        assets.enqueue(json);
        assets.loadQueue([&](double ratio) {
            // Log lines gathered since the last report are moved in ahead of this one, so the
            // events keep the true order of messages and progress.
            for (auto& line : logLines)
                record.events.push_back(line);
            logLines.clear();
            record.events.push_back("progress " + std::to_string(ratio));
        });
        // The workers start with the first picture queued; on this clock one frame takes them all.
        const auto threadsWhileLoading = threadsRunning();
        renderer.nextFrame(1.0 / 60);
        for (int frame = 0; frame < 1000 && assets.isLoading(); ++frame)
            renderer.nextFrame(1.0 / 60);
        EXPECT_FALSE(assets.isLoading());
        // With 4 workers the count must fall by 4, and with 0 it must not change, so the same
        // check serves both runs.
        EXPECT_EQ(threadsRunning(), threadsWhileLoading - threads)
            << "the workers go once every picture is taken";
        // The pixels are copied while the manager is still alive, because it goes at the end of
        // this lambda and its textures should not be needed afterwards.
        for (const auto& name : assets.getTextureNames())
            record.textures[name] = device.texture(assets.getTexture(name)->id())->pixels;
        return record;
    };
    const LoadRecord serial = load(0);
    const LoadRecord parallel = load(4);

    EXPECT_EQ(parallel.events, serial.events) << "the same frames report the same progress and lines";
    // The three damaged PNGs are missing and the one JPEG is added, hence the number of copied
    // pictures plus one.
    ASSERT_EQ(serial.textures.size(), pictures + 1) << "every good picture and the JPEG, no damaged one";
    ASSERT_EQ(parallel.textures.size(), serial.textures.size());
    for (const auto& [name, bitmap] : serial.textures) {
        SCOPED_TRACE(name);
        const auto& other = parallel.textures.at(name);
        EXPECT_EQ(other.width(), bitmap.width());
        EXPECT_EQ(other.height(), bitmap.height());
        EXPECT_TRUE(other.pixels() == bitmap.pixels()) << "a pixel differs";
    }
    // And both are the decoder's own pictures of the files.
    auto direct = platform::decodePng(*art);
    ASSERT_TRUE(direct.ok());
    EXPECT_TRUE(parallel.textures.at("2x-foreground").pixels() == direct->pixels());
    // JPEG is lossy and has no alpha, so only the full opacity of a pixel is compared with a fixed
    // value.
    EXPECT_EQ(parallel.textures.at("photo").getPixel32(5, 5) >> 24, 0xFFu);

    int damagedLines = 0;
    // Each failure line must name one of the damaged files and carry the decoder's reason; a line
    // about a good picture would fail the first check.
    for (const auto& event : parallel.events)
        if (event.find("cannot decode texture file") != std::string::npos) {
            EXPECT_NE(event.find("2x-damaged-"), std::string::npos) << event;
            EXPECT_NE(event.find("\": PNG: "), std::string::npos) << "the decoder's reason: " << event;
            ++damagedLines;
        }
    EXPECT_EQ(damagedLines, 3);
    // std::to_string writes a double with six decimals, which is why a ratio of 1 reads this way.
    EXPECT_EQ(serial.events.back(), "progress 1.000000");
}

TEST_F(AssetManagerTest, GoingAwayWhilePicturesDecodeDropsThemSafely)
{
    std::string textures = folder("textures");
    // Starting the numbers at 100 gives every name three digits, so sorting by name and by number
    // agree and picture-100 comes first.
    for (int i = 0; i < 40; ++i)
        writePng(
            textures + "/picture-" + std::to_string(100 + i) + ".png", 300, 200, 0xFF000000u + uint32_t(i));
    int reports = 0;
    {
        AssetManager assets;
        assets.setDecodeThreads(3);
        assets.enqueue(textures);
        assets.loadQueue([&](double) { ++reports; });
        // A budget of 0 still takes one file, so exactly one picture is finished while 39 are
        // queued or being decoded. The manager is destroyed in that state.
        assets.loadSlice(0);
        EXPECT_TRUE(assets.hasTexture("picture-100"));
        EXPECT_FALSE(assets.hasTexture("picture-101"));
    }
    // A frame after the manager is gone shows that no callback of its is left: the count stays at
    // the single report made by the slice.
    renderer.nextFrame(1.0 / 60);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(renderer.scheduler().isEmpty());
}

// A slice with a budget of 0 bytes still takes one file, so loading cannot stall. Four files give
// 1/4, 2/4, 3/4 and 4/4.
TEST_F(AssetManagerTest, ProgressMovesOneFilePerSliceWithNoBudget)
{
    std::string json = folder("json");
    for (const char* name : { "a", "b", "c", "d" })
        write(json + "/" + name + ".json", "{}");
    AssetManager assets;
    assets.enqueue(json);
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    for (int i = 0; i < 4; ++i)
        assets.loadSlice(0);
    EXPECT_EQ(ratios, (std::vector<double> { 0.25, 0.5, 0.75, 1.0 }));
    EXPECT_FALSE(assets.isLoading());
}

TEST_F(AssetManagerTest, ASliceStopsOnceItsBytesAreRead)
{
    // Five 100-byte files: a 250-byte budget reads three files (the third crosses it), then two.
    std::string json = folder("json");
    // The text around the padding is 8 characters before and 2 after, so 90 more make exactly 100
    // bytes and the budget sums below stay simple.
    const std::string body = "{\"pad\":\"" + std::string(100 - 10, 'x') + "\"}";
    ASSERT_EQ(body.size(), 100u);
    for (const char* name : { "a", "b", "c", "d", "e" })
        write(json + "/" + name + ".json", body);
    AssetManager assets;
    assets.enqueue(json);
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    assets.loadSlice(250);
    // After two files 200 bytes are read, still under 250, so a third is taken and brings 300. The
    // slice reports once, with 3 of 5 files done.
    EXPECT_EQ(ratios, std::vector<double> { 0.6 });
    EXPECT_NE(assets.getObject("c"), nullptr);
    EXPECT_EQ(assets.getObject("d"), nullptr);
    assets.loadSlice(250);
    EXPECT_EQ(ratios, (std::vector<double> { 0.6, 1.0 }));
    EXPECT_FALSE(assets.isLoading());
}

TEST_F(AssetManagerTest, OnAVirtualClockOneFrameLoadsEveryFileOnceItsPicturesAreReady)
{
    // Megabytes of pictures and data: the workers take no time on this clock, so the first frame
    // takes all of it, however large, and reports 1 once.
    std::string json = folder("json");
    const std::string body = "{\"pad\":\"" + std::string(300 * 1024, 'x') + "\"}";
    for (const char* name : { "a", "b", "c" })
        write(json + "/" + name + ".json", body);
    std::string textures = folder("textures");
    writePng(textures + "/a-large.png", 1400, 1000, 0xFF203040);
    for (int i = 0; i < 30; ++i)
        writePng(textures + "/b-small-" + std::to_string(10 + i) + ".png", 96, 64, 0xFF000000u + uint32_t(i));
    AssetManager assets;
    assets.setDecodeThreads(2);
    assets.enqueue(json);
    assets.enqueue(textures);
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    renderer.nextFrame(1.0 / 60);
    // All 34 files go in a single frame, and progress is reported per frame rather than per file,
    // so one value is expected.
    EXPECT_EQ(ratios, std::vector<double> { 1.0 });
    EXPECT_FALSE(assets.isLoading());
    EXPECT_EQ(assets.getTextureNames().size(), 31u);
    for (const char* name : { "a", "b", "c" })
        EXPECT_NE(assets.getObject(name), nullptr) << name;
    // The last pixel of the picture is read, so a picture cut short or taken before it was fully
    // decoded would show here.
    EXPECT_EQ(device.texture(assets.getTexture("a-large")->id())->pixels.getPixel32(1399, 999), 0xFF203040u);
    // Number 39 is the picture written with i = 29, which is 1D in hexadecimal, so a mix-up
    // between workers would give another colour.
    EXPECT_EQ(device.texture(assets.getTexture("b-small-39")->id())->pixels.getPixel32(0, 0), 0xFF00001Du);
    EXPECT_EQ(assets.decodeWorkers(), 0) << "the workers went with the last picture";
}

namespace {

    /// The threads of this process now.
    int threadsOfTheProcess()
    {
        int count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }

    /// Holds the calling thread to a set of cores for its life, then gives it back the set it had.
    class HeldToCores {
    public:
        explicit HeldToCores(const cpu_set_t& cores)
        {
            // The old set has to be read before the new one is applied, or the destructor would
            // have nothing to go back to.
            sched_getaffinity(0, sizeof before, &before);
            // The system can refuse the set; the test checks this flag, since worker counts would
            // mean nothing on the wrong cores.
            held = sched_setaffinity(0, sizeof cores, &cores) == 0;
        }
        ~HeldToCores() { sched_setaffinity(0, sizeof before, &before); }
        // A copy would put the old set back a second time, possibly while the first object still
        // holds the thread.
        HeldToCores(const HeldToCores&) = delete;
        HeldToCores& operator=(const HeldToCores&) = delete;
        bool held = false;

    private:
        cpu_set_t before {};
    };

}

TEST_F(AssetManagerTest, PictureWorkersFollowTheCoresTheProcessMayUse)
{
    // As under `taskset -c 0,1`: one worker a core of the set the process may run on, whatever the
    // machine has; a set of one core, of two, and every core allowed now.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // Core numbers may have gaps, for instance 2 and 5 inside a container, so the allowed ones are
    // listed rather than counted up from 0.
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    std::string textures = folder("textures");
    for (int i = 0; i < 40; ++i)
        writePng(textures + "/p-" + std::to_string(10 + i) + ".png", 64, 32, 0xFF000000u + uint32_t(i));

    for (size_t count : { size_t(1), size_t(2), cores.size() }) {
        // On a machine with a single allowed core the set of two cannot be made and is skipped.
        if (count > cores.size()) continue;
        SCOPED_TRACE(std::to_string(count) + " cores");
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < count; ++i)
            CPU_SET(cores[i], &set);
        // Declared before the manager, so it is in force when the workers start and is released
        // only after the manager has gone.
        HeldToCores hold(set);
        ASSERT_TRUE(hold.held);
        // The decoder has an upper limit of its own, so on a machine with many cores the last
        // round expects that limit and not the number of cores.
        const int expected = std::min(int(count), platform::PictureDecoder::MAX_THREADS);
        EXPECT_EQ(platform::usableCores(), int(count));

        const int threadsBefore = threadsOfTheProcess();
        // The number of decode threads is left unset on purpose, since the manager's own choice is
        // what is being measured.
        AssetManager assets;
        assets.enqueue(textures);
        // Workers are already there after enqueue, before loadQueue is called, so decoding gets a
        // head start on the first frame.
        EXPECT_EQ(assets.decodeWorkers(), expected);
        EXPECT_EQ(threadsOfTheProcess() - threadsBefore, expected) << "threads started for the pictures";
        auto ratios = loadAll(assets);
        EXPECT_EQ(ratios, std::vector<double> { 1.0 });
        EXPECT_EQ(assets.getTextureNames().size(), 40u);
        EXPECT_EQ(threadsOfTheProcess(), threadsBefore) << "and gone once every picture was taken";
    }
}

TEST_F(AssetManagerTest, OnADeviceAFrameTakesTheReadyPicturesInOrderAndNeverWaits)
{
    // A large picture first, small ones after it: the first frame finds it still decoding and
    // loads nothing rather than wait; later frames take whatever is ready, in queue order.
    std::string textures = folder("textures");
    writePng(textures + "/a-large.png", 2000, 1500, 0xFF102030);
    for (int i = 0; i < 12; ++i)
        writePng(textures + "/b-small-" + std::to_string(10 + i) + ".png", 64, 48, 0xFF000000u + uint32_t(i));
    std::string json = folder("json");
    write(json + "/c.json", "[1]");
    // Replaces the virtual clock from SetUp, before the manager is made. From here a frame takes
    // only what is ready and does not wait for a worker.
    platform::setFrameClock(platform::FrameClock::Device);
    AssetManager assets;
    assets.setDecodeThreads(2);
    assets.enqueue(textures);
    assets.enqueue(json);
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    // This frame comes right after the queue is filled, when three million pixels are still being
    // decoded, so the picture at the head of the queue blocks everything behind it.
    renderer.nextFrame(1.0 / 60);
    EXPECT_FALSE(assets.hasTexture("a-large"));
    EXPECT_TRUE(ratios.empty()) << "nothing loaded, nothing reported";

    // How many frames are needed depends on the machine, so real time limits the loop and the
    // check after it reports a load that did not end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Starts at 1 to count the frame already run above, which reported nothing.
    int frames = 1;
    while (assets.isLoading() && std::chrono::steady_clock::now() < deadline) {
        renderer.nextFrame(1.0 / 60);
        ++frames;
        // Queue order: no small picture before the large one, none before those ahead of it.
        bool gap = !assets.hasTexture("a-large");
        // Walks the pictures in queue order and remembers the first one missing. If 0 is there and
        // 1 is not, gap turns true, and finding 2 would then fail because it passed the one before
        // it.
        for (int i = 0; i < 12; ++i) {
            const bool has = assets.hasTexture("b-small-" + std::to_string(10 + i));
            EXPECT_FALSE(has && gap) << "picture " << i << " was made before one ahead of it";
            gap = gap || !has;
        }
        // Gives the workers real time between frames; without it the loop would spend most of its
        // turns on frames with nothing to take.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(assets.isLoading());
    EXPECT_EQ(assets.getTextureNames().size(), 13u);
    EXPECT_NE(assets.getObject("c"), nullptr);
    EXPECT_EQ(device.texture(assets.getTexture("a-large")->id())->pixels.getPixel32(1999, 1499), 0xFF102030u);
    ASSERT_FALSE(ratios.empty());
    EXPECT_EQ(ratios.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(ratios.begin(), ratios.end()));
    // The first frame reported nothing, so even if each later frame reported once there would be
    // fewer reports than frames.
    EXPECT_LT(int(ratios.size()), frames) << "frames that took nothing report nothing";
}

// Loading leaves a decoded picture waiting, and the device texture is made later. Three managers
// share one device here, so the live counts add up: 1 from the first, 4 from the second and 4 from
// the third.
TEST_F(AssetManagerTest, ATextureGoesToTheDeviceWhenFirstDrawnOrInTheSpareTimeOfFramesAfterLoading)
{
    std::string textures = folder("textures");
    for (int i = 0; i < 4; ++i)
        writePng(textures + "/p" + std::to_string(i) + ".png", 64, 48, 0xFF000000u + uint32_t(i));
    AssetManager assets;
    assets.enqueue(textures);
    expectRisingToOne(loadAll(assets));
    EXPECT_EQ(device.liveTextureCount(), 0) << "loaded, but drawn by nothing yet";
    EXPECT_EQ(assets.waitingTextures(), 4);
    renderer.nextFrame(1.0 / 60);
    EXPECT_TRUE(renderer.scheduler().isEmpty()) << "a virtual clock's frames have no spare time";
    EXPECT_EQ(device.liveTextureCount(), 0);

    // Asking for the id is enough to have this one texture made, and it leaves the waiting list,
    // which drops from 4 to 3.
    EXPECT_EQ(device.texture(assets.getTexture("p2")->id())->pixels.getPixel32(63, 47), 0xFF000002u);
    assets.makeWaitingTextures(std::chrono::microseconds(1));
    EXPECT_EQ(assets.waitingTextures(), 3) << "a frame with no time for a texture makes none";
    EXPECT_EQ(device.liveTextureCount(), 1);

    AssetManager spare;
    spare.enqueue(textures);
    loadAll(spare);
    // A budget of ten seconds is ample for four small pictures, so none may be left waiting.
    spare.makeWaitingTextures(std::chrono::seconds(10));
    EXPECT_EQ(spare.waitingTextures(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(device.texture(spare.getTexture("p" + std::to_string(i))->id())->pixels.getPixel32(0, 0),
            0xFF000000u + uint32_t(i));
    // One texture of the first manager and four of this one; the first manager's other three are
    // still waiting.
    EXPECT_EQ(device.liveTextureCount(), 5);

    // On a device the loader stays on after loading, until every texture is made.
    platform::setFrameClock(platform::FrameClock::Device);
    AssetManager onDevice;
    onDevice.enqueue(textures);
    onDevice.loadQueue({});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the scheduler to empty, not for isLoading to turn false, because the loader keeps
    // its place there after the last file until its textures are made.
    while (!renderer.scheduler().isEmpty() && std::chrono::steady_clock::now() < deadline) {
        renderer.nextFrame(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(onDevice.isLoading());
    EXPECT_EQ(onDevice.waitingTextures(), 0);
    EXPECT_EQ(device.liveTextureCount(), 9);
}

TEST_F(AssetManagerTest, AFirstPictureIsDecodedOnAPictureWorkerWhichStaysUntilItIsDone)
{
    // The launch picture and the saved heads: off the UI thread, and loading that ends meanwhile
    // does not take their workers away.
    AssetManager assets;
    assets.setDecodeThreads(2);
    // A gate that the test controls: the job blocks on it, so the picture is certain to be
    // unfinished while the frame below runs.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::thread::id ranOn;
    std::string threadName;
    // The gate is copied into the job, while the two results are written through references. They
    // are read only after get has returned, when the job has finished writing them.
    auto first = assets.decodeFirst([&ranOn, &threadName, gate] {
        ranOn = std::this_thread::get_id();
        // Linux limits a thread name to 16 bytes with its closing zero, so this buffer holds any
        // name.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        gate.wait();
        return platform::Result<platform::Bitmap>(platform::Bitmap(4, 3, 0xFF112233));
    });
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    // The queue is empty, so loading ends in this frame. That is the moment at which workers with
    // nothing to do would be let go.
    renderer.nextFrame(1.0 / 60);
    EXPECT_EQ(ratios, std::vector<double> { 1.0 });
    EXPECT_EQ(assets.decodeWorkers(), 2) << "kept while the first picture decodes";

    // Must come before get, which would otherwise wait for a job that is itself waiting for the
    // gate.
    release.set_value();
    auto outcome = first.get();
    ASSERT_TRUE(outcome.picture) << outcome.picture.error();
    EXPECT_EQ(outcome.picture->getPixel32(3, 2), 0xFF112233u);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(threadName, "pictures");
    // The end of the job reaches the manager through the UI queue, so the workers are counted as
    // gone only after a drain.
    platform::drainUiQueue();
    EXPECT_EQ(assets.decodeWorkers(), 0) << "and gone once it is done";
}

// With no files there is no ratio to work out, yet a listener still needs its 1 to go on. It gets
// it from a frame, as with a full queue, and only once.
TEST_F(AssetManagerTest, AnEmptyQueueReportsOneOnTheFirstFrame)
{
    AssetManager assets;
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    EXPECT_TRUE(ratios.empty()) << "progress arrives with a frame, not inside loadQueue";
    renderer.nextFrame(1.0 / 60);
    EXPECT_EQ(ratios, std::vector<double> { 1.0 });
    renderer.nextFrame(1.0 / 60);
    EXPECT_EQ(ratios.size(), 1u) << "the loader leaves the scheduler when done";
}

TEST_F(AssetManagerTest, AnUnknownTextureIsLoggedOnceAndDrawnAsAPlaceholder)
{
    AssetManager assets(2);
    auto first = assets.getTexture("btn-missing");
    auto again = assets.getTexture("btn-missing");
    auto other = assets.getTexture("btn-other");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first, other) << "one placeholder for every unknown name";
    EXPECT_EQ(first->width(), 8) << "16 pixels at the manager's scale 2";
    EXPECT_FALSE(assets.hasTexture("btn-missing"));
    // The whole log is compared, so this also proves that asking for "btn-missing" twice wrote one
    // line, while a second unknown name gets a line of its own.
    EXPECT_EQ(logLines,
        (std::vector<std::string> { "assets: no texture named \"btn-missing\"; drawing a placeholder",
            "assets: no texture named \"btn-other\"; drawing a placeholder" }));

    logLines.clear();
    AssetManager quiet;
    // Turning the reports off silences the log only; the caller still gets a texture it can draw.
    quiet.setReportsUnknownAssets(false);
    EXPECT_NE(quiet.getTexture("btn-missing"), nullptr);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(AssetManagerTest, GoingAwayWhileLoadingStopsTheLoader)
{
    std::string json = folder("json");
    write(json + "/a.json", "{}");
    int reports = 0;
    {
        AssetManager assets;
        assets.enqueue(json);
        // This only arranges for loading to begin with a frame, and the manager goes before one
        // runs. The frame below must find neither the loader nor its callback.
        assets.loadQueue([&](double) { ++reports; });
    }
    renderer.nextFrame(1.0 / 60);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(renderer.scheduler().isEmpty());
}

}
