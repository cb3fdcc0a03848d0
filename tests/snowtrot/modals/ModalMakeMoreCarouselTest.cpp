/*
 * Checks the make-more carousel modal through a real modal layer: its construction on first
 * opening, its layout, its two buttons, and the moving strip of heads that must run while the
 * modal is up and stop after it leaves. The fixture first writes a settings file and stores three
 * user heads, then adds the layer, and each test opens the modal through it. Time moves on the
 * harness's virtual clock, so the amounts advanced decide whether an exit or entrance is still
 * running when a value is read.
 */
#include "ModalTestBed.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalMakeMoreCarousel.h>
#include <snowtrot/utils/carousel/Carousel.h>
#include <support/PixelProbe.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using testing_modals::SeenEvent;

namespace {

class ModalMakeMoreCarouselTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the settings are loaded. The host written here reappears in the address
        // the see-all test expects.
        std::ofstream(settingsFolder.file(AppSettings::FILE_NAME))
            << R"({"webSiteHost": "holidays.example.test"})";
        AppSettings::load(settingsFolder.string());
        const uint32_t colours[] = { 0xFFE03030, 0xFF30A040, 0xFF3050E0 };
        for (int slot = 0; slot < 3; ++slot) {
            // A head-like picture: an opaque oval on transparency.
            platform::Bitmap head(400, 600, 0x00000000);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 400; ++x) {
                    // Half-axes of 190 and 290 leave a 10-pixel clear border: (10, 300) gives dx =
                    // -1 and is still painted, while (0, 0) gives about 1.11 + 1.07 and stays
                    // transparent.
                    const double dx = (x - 200) / 190.0, dy = (y - 300) / 290.0;
                    if (dx * dx + dy * dy <= 1) head.setPixel32(x, y, colours[slot]);
                }
            ASSERT_TRUE(MastersHandler::setUserMaster(slot, std::move(head), true).ok());
        }
        manager = bed.addModalLayer();
    }
    std::shared_ptr<ModalMakeMoreCarousel> open()
    {
        manager->openModal(ModalManager::MODAL_MAKE_MORE_CAROUSEL);
        // Longer than the half-second entrance, so callers get a settled modal. The cast below
        // gives null when the layer holds no such modal, which is why callers can assert on the
        // result.
        bed.harness.advance(0.6);
        return std::dynamic_pointer_cast<ModalMakeMoreCarousel>(
            manager->modalFor(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    }
    bool headsBlank(Carousel& carousel)
    {
        // One head showing a real picture is enough to answer false, so EXPECT_FALSE on this
        // proves at least one loaded head, not a full strip.
        for (int i = 0; i < Carousel::NUM_BOXES; ++i)
            if (carousel.box(i).head().texture() != CommonObjects::getEmptyTexture()) return false;
        return true;
    }

    testing_modals::ModalTestBed bed;
    support::TempDirectory settingsFolder { "snowtrot-settings" };
    std::shared_ptr<ModalManager> manager;
};

}

TEST_F(ModalMakeMoreCarouselTest, BuiltOnFirstOpeningWithItsLayout)
{
    EXPECT_FALSE(manager->modalFor(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    auto modal = open();
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->parent(), manager.get());
    EXPECT_DOUBLE_EQ(modal->alpha(), 1);

    // 568 x 320 design units: the box centred 2 units right of the middle.
    const double bx = 286, by = 160;
    auto box = bed.harness.designBounds(modal->box());
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, bx);
    EXPECT_DOUBLE_EQ(box.y + box.height / 2, by);
    EXPECT_DOUBLE_EQ(modal->title().x(), bx);
    EXPECT_DOUBLE_EQ(modal->title().y(), by - 94);
    EXPECT_DOUBLE_EQ(modal->closeButton().x(), box.x + box.width - 22);
    EXPECT_DOUBLE_EQ(modal->closeButton().y(), box.y + 30);
    EXPECT_DOUBLE_EQ(modal->seeAllButton().x(), bx);
    EXPECT_DOUBLE_EQ(modal->seeAllButton().y(), by + 110);
    EXPECT_DOUBLE_EQ(modal->carousel().x(), bx);
    EXPECT_DOUBLE_EQ(modal->carousel().y(), by - 12);

    EXPECT_TRUE(modal->carousel().started());
    EXPECT_FALSE(headsBlank(modal->carousel()));

    // Kept: the next opening is the same modal.
    manager->closeModal();
    bed.harness.advance(1);
    EXPECT_EQ(open(), modal);
}

TEST_F(ModalMakeMoreCarouselTest, ButtonsCloseAndOpenTheSeeAllPage)
{
    auto modal = open();
    ASSERT_TRUE(bed.harness.tap(modal->seeAllButton()));
    ASSERT_EQ(bed.harness.urlsOpened().size(), 1u);
    EXPECT_EQ(bed.harness.urlsOpened().back(),
        "http://holidays.example.test/holidays?utm_medium=App&utm_campaign=EndScreenBtn&utm_source=Snowtrot");
    const auto& hit = bed.harness.analyticsHits().back();
    EXPECT_EQ(hit.category, "EndScreen");
    EXPECT_EQ(hit.action, "ContinueToQuibbo");
    EXPECT_EQ(hit.label, "see-all");
    EXPECT_TRUE(bed.events.empty()); // the modal stays open

    ASSERT_TRUE(bed.harness.tap(modal->closeButton()));
    // Opening went straight to the layer without an event, so the close request is the sole
    // record; -1 stands for no payload.
    EXPECT_EQ(bed.events, (std::vector<SeenEvent> { { "closeModal", -1, "Back_Arrow" } }));
}

TEST_F(ModalMakeMoreCarouselTest, TheStripStopsOnceTheExitHasPlayedAndRestartsOnTheNextOpening)
{
    auto modal = open();
    auto& carousel = modal->carousel();
    bed.harness.advance(2);
    const double rested = carousel.box(2).x();

    manager->closeModal();
    // The exit takes half a second: 0.3 s in, the strip must still run with its heads, and by 0.6
    // s it must have stopped and let them go.
    bed.harness.advance(0.3);
    EXPECT_TRUE(carousel.started());
    EXPECT_FALSE(headsBlank(carousel));
    // Deaf at once: a tap on the leaving modal's see-all button opens nothing.
    bed.harness.tap(modal->seeAllButton());
    bed.harness.advance(0.3);
    EXPECT_FALSE(carousel.started());
    EXPECT_TRUE(headsBlank(carousel));
    EXPECT_EQ(modal->parent(), nullptr);
    EXPECT_TRUE(bed.harness.urlsOpened().empty());

    // Reopened before a stop could run: the stop is cancelled. Reopened later: new heads, the glide.
    open();
    EXPECT_TRUE(carousel.started());
    EXPECT_FALSE(headsBlank(carousel));
    EXPECT_LT(carousel.velocity, 0);
    EXPECT_LT(carousel.box(2).x(), rested); // kept its place and glides on from there
    EXPECT_GT(carousel.box(2).x(), rested - 245);
    manager->closeModal();
    // 0.2 s falls inside the exit, so this opening has to wait for the modal to leave; the 1.2 s
    // that follow (0.6 of them inside open) cover the remaining 0.3 s and the new entrance.
    bed.harness.advance(0.2);
    open();
    bed.harness.advance(0.6);
    EXPECT_TRUE(carousel.started());
    EXPECT_FALSE(headsBlank(carousel));
}

TEST_F(ModalMakeMoreCarouselTest, Screenshot)
{
    auto modal = open();
    bed.harness.advance(2);
    const auto folder = std::filesystem::path(SNOWTROT_TEST_ASSET_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(bed.harness.saveScreenshot((folder / "make-more-carousel.png").string()));
    // The box's grey shows beside the head; the head shows its colour in box 2's face hole.
    auto& box = modal->carousel().box(2);
    auto head = bed.harness.designBounds(box.head());
    const uint32_t pixel = bed.harness.pixelAt({ head.x + head.width / 2, head.y + head.height / 2 });
    const uint32_t colours[] = { 0xFFE03030, 0xFF30A040, 0xFF3050E0 };
    bool found = false;
    // Which slot's head box 2 gets is left open, so a match with one of the three colours, within
    // a tolerance of 8, is enough.
    for (uint32_t colour : colours)
        found = found || support::colorNear(pixel, colour, 8);
    EXPECT_TRUE(found) << std::hex << pixel;
}
