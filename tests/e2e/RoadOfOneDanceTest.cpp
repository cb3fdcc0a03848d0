// The whole journey of one dance against the reference web service on loopback, then the app
// started again on the same storage.

#include "AppFixture.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/CurlHttpClient.h>
#include <scene/Button.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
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
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/ThumbnailGenerator.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/elfCastables/ElfCastable.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <snowtrot/vo/VOHelper.h>
#include <snowtrot/vo/VOMake.h>
#include <support/PixelProbe.h>
#include <support/ServiceProcess.h>
#include <support/TempDirectory.h>

#ifndef SNOWTROT_TEST_ASSET_DIR
#define SNOWTROT_TEST_ASSET_DIR ""
#endif

using namespace snowtrot;
namespace fs = std::filesystem;

namespace {

// Runs the app with real HTTP against a local service, while camera, photo library and text input
// stay scripted. The service and both folders belong to the fixture and not to a launch, so the
// test can end one app and start another on the same storage.
class RoadOfOneDance : public e2e::AppTest {
protected:
    void SetUp() override
    {
        assets = SNOWTROT_TEST_ASSET_DIR;
        // Missing sample photos skip the test instead of failing it. A skip or a failed ASSERT in
        // SetUp also keeps the test body from running.
        if (assets.empty() || !fs::exists(assets + "/samples/face-orientation-6-mm.jpg"))
            GTEST_SKIP() << "no packaged assets with the sample photos in \"" << assets << "\"";
        ASSERT_TRUE(service.start()) << service.failure();
        // The packaged assets beside this run's own settings: the service's host and secret.
        for (const auto& entry : fs::directory_iterator(assets)) {
            // The packaged settings.json is left out because writeAppSettings puts its own into
            // the same folder; with a link there, the write could go through to the packaged file.
            if (entry.path().filename() != "settings.json")
                fs::create_symlink(entry.path(), install.path() / entry.path().filename());
        }
        service.writeAppSettings(install.string());
    }

    support::HarnessConfig config() const
    {
        support::HarnessConfig config;
        config.installDirectory = install.string();
        config.storageDirectory = storage.string();
        return config;
    }

    // The HTTP client is set after launch, since launch provides the harness. It has to happen
    // before the app's first request to the service.
    void start()
    {
        launch(config());
        harness->useHttpClient(&curl);
    }

    // Uses EXPECT because an ASSERT can't be used in a function that returns a value. A missing
    // file marks the test failed and yields empty bytes.
    std::vector<uint8_t> sample(const std::string& name) const
    {
        auto bytes = platform::files::readAll(assets + "/samples/" + name);
        EXPECT_TRUE(bytes.ok()) << name;
        return bytes.ok() ? std::move(bytes.value()) : std::vector<uint8_t>();
    }

    /// Frames of virtual time, with real time for the sockets between them, until the condition holds.
    bool untilAnswered(const std::function<bool()>& condition, double wallSeconds = 30)
    {
        // The limit counts real seconds, unlike stepUntil's limits on the virtual clock. The
        // condition is tested before the deadline, so one that already holds returns true without
        // a step.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            harness->step();
            curl.waitForActivity(std::chrono::milliseconds(2));
        }
        return true;
    }

    ModalManager& modals() const { return *root()->getModalManager(); }
    bool shown(int id) const
    {
        auto modal = modals().modalFor(id);
        return modal && modal->parent() == &modals() && modals().currentModalIndex == id;
    }
    // Null when the id has no modal or one of another type. Callers wait for shown() first and
    // then use the result unchecked.
    template <typename T> std::shared_ptr<T> modal(int id) const
    {
        return std::dynamic_pointer_cast<T>(modals().modalFor(id));
    }
    ScreenCasting& casting() const
    {
        return *std::dynamic_pointer_cast<ScreenCasting>(CommonObjects::getScreen(Root::SCREEN_CASTING));
    }
    ScreenVideoPlayer& player() const
    {
        return *std::dynamic_pointer_cast<ScreenVideoPlayer>(
            CommonObjects::getScreen(Root::SCREEN_VIDEO_PLAYER));
    }
    // Aims at the middle of the head's width, 60 percent down its height: a box at (100, 200) of
    // 50 x 100 gives (125, 260). The result is in design units; toDevice turns it into pixels.
    platform::Point faceOf(int slot) const
    {
        auto box = harness->designBounds(*casting().elves()[size_t(slot)]->userHead);
        return { box.x + box.width / 2, box.y + box.height * 0.6 };
    }
    // Slots count from 0 while the notes in the test count elves from 1, so tapElf(1) is elf 2.
    // The last 1.2 s let the modal settle before its buttons are tapped. A failed ASSERT leaves
    // only this helper, hence ASSERT_NO_FATAL_FAILURE around the calls.
    void tapElf(int slot)
    {
        auto box = harness->designBounds(*casting().elves()[size_t(slot)]->front);
        harness->tap(box.x + box.width / 2, box.y + box.height / 2);
        ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_ADD_PHOTO); }, 3));
        harness->advance(1.2);
    }

    /// A pinch and a twist, a drag, then next; back on the casting screen after its entrance.
    void positionAndSave()
    {
        ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_TOUCH_BOARD; }, 10));
        harness->advance(1.0);
        auto* board = dynamic_cast<ScreenTouchBoard*>(root()->activeScreen().get());
        ASSERT_TRUE(board);
        const auto& clip = board->clipRectangle();
        const platform::Point centre { clip.x + clip.width / 2, clip.y + clip.height / 2 };
        // The fingers spread from 60 to 84, a zoom of 1.4, while turning from 0 to 0.12. The
        // gestures start at the middle of the clip rectangle, so they land on the photo.
        harness->twoFingerGesture(centre, 60, 84, 0, 0.12);
        harness->drag(centre, { centre.x + 6, centre.y - 10 });
        harness->advance(0.6);
        ASSERT_TRUE(harness->tap("btnNext"));
        ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_CASTING; }, 10));
        // The elves must have come to rest, because the next taps and colour samples are taken
        // from their current bounds.
        harness->advance(2.2);
    }

    std::string assets;
    support::ServiceProcess service;
    support::TempDirectory install { "snowtrot-road-install" };
    support::TempDirectory storage { "snowtrot-road-storage" };
    platform::CurlHttpClient curl;
};

}

// One long test, because each stage needs what the one before left behind: saved heads make the
// casting, the casting makes the dance, and the shared make leaves the rows that are counted at
// the end.
TEST_F(RoadOfOneDance, FromFirstLaunchToTheSharedMakeAndBackOnTheSameStorage)
{
    // The scripted camera shows a face from the samples.
    auto cameraFace = platform::decodeImage(sample("face-upright.jpg"), ModalCameraView::CANVAS_WIDTH);
    ASSERT_TRUE(cameraFace.ok());
    start();
    harness->scripted().camera.setCameras({ "front" });
    platform::Bitmap frame(ModalCameraView::CANVAS_WIDTH, ModalCameraView::CANVAS_HEIGHT, 0xFF203040);
    frame.draw(
        *cameraFace, platform::Matrix::scaling(0.5, 0.5).concat(platform::Matrix::translation(100, 0)), true);
    harness->scripted().camera.setPicture(0, std::move(frame));

    ASSERT_EQ(activeName(), Root::SCREEN_HOME);
    harness->advance(2.5);
    // Queued before the tap, so that the scripted library has a photo to hand over when the camera
    // roll is opened.
    harness->scripted().photoLibrary.queueSelection(sample("face-orientation-6-mm.jpg"));
    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnCameraRoll()));
    ASSERT_NO_FATAL_FAILURE(positionAndSave());
    // The first photo is saved in slot 0 and goes to the first elf; the others are still empty.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, -1, -1, -1 }));
    // Kept as the picture of four elves without heads, to compare with once they have theirs.
    const auto oneHead = harness->screenshot();

    // Elf 2 by the camera, 3 from the photo library, 4 from the camera roll, 5 a saved head.
    ASSERT_NO_FATAL_FAILURE(tapElf(1));
    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnCamera()));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_CAMERA_VIEW); }, 3));
    harness->advance(1.2);
    auto camera = modal<ModalCameraView>(ModalManager::MODAL_CAMERA_VIEW);
    ASSERT_TRUE(harness->tap(camera->takePhotoButton()));
    harness->advance(0.5);
    ASSERT_TRUE(harness->tap(camera->usePhotoButton()));
    ASSERT_NO_FATAL_FAILURE(positionAndSave());

    const std::pair<int, const char*> photos[] = { { 2, "face.png" }, { 3, "face-orientation-8-ii.jpg" } };
    for (const auto& [slot, name] : photos) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(tapElf(slot));
        harness->scripted().photoLibrary.queueSelection(sample(name));
        ASSERT_TRUE(harness->tap(*CommonObjects::getBtnCameraRoll()));
        ASSERT_NO_FATAL_FAILURE(positionAndSave());
    }
    ASSERT_NO_FATAL_FAILURE(tapElf(4));
    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnUserHeads()));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_USER_LIBRARY); }, 3));
    harness->advance(1.5);
    // Picking a saved head skips the positioning screen and saves nothing new. That is why five
    // elves end up with four heads, and slot 0 appears twice in the casting.
    ASSERT_TRUE(harness->tap(*modal<ModalUserLibrary>(ModalManager::MODAL_USER_LIBRARY)->heads[0]));
    harness->advance(1.5);
    ASSERT_EQ(activeName(), Root::SCREEN_CASTING);
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, 1, 2, 3, 0 }));
    EXPECT_EQ(MastersHandler::numUserHeads(), 4);

    // Every elf's face shows a head now: the four that were empty look different.
    const auto fiveHeads = harness->screenshot();
    std::vector<uint32_t> faces;
    for (int slot = 0; slot < 5; ++slot) {
        const auto at = harness->toDevice(faceOf(slot));
        faces.push_back(fiveHeads.getPixel32(int(at.x), int(at.y)));
        // Elf 1 already had its head in the earlier screenshot, so there is no difference to look
        // for. Its colour is still recorded for the check after the restart.
        if (slot == 0) continue;
        EXPECT_FALSE(support::colorNear(faces.back(), oneHead.getPixel32(int(at.x), int(at.y)), 12))
            << "elf " << slot + 1 << " shows no head";
    }

    // The whole dance on the virtual clock: 733 pictures, then the end card and the carousel.
    auto& dance = casting().danceButton();
    // The tap's result isn't checked; a miss shows up as a timeout in the wait for the player
    // screen.
    harness->tap(harness->designBounds(dance).x + dance.width() / 2, dance.y());
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_VIDEO_PLAYER; }, 5));
    int highest = -1;
    // The index is sampled at each step and its highest value kept, so the result doesn't depend
    // on what lastIndex() returns once the end card is open. Counted from 0, the last of 733
    // pictures is 732. The 70 s limit leaves some room above the 61 s expected below.
    ASSERT_TRUE(harness->stepUntil(
        [&] {
            highest = std::max(highest, player().lastIndex());
            return player().endCard().isOpen();
        },
        70));
    EXPECT_GE(highest, 732);
    EXPECT_GE(harness->time(), 61);
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 3));
    harness->advance(1.2);
    // The carousel lies in the modal layer above the end card, so it has to be gone before the
    // share button can be tapped.
    ASSERT_TRUE(
        harness->tap(modal<ModalMakeMoreCarousel>(ModalManager::MODAL_MAKE_MORE_CAROUSEL)->closeButton()));
    harness->advance(1.0);

    // Share: the upload over loopback, share-ready, the e-mail form to two friends, success.
    ASSERT_TRUE(harness->tap(player().endCard().shareButton()));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_UPLOADING; }, 5));
    // Needs untilAnswered, because the upload waits for real sockets and stepping virtual time
    // alone might run out before the reply. On failure the service's log is printed.
    ASSERT_TRUE(untilAnswered([&] { return shown(ModalManager::MODAL_SHARE_READY); })) << service.log();
    harness->advance(1.2);
    ASSERT_TRUE(VOHelper::make);
    const std::string link = VOHelper::make->viewUrl();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // link begins with the service's own address.
    EXPECT_EQ(link.rfind(service.url("/"), 0), 0u) << link;
    ASSERT_TRUE(harness->tap(*modal<ModalShareReady>(ModalManager::MODAL_SHARE_READY)->btnEmail));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_FORM); }, 3));
    harness->advance(1.2);
    auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
    const std::pair<NativeText*, std::string> typed[]
        = { { &form->senderField(), "maker@example.com" }, { &form->recipientField(0), "first@example.com" },
              { &form->recipientField(1), "second@example.com" } };
    for (const auto& [field, address] : typed) {
        // The typing call names no field, so the focus decides where an address goes. The step
        // before it lets the focus take effect, and the step after it lets the app take in the
        // text before the focus moves on.
        field->assignFocus();
        harness->step();
        ASSERT_TRUE(harness->scripted().textInput.type(address));
        harness->step();
    }
    harness->scripted().textInput.hideKeyboard();
    harness->advance(0.5);
    ASSERT_TRUE(harness->tap(*form->nextBtn));
    ASSERT_TRUE(untilAnswered([&] { return shown(ModalManager::MODAL_EMAIL_SUCCESS); })) << service.log();
    harness->advance(1.5);
    ASSERT_TRUE(harness->tap(*modal<ModalEmailSuccess>(ModalManager::MODAL_EMAIL_SUCCESS)->okBtn));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_VIDEO_PLAYER; }, 5));
    ASSERT_TRUE(harness->stepUntil([&] { return player().endCard().isOpen(); }, 5));
    // The result is left unchecked: if no render request comes within 10 s, the count of
    // render_requests below fails.
    untilAnswered([&] { return service.rows("render_requests") > 0; }, 10);

    // What the service holds: one make with five roles and its thumbnail, a mail per friend, one render.
    EXPECT_EQ(service.rows("makes"), 1);
    // Five roles but four actors, since head 0 plays both the first and the last elf.
    EXPECT_EQ(service.rows("castings"), 5);
    EXPECT_EQ(service.rows("actors"), 4);
    // Sorted, so the order in which the mails were written doesn't matter.
    EXPECT_EQ(service.query("SELECT recipient FROM outbox ORDER BY recipient"),
        (std::vector<std::string> { "first@example.com", "second@example.com" }));
    EXPECT_EQ(service.rows("render_requests"), 1);
    const auto thumbnails = service.query("SELECT thumbnail FROM makes");
    ASSERT_EQ(thumbnails.size(), 1u);
    auto storedBytes = platform::files::readAll(service.dataFolder() + "/blobs/" + thumbnails[0]);
    ASSERT_TRUE(storedBytes.ok());
    auto stored = platform::decodeImage(*storedBytes);
    ASSERT_TRUE(stored.ok());
    // The stored picture is the make's: the heads by their points under the overlay.
    auto expected = ThumbnailGenerator::cast({ 0, 1, 2, 3, 0 });
    // With different widths the points below would hit different parts of the two pictures, so the
    // test stops here.
    ASSERT_EQ(stored->width(), expected->width());
    for (const platform::Point at : { platform::Point { 229, 255 }, platform::Point { 145, 152 },
             platform::Point { 313, 151 }, platform::Point { 69, 258 }, platform::Point { 393, 257 } }) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        // The tolerance is 24, against 12 for the screenshots: the stored picture has been encoded
        // and decoded again, while the expected one is built fresh from the same casting.
        EXPECT_TRUE(support::colorNear(
            stored->getPixel32(int(at.x), int(at.y)), expected->getPixel32(int(at.x), int(at.y)), 24));
    }

    // Home from the end card: the route home stores the casting (the saved head given to elf 5
    // lives only in memory until then).
    // The post-share entry shows the end card and the carousel again; the carousel is closed first.
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_MAKE_MORE_CAROUSEL); }, 3));
    harness->advance(1.2);
    ASSERT_TRUE(
        harness->tap(modal<ModalMakeMoreCarousel>(ModalManager::MODAL_MAKE_MORE_CAROUSEL)->closeButton()));
    harness->advance(1.0);
    ASSERT_TRUE(harness->tap(player().endCard().homeButton()));
    // With saved heads the home button leads to the casting screen, not to HomeScreen.
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == Root::SCREEN_CASTING; }, 5));
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "0%1%2%3%0");

    // Started again on the same storage: the casting screen first, with the same heads and casting.
    harness.reset();
    // The old harness is already gone at this point, so two running apps never use the storage
    // folder at the same time.
    app = nullptr;
    // Calls launch directly and not start(), so this run doesn't get the curl client; the checks
    // that follow need nothing from the network.
    launch(config());
    EXPECT_EQ(activeName(), Root::SCREEN_CASTING);
    harness->advance(2.5);
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, 1, 2, 3, 0 }));
    EXPECT_EQ(MastersHandler::numUserHeads(), 4);
    const auto again = harness->screenshot();
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE("elf " + std::to_string(slot + 1));
        const auto at = harness->toDevice(faceOf(slot));
        // Compares with the colours taken before the dance, so a head that came back in the wrong
        // slot, or with another position or zoom, is likely to show.
        EXPECT_TRUE(support::colorNear(again.getPixel32(int(at.x), int(at.y)), faces[size_t(slot)], 12));
    }
    // The same counts as before the restart: starting again must not upload, mail or render a
    // second time.
    EXPECT_EQ(service.rows("makes"), 1);
    EXPECT_EQ(service.rows("outbox"), 2);
    EXPECT_EQ(service.rows("render_requests"), 1);
}
