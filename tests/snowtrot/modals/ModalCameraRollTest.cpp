/*
 * Plays a photo's way from the device's picker to the positioning screen, with a scripted photo
 * library in place of the real one. A test queues the picker's answer first, because the modal
 * starts browsing as soon as it animates in, then opens the modal and lets the virtual clock run.
 * A good photo leaves as the data of an "eventOpenTouchBoard" event, with its rotation in the
 * shared ImageOrientation::latestLoaded; a cancel leads home, and a failure shows an error box
 * that leads home when touched. Size limit and orientation mapping are also checked directly
 * through the modal's static functions.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/scripted/ScriptedPhotoLibrary.h>
#include <snowtrot/modals/ModalCameraRoll.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <support/ViewFixture.h>

using namespace snowtrot;
using Kind = platform::ScriptedPhotoLibrary::PromiseKind;

namespace {

// A plain struct and not a test class, so that a loop can build a fresh one for each case, with
// empty event and sound lists and a modal that was never opened.
struct CameraRoll : testing_views::ViewFixture {
    using ViewFixture::ViewFixture;
    // The base is constructed before this member, so the harness is already up when the modal is
    // built.
    std::shared_ptr<ModalCameraRoll> modal = std::make_shared<ModalCameraRoll>();

    platform::ScriptedPhotoLibrary& photos() { return harness.scripted().photoLibrary; }

    std::vector<uint8_t> sample(const std::string& name) const
    {
        // A sample that cannot be opened gives an empty vector and no error, so a test for which
        // that would matter checks the size itself.
        std::ifstream in(harness.installDirectory() + "/samples/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    // Queue the picker's answer before this call. Half a second of virtual time lets the entrance,
    // the loading and the decoding finish.
    void open()
    {
        root->addChild(modal);
        modal->animateIn();
        harness.advance(0.5);
    }

    /// The photo handed to the positioning screen, or none.
    std::shared_ptr<platform::Bitmap> handedOn() const
    {
        // Names and data are parallel lists, so the index of the name finds its payload. The first
        // match wins, and the cast throws if the event carries data of another type.
        for (size_t i = 0; i < appEvents.size(); ++i) {
            if (appEvents[i] == "eventOpenTouchBoard")
                return std::any_cast<std::shared_ptr<platform::Bitmap>>(appEventData[i]);
        }
        return nullptr;
    }
};

// Expects a fixture that has just failed, with no events and no sounds so far, because the lists
// are compared whole after the touch. The box must wait: going home before the touch would already
// break the empty event check.
void expectErrorBoxLeadsHome(CameraRoll& fixture)
{
    EXPECT_TRUE(fixture.modal->isErrorShown());
    EXPECT_TRUE(fixture.appEvents.empty());
    EXPECT_TRUE(fixture.harness.soundsPlayed().empty());

    fixture.harness.tap(240.0, 160.0);
    EXPECT_FALSE(fixture.modal->isErrorShown());
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenHomeScreen" });
    EXPECT_EQ(fixture.harness.soundsPlayed(), std::vector<std::string> { "Back_Arrow" });
}

}

TEST(ModalCameraRoll, OrientationOfTheChosenPhoto)
{
    struct Case {
        const char* sample;
        int rotation;
    };
    const Case cases[] = {
        { "face-orientation-6-mm.jpg", 90 },
        { "face-orientation-8-ii.jpg", -90 },
        { "face.png", 0 },
        { "face-upright.jpg", 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.sample);
        CameraRoll fixture;
        auto bytes = fixture.sample(c.sample);
        ASSERT_FALSE(bytes.empty());
        // A value that no orientation maps to. If the modal left the field alone, the two cases
        // that expect 0 would still find 45 and fail.
        ImageOrientation::latestLoaded = 45;
        fixture.photos().queueSelection(bytes);
        fixture.open();
        ASSERT_TRUE(fixture.handedOn());
        EXPECT_EQ(ImageOrientation::latestLoaded, c.rotation);
        EXPECT_FALSE(fixture.modal->isErrorShown());
    }
}

TEST(ModalCameraRoll, OrientationValuesInBothByteOrders)
{
    struct Case {
        uint32_t raw;
        int rotation;
    };
    // The value may arrive in the low or in the high half of the 32 bits, depending on the byte
    // order it was read in: 6 and 0x60000 both mean 90 degrees. Values without a plain rotation,
    // such as 2 and 5, and values out of range, such as 9, give 0.
    const Case cases[] = { { 1, 0 }, { 0x10000, 0 }, { 3, 180 }, { 0x30000, 180 }, { 6, 90 }, { 0x60000, 90 },
        { 8, -90 }, { 0x80000, -90 }, { 2, 0 }, { 0x50000, 0 }, { 9, 0 }, { 0x90000, 0 } };
    for (auto& c : cases)
        EXPECT_EQ(ModalCameraRoll::rotationForOrientation(c.raw), c.rotation) << std::hex << c.raw;
}

TEST(ModalCameraRoll, LargePhotosAreReducedToTwoThousandPixelsASide)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The longer side is brought down to 2048 and the other follows in proportion: 4000 x 3000 is
    // scaled by 0.512 to 2048 x 1536. A side of exactly 2048 is within the limit and stays as it
    // is.
    const Case cases[]
        = { { 4000, 3000, 2048, 1536 }, { 3000, 4000, 1536, 2048 }, { 2048, 1000, 2048, 1000 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto reduced = ModalCameraRoll::limitSize(platform::Bitmap(c.width, c.height, 0xFF336699));
        EXPECT_EQ(reduced.width(), c.expectedWidth);
        EXPECT_EQ(reduced.height(), c.expectedHeight);
        // The last pixel has the full colour, so scaling leaves no transparent or blended edge.
        EXPECT_EQ(reduced.getPixel32(reduced.width() - 1, reduced.height() - 1), 0xFF336699u);
    }

    CameraRoll fixture(1136, 640);
    // Taken through the whole modal, the result tells which step did the work: reducing from full
    // size would give 2048 x 1536, not the size expected below.
    fixture.photos().queueSelection(fixture.sample("face-4000x3000.jpg"), Kind::Asynchronous);
    fixture.open();
    auto photo = fixture.handedOn();
    ASSERT_TRUE(photo);
    // The decoder's half-scale step already brings the sample within the limit.
    EXPECT_EQ(photo->width(), 2000);
    EXPECT_EQ(photo->height(), 1500);
}

TEST(ModalCameraRoll, CancelGoesHomeWithTheBackSound)
{
    CameraRoll fixture;
    // Left over from an earlier photo, as it were; the cancel has to set it back to 0.
    ImageOrientation::latestLoaded = 90;
    fixture.photos().queueCancel();
    fixture.open();
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenHomeScreen" });
    EXPECT_EQ(fixture.harness.soundsPlayed(), std::vector<std::string> { "Back_Arrow" });
    EXPECT_EQ(ImageOrientation::latestLoaded, 0);
}

TEST(ModalCameraRoll, FailuresShowTheErrorBoxAndATouchOnItGoesHome)
{
    struct Case {
        const char* name;
        std::function<void(platform::ScriptedPhotoLibrary&)> queue;
    };
    const std::vector<uint8_t> garbage { 0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5 };
    // The failures strike at different points: in the picker, on opening the promise, while the
    // bytes are loaded, and in the decoder. They must all end in the same box, including the
    // source that never tells when it is done, where waiting would leave the modal hanging.
    const Case cases[] = {
        { "not an image", [&](auto& photos) { photos.queueSelection(garbage); } },
        { "empty", [&](auto& photos) { photos.queueSelection({}); } },
        { "picker error", [](auto& photos) { photos.queueError(); } },
        { "promise cannot be opened", [](auto& photos) { photos.queueOpenFailure(); } },
        { "source cannot report completion",
            [&](auto& photos) { photos.queueSelection(garbage, Kind::SilentAsync); } },
        { "source fails", [&](auto& photos) { photos.queueSelection(garbage, Kind::FailingAsync); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRoll fixture;
        c.queue(fixture.photos());
        fixture.open();
        expectErrorBoxLeadsHome(fixture);
    }
}

TEST(ModalCameraRoll, TruncatedAndEnormousPhotosShowTheErrorBox)
{
    for (const char* name : { "truncated", "enormous" }) {
        SCOPED_TRACE(name);
        CameraRoll fixture;
        auto bytes = fixture.sample("face-upright.jpg");
        // A missing sample would read as empty and also bring up the box, so the test would pass
        // without trying what it is about.
        ASSERT_GT(bytes.size(), 1000u);
        if (std::string(name) == "truncated") {
            bytes.resize(bytes.size() / 2);
        } else {
            // Claim 60000 x 60000 in the frame header: far past the decoder's pixel limit.
            for (size_t i = 2; i + 9 < bytes.size(); ++i) {
                if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
                    // The search starts behind the two bytes that open the file and stops at the
                    // first frame marker. After the marker come two bytes of length and one of
                    // precision, so height starts at offset 5 and width at offset 7, high byte
                    // first: 0xEA60 is 60000. The loop's bound keeps offset 8 inside the data.
                    bytes[i + 5] = 0xEA, bytes[i + 6] = 0x60, bytes[i + 7] = 0xEA, bytes[i + 8] = 0x60;
                    break;
                }
            }
        }
        fixture.photos().queueSelection(bytes);
        fixture.open();
        expectErrorBoxLeadsHome(fixture);
    }
}

TEST(ModalCameraRoll, WithoutBrowsingItGoesHomeAtOnce)
{
    CameraRoll fixture;
    fixture.photos().setBrowseSupported(false);
    fixture.open();
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "eventOpenHomeScreen" });
    // The picker is never asked, so the modal has to find out that browsing is unsupported before
    // it tries.
    EXPECT_EQ(fixture.photos().browseCount(), 0);
}

TEST(ModalCameraRoll, OpeningMakesNoSoundBeforeThePicker)
{
    CameraRoll fixture;
    fixture.root->addChild(fixture.modal);
    // The clock is not advanced, so the picker must open within this very call and not after the
    // entrance.
    fixture.modal->animateIn();
    EXPECT_TRUE(fixture.photos().isBrowsing());
    EXPECT_TRUE(fixture.harness.soundsPlayed().empty());
}

TEST(ModalCameraRoll, APhotoStillOnItsWayWhenTheModalLeavesIsDropped)
{
    for (auto kind : { Kind::Asynchronous, Kind::Synchronous }) {
        SCOPED_TRACE(int(kind));
        CameraRoll fixture;
        // No time passes between the entrance and the exit below, so even a synchronous source is
        // caught with its photo undelivered. A late photo may then cause neither an event nor an
        // error box.
        fixture.photos().queueSelection(fixture.sample("face-upright.jpg"), kind);
        fixture.root->addChild(fixture.modal);
        fixture.modal->animateIn();
        fixture.modal->animateOut(); // the back key or a screen switch, before the photo arrives
        fixture.harness.advance(1.0);
        EXPECT_TRUE(fixture.appEvents.empty());
        EXPECT_FALSE(fixture.modal->isErrorShown());
    }
}

TEST(ModalCameraRoll, LeavingMidDecodeForgetsTheDroppedPhotosOrientation)
{
    for (auto kind : { Kind::Asynchronous, Kind::Synchronous }) {
        SCOPED_TRACE(int(kind));
        CameraRoll fixture;
        // Leaves the decode pending, which gives the test a moment between the reading of the
        // orientation and the arrival of the bitmap.
        fixture.harness.scripted().imageLoader.setDecodeBytes(false); // the decode takes its time
        fixture.photos().queueSelection(fixture.sample("face-orientation-6-mm.jpg"), kind);
        fixture.root->addChild(fixture.modal);
        fixture.modal->animateIn();
        fixture.harness.advance(0.2);
        ASSERT_EQ(fixture.harness.scripted().imageLoader.pending().size(), 1u);
        ASSERT_EQ(ImageOrientation::latestLoaded, 90); // read before the decode started

        fixture.modal->animateOut();
        // Checked before the clock moves again: the reset belongs to leaving, not to the end of
        // the decode. Otherwise the next user of the shared field could meet the rotation of a
        // photo that was dropped.
        EXPECT_EQ(ImageOrientation::latestLoaded, 0);
        fixture.harness.advance(1.0);
        EXPECT_TRUE(fixture.appEvents.empty());
    }
}

TEST(ModalCameraRoll, PhotosFarWiderOrTallerThanTheLimitKeepEverySideAndRoundToNearest)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The shorter side is rounded to the nearest pixel but never below one. For 100000 x 1 it
    // would be 0.02 of a pixel, and a bitmap with a side of zero holds no picture.
    const Case cases[] = {
        { 100000, 1, 2048, 1 }, { 1, 100000, 1, 2048 },
        { 30000, 7, 2048, 1 }, // 0.48 of a pixel high, kept as one
        { 7071, 7071, 2048, 2048 }, { 4095, 2047, 2048, 1024 }, // 1023.75 rounds up
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto reduced = ModalCameraRoll::limitSize(platform::Bitmap(c.width, c.height, 0xFF336699));
        EXPECT_EQ(reduced.width(), c.expectedWidth);
        EXPECT_EQ(reduced.height(), c.expectedHeight);
        // Filled to the last pixel: no blank photo reaches the positioning screen.
        EXPECT_EQ(reduced.getPixel32(0, 0), 0xFF336699u);
        EXPECT_EQ(reduced.getPixel32(reduced.width() - 1, reduced.height() - 1), 0xFF336699u);
    }

    // The whole way in: a valid 100000 x 1 PNG is handed on as a photo with pixels.
    CameraRoll fixture;
    std::vector<uint32_t> row(100000, 0xFF00AA00);
    auto png = platform::encodePng(platform::Bitmap::fromPixels(100000, 1, std::move(row)));
    ASSERT_TRUE(png);
    fixture.photos().queueSelection(*png);
    fixture.open();
    auto photo = fixture.handedOn();
    ASSERT_TRUE(photo);
    // Reduced as it decodes, by the whole factor 49 that brings it within the limit.
    EXPECT_EQ(photo->width(), 2041);
    // The width follows from the whole factor: 100000 / 48 is about 2083 and still too wide,
    // 100000 / 49 is about 2040.8 and comes out as 2041. The height cannot shrink below its single
    // pixel.
    EXPECT_EQ(photo->height(), 1);
    // A pixel near the middle must keep the row's colour, so the reduced photo is not blank.
    EXPECT_EQ(photo->getPixel32(1024, 0), 0xFF00AA00u);
}
