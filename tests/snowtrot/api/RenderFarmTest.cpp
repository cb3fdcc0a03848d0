// A make saved through the app's chain, rendered by the reference service's worker into the video
// on its share page. One full render: it is the slowest test there is.
#include "ServiceChain.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/FfmpegVideo.h>
#include <regex>
#include <set>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <support/Chromium.h>
#include <support/PixelProbe.h>
#include <support/PostgresServer.h>
#include <support/ServiceProcess.h>
#include <support/SwiftServer.h>
#include <unistd.h>

using namespace snowtrot;
using namespace service_testing;

namespace {

// Opaque ARGB, one flat colour per head slot. Any two of them differ by at least 0xA0 in some
// channel, far above the tolerance of 24 used on the video's pixels, so lossy encoding cannot turn
// one head into another.
constexpr std::array<uint32_t, 5> HEAD_COLORS { 0xFFE02020, 0xFF20C020, 0xFF2040E0, 0xFFE0C020, 0xFFC020C0 };

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error here; parsing that as JSON then throws in the caller.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

/// Saves a make of five heads through the app's chain against the service and asks for its render;
/// its key. `queued` tells when the render job is there (by default: a row in the service's SQLite).
std::string saveAndRender(
    support::ServiceProcess& service, const std::function<bool(const std::string& key)>& queued = {})
{
    support::TempDirectory settings;
    service.writeAppSettings(settings.string());
    AppSettings::load(settings.string());
    // The heads go straight into the static slots, so no head file is needed. Each picture is
    // opaque right to its edges, so wherever a hole shows the head the colour is the same.
    for (int slot = 0; slot < 5; ++slot)
        MastersHandler::USER_MASTERS[size_t(slot)]
            = std::make_shared<platform::Bitmap>(400, 600, HEAD_COLORS[size_t(slot)]);
    platform::CurlHttpClient curl;
    // Declaration order matters: the harness is given a pointer to the recorder, and the recorder
    // holds a reference to the curl client. Destruction runs in reverse, so each outlives its
    // user.
    RecordingHttpClient recording { curl };
    support::Harness harness;
    harness.useHttpClient(&recording);
    ChainOutcome outcome;
    // Head n goes to casting position n, which lets the elf number of a placement serve directly
    // as an index into HEAD_COLORS.
    startChain({ 0, 1, 2, 3, 4 }, outcome);
    // The checks in this function are EXPECT and not ASSERT, because ASSERT returns without a
    // value and this function returns a string. A failed chain therefore runs on to the clean-up
    // and shows itself to the caller as an empty key.
    EXPECT_TRUE(harness.waitFor([&] { return outcome.ended(); }, 20));
    EXPECT_EQ(outcome.successes, 1);
    MakeManager::triggerRenderingFarm();
    EXPECT_TRUE(
        harness.waitFor([&] { return queued ? queued(outcome.key) : service.rows("render_jobs") == 1; }, 10));
    // The callbacks hold a reference to the local `outcome`, so they must be dropped before it
    // goes out of scope. The make and the heads are static and would otherwise leak into the next
    // test.
    MakeManager::clearCallbacks();
    VOHelper::make.reset();
    for (auto& head : MastersHandler::USER_MASTERS)
        head.reset();
    return outcome.key;
}

}

// Drives the failure path from the job table to the page: a render program that can only fail uses
// up its attempts, and the waiting page must then turn into a final one.
TEST(RenderFarmTest, AFailedRenderIsTriedAgainThenTheSharePageSaysSo)
{
    // /bin/false exits with a failure at once, so each attempt fails without rendering anything,
    // and the half-second retry delay keeps several attempts within the polling time below.
    support::ServiceProcess service(
        { "--install", SNOWTROT_TEST_ASSET_DIR, "--render-binary", "/bin/false", "--retry-seconds", "0.5" });
    ASSERT_TRUE(service.start()) << service.failure();
    const std::string key = saveAndRender(service);
    ASSERT_FALSE(key.empty());
    httplib::Client client("127.0.0.1", service.port());
    std::string page;
    // Looks at once and then after each further second, 30 looks at most. Running out of looks is
    // not an error here; the checks on the page's text report it.
    for (int second = 0; second < 30 && page.find("render-failed") == std::string::npos; ++second) {
        if (second) ::sleep(1);
        page = client.Get(("/view/" + key).c_str())->body;
    }
    EXPECT_NE(page.find("Sorry, this dance could not be made into a video."), std::string::npos) << page;
    EXPECT_EQ(page.find("http-equiv=\"refresh\""), std::string::npos) << "nothing more to wait for";
    // Joining both columns into one string lets a single comparison prove three things: there is
    // exactly one job row, it was tried three times, and it holds this reason.
    EXPECT_EQ(service.query("SELECT attempts || ' ' || reason FROM render_jobs"),
        std::vector<std::string> { "3 the render program failed" });
    EXPECT_EQ(client.Get(("/videos/" + key + ".mp4").c_str())->status, 404);
}

// Follows one make all the way: waiting page, finished page, the served files, the pixels and
// sound of the decoded video, and finally the page in a browser. Each stage uses what the one
// before it fetched, so most of the gates between them are ASSERTs.
TEST(RenderFarmTest, ASavedMakeRendersWithItsHeadsIntoTheVideoOnItsSharePage)
{
    support::ServiceProcess service({ "--install", SNOWTROT_TEST_ASSET_DIR });
    ASSERT_TRUE(service.start()) << service.failure();
    const std::string key = saveAndRender(service);
    ASSERT_FALSE(key.empty());

    httplib::Client client("127.0.0.1", service.port());
    const std::string view = "/view/" + key;
    // This must come right after the job is queued, while the render is still running; later the
    // page has already changed and the waiting state can no longer be seen.
    auto waiting = client.Get(view.c_str());
    ASSERT_TRUE(waiting);
    EXPECT_NE(waiting->body.find("being made"), std::string::npos) << waiting->body;
    EXPECT_NE(waiting->body.find("http-equiv=\"refresh\""), std::string::npos);
    EXPECT_EQ(client.Get(("/videos/" + key + ".mp4").c_str())->status, 404) << "not rendered yet";

    std::string page;
    for (int second = 0; second < 280 && page.find("<video") == std::string::npos; ++second) {
        if (second) ::sleep(1);
        auto answer = client.Get(view.c_str());
        ASSERT_TRUE(answer);
        page = answer->body;
        // A render that has been given up ends the test here with the service's log, where the
        // loop would otherwise poll on for minutes.
        ASSERT_EQ(page.find("could not be made"), std::string::npos) << service.log();
    }
    ASSERT_NE(page.find("<video"), std::string::npos) << "no video in time\n" << service.log();
    ASSERT_NE(page.find("/posters/" + key + ".jpg"), std::string::npos);

    // Served whole and in ranges.
    const std::string videoPath = "/videos/" + key + ".mp4";
    auto whole = client.Get(videoPath.c_str());
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    auto part = client.Get(videoPath.c_str(), { { "Range", "bytes=100-199" } });
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of an HTTP byte range are inclusive, so 100-199 means 100 bytes starting at offset
    // 100.
    EXPECT_EQ(part->body, whole->body.substr(100, 100));
    auto poster = client.Get(("/posters/" + key + ".jpg").c_str());
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_TRUE(platform::decodeJpeg(
        std::span(reinterpret_cast<const uint8_t*>(poster->body.data()), poster->body.size())));

    support::TempDirectory scratch { "snowtrot-farm" };
    const std::string mp4 = scratch.string() + "/dance.mp4";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the decoder opens it.
    std::ofstream(mp4, std::ios::binary) << whole->body;

    // Each head at the hole centres the placement table gives, at two times the picture's pixels.
    const auto table
        = nlohmann::json::parse(readText(std::string(SNOWTROT_TEST_ASSET_DIR) + "/json/render.json"));
    platform::FfmpegVideo video { platform::FfmpegVideo::Options { .lockstep = true } };
    auto stream = video.open(mp4);
    ASSERT_EQ(stream->error(), "");
    ASSERT_EQ(stream->width(), 1136);
    ASSERT_EQ(stream->height(), 640);
    for (int frame : { 0, 240, 600 }) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Aims at the middle of the frame's display time, so a small rounding error in either
        // direction cannot land on a neighbour: frame 240 is sought at 240.5 frame lengths.
        stream->seek((frame + 0.5) / ScreenVideoPlayer::FRAME_RATE);
        platform::Bitmap picture(1136, 640);
        platform::VideoPictureInfo info;
        ASSERT_TRUE(stream->copyPicture(picture, &info));
        // The reported time is the start of the frame and not the point sought, hence no half
        // frame here. Frame 0 must report 0.
        EXPECT_EQ(info.millis, int64_t(std::llround(frame * 1000.0 / ScreenVideoPlayer::FRAME_RATE)));
        const auto& placements = table["frames"][size_t(frame)];
        // Without this an empty list of placements would let the loop below pass without looking
        // at a single pixel.
        ASSERT_GE(placements.size(), 4u);
        for (const auto& placement : placements) {
            // A placement starts with the zero-based elf, then x and y. The trace adds one only
            // for the reader; the colour lookup uses the raw number.
            const int elf = placement[0].get<int>();
            SCOPED_TRACE("elf " + std::to_string(elf + 1));
            // The offset is in the table's units, so it is added before doubling, and it applies
            // to x only. A table y of 150 is read at row 300.
            const int x = int((placement[1].get<double>() + ScreenVideoPlayer::offset.x) * 2);
            const int y = int(placement[2].get<double>() * 2);
            EXPECT_TRUE(support::colorNear(picture.getPixel32(x, y), HEAD_COLORS[size_t(elf)], 24));
        }
    }
    // The clip's last picture, and none beyond it; the music as long.
    stream->seek(70);
    platform::Bitmap last(1136, 640);
    platform::VideoPictureInfo lastInfo;
    ASSERT_TRUE(stream->copyPicture(last, &lastInfo));
    // The position sought, 70, lies beyond the clip's end, so the picture copied has to be the
    // last one. Its time is when it starts, slightly before the clip's end, which is why up to 100
    // ms less is accepted but nothing more.
    const int64_t clipMillis = int64_t(VideoSteamer::VIDEO_CLIP_DURATION) * 1000;
    EXPECT_GE(lastInfo.millis, clipMillis - 100);
    EXPECT_LE(lastInfo.millis, clipMillis);
    auto music = stream->audioTrack();
    ASSERT_TRUE(music);
    EXPECT_NEAR(music->duration(), double(clipMillis) / 1000, 0.2);

    // The page in a real browser: the video's length, its playing, and how the page looks.
    const std::string chromium = support::findChromium();
    // A plain return and not GTEST_SKIP: the checks above have already run, and their result
    // should stand as a pass.
    if (chromium.empty()) {
        std::cout << "[  SKIPPED ] the share page in a browser: chromium is not installed\n";
        return;
    }
    // The browser's media clock runs on real decoding even under virtual time: on a loaded machine
    // one load may end before the first step, so a page whose video has not moved on is loaded
    // again, up to three times.
    std::string dom;
    double playedTo = 0;
    std::smatch found;
    for (int load = 0; load < 3 && playedTo <= 0; ++load) {
        // Each load gets a profile folder of its own, so no state of an earlier load carries over.
        // The DOM is dumped once the virtual time is used up, and the page's data attributes then
        // tell how far the video got.
        dom = support::runChromium(chromium, scratch.string() + "/profile-dom-" + std::to_string(load),
            { "--virtual-time-budget=15000", "--dump-dom", service.url(view) });
        // The match holds iterators into `dom`, so the number is taken out before the next load
        // overwrites that string. A time of "0" also matches and leaves playedTo at 0, which leads
        // to another load.
        if (std::regex_search(dom, found, std::regex("data-time=\"([0-9.]+)\"")))
            playedTo = std::stod(found[1]);
    }
    ASSERT_TRUE(std::regex_search(dom, found, std::regex("data-duration=\"([0-9.]+)\""))) << dom;
    EXPECT_NEAR(std::stod(found[1]), 61, 0.5);
    EXPECT_NE(dom.find("data-playing=\"true\""), std::string::npos) << dom;
    EXPECT_GT(playedTo, 0) << "the video never moved on";

    // With the variable set, the screenshot is kept in that folder for people to look at;
    // otherwise it lies in the scratch folder.
    const char* shots = std::getenv("SNOWTROT_FARM_SHOTS");
    const std::string shot = (shots ? std::string(shots) : scratch.string()) + "/share-page.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    support::runChromium(chromium, scratch.string() + "/profile-shot",
        { "--window-size=800,600", "--virtual-time-budget=3000", "--screenshot=" + shot, service.url(view) });
    auto bytes = platform::files::readAll(shot);
    ASSERT_TRUE(bytes) << "no screenshot";
    auto screenshot = platform::decodePng(*bytes);
    ASSERT_TRUE(screenshot) << screenshot.error();
    // The video's box shows a picture, not the page's flat green: many colours in it.
    std::set<uint32_t> colours;
    // Samples 43 rows of 72 points inside the video's box. The mask drops alpha and the low four
    // bits of each channel, so near shades count once: 0x20C82F and 0x20C020 both become 0x20C020.
    // Slight noise on a flat colour thus adds few entries.
    for (int y = 100; y < 400; y += 7)
        for (int x = 150; x < 650; x += 7)
            colours.insert(screenshot->getPixel32(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 20u);
}

// Two serving nodes and one render-only process have just the database and the blob store in
// common. The make goes in through the first node and is watched through the second, so it can
// only get there by way of those two.
TEST(RenderFarmTest, NodesSharingNoDiskRenderAMakeSavedOnOneAndPlayItFromTheStoreOnAnother)
{
    if (!support::PostgresServer::available())
        GTEST_SKIP() << "PostgreSQL's initdb and pg_ctl are not installed";
    if (const std::string why = support::SwiftServer::missing(); !why.empty()) GTEST_SKIP() << why;
    support::PostgresServer postgres;
    ASSERT_TRUE(postgres.start()) << postgres.failure();
    support::SwiftServer swift;
    ASSERT_TRUE(swift.start()) << swift.failure();
    const std::string database = postgres.createDatabase();
    const std::vector<std::string> shared { "--database", database, "--blobs", "s3://farm", "--blob-settings",
        swift.writeSettings() };
    support::ServiceProcess nodeA(shared);
    ASSERT_TRUE(nodeA.start()) << nodeA.failure();
    support::ServiceProcess nodeB(shared);
    // Must come before nodeB starts, so that both nodes run with the same secret from the outset.
    nodeB.useSecretOf(nodeA);
    ASSERT_TRUE(nodeB.start()) << nodeB.failure();
    auto renderOnly = shared;
    // This process serves no pages and is the only one given the installed assets. Its two-second
    // render keeps the test short and is the length the browser check at the end expects.
    renderOnly.insert(
        renderOnly.end(), { "--no-server", "--install", SNOWTROT_TEST_ASSET_DIR, "--render-seconds", "2" });
    support::ServiceProcess renderer(renderOnly);
    ASSERT_TRUE(renderer.start()) << renderer.failure();

    httplib::Client clientA("127.0.0.1", nodeA.port()), clientB("127.0.0.1", nodeB.port());
    // The default check counts rows in the service's SQLite, which these nodes do not use, so the
    // job is recognised by the first node's waiting page.
    const std::string key = saveAndRender(nodeA, [&](const std::string& saved) {
        auto page = clientA.Get(("/view/" + saved).c_str());
        return page && page->body.find("being-made") != std::string::npos;
    });
    ASSERT_FALSE(key.empty());
    const std::string view = "/view/" + key;
    std::string page;
    for (int second = 0; second < 120 && page.find("<video") == std::string::npos; ++second) {
        if (second) ::sleep(1);
        auto answer = clientB.Get(view.c_str());
        ASSERT_TRUE(answer);
        page = answer->body;
        ASSERT_EQ(page.find("could not be made"), std::string::npos) << renderer.log();
    }
    ASSERT_NE(page.find("<video"), std::string::npos) << "no video in time\n" << renderer.log();
    // The page points the browser at the store for the video, never at a node.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(page, found, std::regex("src=\"([^\"]+)\"")));
    // Searching backwards from position 0 can only match at position 0, so a result of 0 means
    // "starts with".
    EXPECT_EQ(found[1].str().rfind(swift.endpoint() + "/farm/video-", 0), 0u) << found[1];
    EXPECT_EQ(page.find(swift.secretKey()), std::string::npos);

    // A node's own file route sends the browser to the store too, with a fresh link.
    auto redirect = clientB.Get(("/videos/" + key + ".mp4").c_str());
    ASSERT_TRUE(redirect);
    // The client does not follow redirects unless told to, so the 302 and its Location header can
    // be checked here.
    EXPECT_EQ(redirect->status, 302);
    const std::string link = redirect->get_header_value("Location");
    ASSERT_EQ(link.rfind(swift.endpoint(), 0), 0u) << link;
    httplib::Client store(swift.endpoint());
    // Cutting the endpoint off leaves the path with its query, which is what the client wants, as
    // it already knows the host. Range 0-11 asks for twelve bytes.
    auto video = store.Get(link.substr(swift.endpoint().size()).c_str(), { { "Range", "bytes=0-11" } });
    ASSERT_TRUE(video);
    EXPECT_EQ(video->status, 206);
    EXPECT_EQ(video->get_header_value("Content-Type"), "video/mp4");
    // An MP4 file opens with a box whose first four bytes are its length and the next four its
    // type, so "ftyp" stands at offset 4.
    EXPECT_EQ(video->body.substr(4, 4), "ftyp");

    // Nothing of the make lies on the service nodes' disks, and the render left nothing behind.
    for (const auto* node : { &nodeA, &nodeB, &renderer }) {
        // With an error code passed in, exists reports trouble as false and does not throw.
        std::error_code ignored;
        EXPECT_FALSE(std::filesystem::exists(node->dataFolder(), ignored)) << node->dataFolder();
    }

    const std::string chromium = support::findChromium();
    if (chromium.empty()) {
        std::cout << "[  SKIPPED ] the share page in a browser: chromium is not installed\n";
        return;
    }
    support::TempDirectory scratch { "snowtrot-cluster" };
    std::string dom;
    double playedTo = 0;
    for (int load = 0; load < 3 && playedTo <= 0; ++load) {
        dom = support::runChromium(chromium, scratch.string() + "/profile-" + std::to_string(load),
            { "--virtual-time-budget=8000", "--dump-dom", nodeB.url(view) });
        if (std::regex_search(dom, found, std::regex("data-time=\"([0-9.]+)\"")))
            playedTo = std::stod(found[1]);
    }
    ASSERT_TRUE(std::regex_search(dom, found, std::regex("data-duration=\"([0-9.]+)\""))) << dom;
    // Two seconds is the render length given to the render-only process, not the length of the
    // full dance.
    EXPECT_NEAR(std::stod(found[1]), 2, 0.5);
    EXPECT_NE(dom.find("data-playing=\"true\""), std::string::npos) << dom;
    EXPECT_GT(playedTo, 0) << "the video never moved on";
}
