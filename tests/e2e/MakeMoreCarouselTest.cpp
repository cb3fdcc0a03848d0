#include "AppFixture.h"

#include <filesystem>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalMakeMoreCarousel.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/carousel/Carousel.h>

using namespace snowtrot;
using e2e::AppTest;

// The end card's request reaches the navigation controller, which opens the carousel modal over
// the screen; a screen switch closes it and the strip stops once it has slid away.
TEST_F(AppTest, TheCarouselEventOpensTheMakeMoreModalWithTheSavedHeads)
{
    launch({}, [] {
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage(
            MastersHandler::fileName(4), platform::Bitmap(400, 600, 0xFFCC3344)));
    });
    auto& modals = *root()->getModalManager();
    dispatchFromScreen(Root::EVENT_OPEN_MODAL_CAROUSEL);
    harness->advance(1);
    auto modal = std::dynamic_pointer_cast<ModalMakeMoreCarousel>(
        modals.modalFor(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    ASSERT_TRUE(modal);
    EXPECT_EQ(modals.currentModal, modal);
    EXPECT_TRUE(support::Harness::isShown(*modal));
    auto& carousel = modal->carousel();
    ASSERT_TRUE(carousel.started());
    // With one saved head, every box shows it.
    for (int i = 0; i < Carousel::NUM_BOXES; ++i)
        EXPECT_EQ(carousel.box(i).head().texture(), MastersHandler::getUserMasterTexture(4)) << i;

    const auto folder = std::filesystem::path(SNOWTROT_TEST_ASSET_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(harness->saveScreenshot((folder / "app-make-more-carousel.png").string()));

    dispatchFromScreen(Root::EVENT_OPEN_HOME_SCREEN);
    harness->advance(1);
    EXPECT_EQ(modal->parent(), nullptr);
    EXPECT_FALSE(carousel.started());
    EXPECT_EQ(carousel.box(0).head().texture(), CommonObjects::getEmptyTexture());
}
