/*
 * Loads pictures from memory and over HTTP, and checks what the caller's handlers hear: a picture,
 * an error, or nothing after a cancel. An Outcome supplies the handlers and records the result,
 * the number of notices and the thread they ran on. runFrames then plays the frame loop, pumping
 * the HTTP client and draining the UI queue, because results arrive there and not inside the load
 * call. HTTP cases use a server started on the loopback address by the test itself.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <platform/Codecs.h>
#include <platform/UiQueue.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/DesktopImageLoader.h>
#include <support/Crc32.h>
#include <support/LoopbackServer.h>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The handlers capture this object's address, so it must not be moved, and it must stay alive for
// as long as a load may still report to it.
struct Outcome {
    std::optional<Bitmap> image;
    std::string error;
    // Counts pictures and errors together, so a value of 1 also rules out a load that reports
    // both.
    int notices = 0;
    std::thread::id thread;

    ImageLoadHandlers handlers()
    {
        return {
            [this](Bitmap picture) {
                image = std::move(picture);
                ++notices;
                thread = std::this_thread::get_id();
            },
            [this](const std::string& reason) {
                error = reason;
                ++notices;
                thread = std::this_thread::get_id();
            },
        };
    }
};

// The frame loop's two calls, until every outcome arrived or the bound passed. Decoding runs on a
// real worker thread, so this waits in short naps.
bool runFrames(CurlHttpClient& http, std::initializer_list<const Outcome*> outcomes,
    std::chrono::milliseconds bound = 5s)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto done = [&] {
        // Either kind of notice counts as an arrival, so a failed load ends the wait at once
        // instead of using up the bound.
        for (const Outcome* outcome : outcomes)
            if (outcome->notices == 0) return false;
        return true;
    };
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        http.pump();
        drainUiQueue();
        std::this_thread::sleep_for(1ms);
    }
    // Asked again after the loop, so a notice delivered in the very last turn still counts even
    // though the deadline has passed.
    return done();
}

Bitmap checkerboard()
{
    Bitmap picture(6, 4);
    // Pixel (0, 0) gets 0x800000FF and (1, 0) gets 0xFFFF0000. The colours differ in the top byte
    // as well, so a decoder that loses that byte fails the pixel comparison.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixel32(x, y, (x + y) % 2 ? 0xFFFF0000 : 0x800000FF);
    return picture;
}

std::vector<uint8_t> pngOf(const Bitmap& picture)
{
    auto png = encodePng(picture);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(png) << png.error();
    return png ? png.value() : std::vector<uint8_t> {};
}

// A well-formed PNG header that claims 10000 x 6000 pixels, over the decoding limit.
std::vector<uint8_t> oversizedPng()
{
    auto bytes = pngOf(checkerboard());
    // PNG stores integers with the high byte first: 10000 is 0x2710 and is written as 00 00 27 10.
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    // The 8-byte signature, the 4-byte chunk length and the 4-byte type come first, so the width
    // sits at 16 and the height at 20.
    put(16, 10000);
    put(20, 6000);
    // Has to follow both writes, since the checksum covers them: 4 type bytes plus 13 data bytes
    // make 17. With a stale checksum the file could be refused as corrupt before its size matters.
    put(29, support::crc32(bytes.data() + 12, 17)); // the IHDR chunk's type and data
    return bytes;
}

TEST(DesktopImageLoaderTest, DecodesBytesOffTheUiThreadAndDeliversOnIt)
{
    CurlHttpClient http;
    DesktopImageLoader loader(http);
    Bitmap picture = checkerboard();
    Outcome outcome;
    loader.loadBytes(pngOf(picture), outcome.handlers());
    EXPECT_EQ(outcome.notices, 0) << "nothing is delivered inside the call";

    ASSERT_TRUE(runFrames(http, { &outcome }));
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    // Must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(outcome.image) << outcome.error;
    EXPECT_EQ(outcome.image->pixels(), picture.pixels());
}

TEST(DesktopImageLoaderTest, BadBytesEndInTheErrorNotice)
{
    auto truncated = pngOf(checkerboard());
    // Half the file still holds the PNG signature, so the bytes look like a picture at first and
    // then run out.
    truncated.resize(truncated.size() / 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    Case cases[] = {
        { "garbage", { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' } },
        { "empty", {} },
        { "truncated PNG", truncated },
        { "picture over the pixel limit", oversizedPng() },
    };
    CurlHttpClient http;
    DesktopImageLoader loader(http);
    // One loader serves all the cases, so this also shows that a failed load does not spoil the
    // next.
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        Outcome outcome;
        loader.loadBytes(test.bytes, outcome.handlers());
        ASSERT_TRUE(runFrames(http, { &outcome }));
        EXPECT_FALSE(outcome.image);
        EXPECT_FALSE(outcome.error.empty());
        EXPECT_EQ(outcome.notices, 1);
        EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    }
}

TEST(DesktopImageLoaderTest, DownloadsOverHttpAndTreatsErrorStatusesAsFailures)
{
    Bitmap picture = checkerboard();
    std::string png;
    for (uint8_t byte : pngOf(picture))
        png.push_back(char(byte));
    support::LoopbackServer server;
    // The handlers hold png by reference. It is declared before the server and so is destroyed
    // after it.
    server.http().Get("/photo.png", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(png, "image/png");
    });
    server.http().Get("/missing.png", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content(png, "image/png"); // a picture with an error status is still a failure
    });
    ASSERT_TRUE(server.start());
    support::ClosedLoopbackPort closed;

    CurlHttpClient http;
    DesktopImageLoader loader(http);
    Outcome found, missing, unreachable, notHttp;
    loader.loadUrl(server.url("/photo.png"), found.handlers());
    loader.loadUrl(server.url("/missing.png"), missing.handlers());
    loader.loadUrl("http://127.0.0.1:" + std::to_string(closed.port()) + "/x.png", unreachable.handlers());
    // libcurl can be built to read file URLs, so this case pins down that a local path ends as an
    // error and not as a read.
    loader.loadUrl("file:///etc/hostname", notHttp.handlers());
    ASSERT_TRUE(runFrames(http, { &found, &missing, &unreachable, &notHttp }));

    ASSERT_TRUE(found.image) << found.error;
    EXPECT_EQ(found.image->pixels(), picture.pixels());
    for (const Outcome* failure : { &missing, &unreachable, &notHttp }) {
        EXPECT_FALSE(failure->image);
        EXPECT_FALSE(failure->error.empty());
    }
}

TEST(DesktopImageLoaderTest, CancelledLoadsAndLoadsOutlivingTheLoaderAreNeverHeard)
{
    CurlHttpClient http;
    Outcome cancelled, kept, orphan;
    {
        // The inner scope destroys the loader while the orphan load may still be decoding; the
        // client and the outcomes live on.
        DesktopImageLoader loader(http);
        ImageLoadId id = loader.loadBytes(pngOf(checkerboard()), cancelled.handlers());
        loader.loadBytes(pngOf(checkerboard()), kept.handlers());
        // Nothing has been drained yet, so the cancel must hold even if the worker has already
        // finished decoding.
        loader.cancel(id);
        ASSERT_TRUE(runFrames(http, { &kept }));

        loader.loadBytes(pngOf(checkerboard()), orphan.handlers());
    }
    // Silence cannot be waited for with a condition, so a late result simply gets twenty turns of
    // at least 1 ms to show up.
    for (int i = 0; i < 20; ++i) {
        drainUiQueue();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(cancelled.notices, 0);
    EXPECT_EQ(orphan.notices, 0);
    EXPECT_TRUE(kept.image);
}

}

TEST(DesktopImageLoaderTest, ALargeJpegForACallerThatLimitsPhotosComesBackReducedByTheDecoder)
{
    auto jpeg = encodeJpeg(Bitmap(4000, 3000, 0xFF204060), 80);
    ASSERT_TRUE(jpeg);
    std::string body(jpeg->begin(), jpeg->end());
    support::LoopbackServer server;
    server.http().Get("/photo.jpg", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "image/jpeg");
    });
    ASSERT_TRUE(server.start());

    CurlHttpClient http;
    DesktopImageLoader loader(http);
    Outcome limited, downloaded, full;
    // Halving 4000 x 3000 gives 2000 x 1500, which fits within 2048. A resize to the exact limit
    // would give 2048 x 1536, so the expected size shows that the picture was reduced by a whole
    // step.
    loader.loadBytes(*jpeg, limited.handlers(), 2048);
    loader.loadUrl(server.url("/photo.jpg"), downloaded.handlers(), 2048);
    // Without the third argument the picture keeps its full size; its 12 million pixels pass where
    // the 60 million of the oversized PNG are refused.
    loader.loadBytes(*jpeg, full.handlers());
    ASSERT_TRUE(runFrames(http, { &limited, &downloaded, &full }));
    for (const auto* outcome : { &limited, &downloaded }) {
        ASSERT_TRUE(outcome->image) << outcome->error;
        EXPECT_EQ(outcome->image->width(), 2000); // 1/2: within 2048
        EXPECT_EQ(outcome->image->height(), 1500);
    }
    ASSERT_TRUE(full.image) << full.error;
    EXPECT_EQ(full.image->width(), 4000);
}
