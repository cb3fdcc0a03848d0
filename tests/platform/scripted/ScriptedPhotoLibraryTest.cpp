/*
 * Checks the scripted photo library along its whole path: a test queues outcomes, browse takes the
 * next one, and a drain of the UI queue delivers it through the selected, cancelled or failed
 * signal. A selection hands over a promise, whose open call gives a byte source or an error.
 * Asynchronous sources then need a further drain before they report anything. ScriptedPicker
 * listens to the three signals and keeps both their order and the last promise.
 */
#include <gtest/gtest.h>
#include <platform/UiQueue.h>
#include <platform/scripted/ScriptedPhotoLibrary.h>

using namespace platform;

namespace {

// The connected lambdas capture this, so a picker must not be copied or moved while the library
// can still emit. Each test declares it right after its library.
struct ScriptedPicker {
    explicit ScriptedPicker(PhotoLibrary& library)
    {
        library.selected.connect([this](std::shared_ptr<MediaPromise> chosen) {
            notices.push_back("selected");
            promise = std::move(chosen);
        });
        library.cancelled.connect([this] { notices.push_back("cancelled"); });
        library.failed.connect([this](const std::string& reason) { notices.push_back("failed " + reason); });
    }
    std::vector<std::string> notices;
    std::shared_ptr<MediaPromise> promise;
};

// Two outcomes are queued ahead and used in the order they were queued; the third browse finds
// none and stays open until a selection is queued, which then arrives on the following drain.
TEST(ScriptedPhotoLibraryTest, EachBrowseTakesTheNextQueuedOutcomeOnTheNextDrain)
{
    ScriptedPhotoLibrary library;
    ScriptedPicker picker(library);
    library.queueCancel();
    library.queueError("denied");
    library.browse();
    EXPECT_TRUE(picker.notices.empty());
    EXPECT_TRUE(library.isBrowsing());
    drainUiQueue();
    EXPECT_FALSE(library.isBrowsing());
    library.browse();
    drainUiQueue();
    EXPECT_EQ(picker.notices, (std::vector<std::string> { "cancelled", "failed denied" }));

    // Nothing queued: the browse waits until the test queues something.
    library.browse();
    drainUiQueue();
    EXPECT_EQ(picker.notices.size(), 2u);
    library.queueSelection({ 1, 2, 3 });
    drainUiQueue();
    EXPECT_EQ(picker.notices.back(), "selected");
    // The browse that had to wait counts once, so queueing its outcome later did not start
    // another.
    EXPECT_EQ(library.browseCount(), 3);
}

// One table row per promise kind. Each row gets its own library and picker, so open counts and
// notices start from zero.
TEST(ScriptedPhotoLibraryTest, PromisesBehaveAsTheirKindSays)
{
    using Kind = ScriptedPhotoLibrary::PromiseKind;
    std::vector<uint8_t> bytes { 0xFF, 0xD8, 0xFF, 0xE0 };
    struct Case {
        const char* name;
        Kind kind;
        bool async;
        bool reportsCompletion;
        bool bytesAtOnce;
        const char* afterDrain; // what the source says on the next drain
    };
    Case cases[] = {
        { "synchronous", Kind::Synchronous, false, true, true, "" },
        { "asynchronous", Kind::Asynchronous, true, true, false, "complete" },
        { "silent", Kind::SilentAsync, true, false, false, "" },
        { "failing", Kind::FailingAsync, true, true, false, "failed" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedPhotoLibrary library;
        ScriptedPicker picker(library);
        library.queueSelection(bytes, test.kind, "roll.jpg");
        library.browse();
        drainUiQueue();
        ASSERT_TRUE(picker.promise);
        EXPECT_EQ(picker.promise->isAsync(), test.async);
        EXPECT_EQ(picker.promise->fileName(), "roll.jpg");
        auto source = picker.promise->open();
        ASSERT_TRUE(source);
        EXPECT_EQ(source.value()->reportsCompletion(), test.reportsCompletion);
        // A synchronous source has its bytes as soon as it is opened; the other three kinds must
        // read as empty at this point, before the drain.
        EXPECT_EQ(source.value()->readAll().empty(), !test.bytesAtOnce);
        std::string heard;
        // Both signals are connected before the drain, since a notice sent during it would
        // otherwise be missed.
        source.value()->complete.connect([&] { heard = "complete"; });
        source.value()->failed.connect([&](const std::string&) { heard = "failed"; });
        drainUiQueue();
        EXPECT_EQ(heard, test.afterDrain);
        // Only the asynchronous kind gets here. The silent kind reports nothing, so its reader
        // cannot rely on a notice.
        if (heard == "complete") {
            EXPECT_EQ(source.value()->readAll(), bytes);
        }
        EXPECT_EQ(library.openCount(), 1);
    }
}

TEST(ScriptedPhotoLibraryTest, OpenFailuresAndUnsupportedBrowsing)
{
    ScriptedPhotoLibrary library;
    ScriptedPicker picker(library);
    // Browsing itself succeeds here and yields a promise; the error appears only when that promise
    // is opened.
    library.queueOpenFailure("gone");
    library.browse();
    drainUiQueue();
    ASSERT_TRUE(picker.promise);
    auto source = picker.promise->open();
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "gone");

    library.setBrowseSupported(false);
    EXPECT_FALSE(library.isBrowseSupported());
    library.browse();
    drainUiQueue();
    // rfind with position 0 tests for a prefix, so the wording of the reason after "failed" is
    // left free.
    EXPECT_EQ(picker.notices.back().rfind("failed", 0), 0u);
}

}
