/*
 * Checks how the ten head slots behave in memory, on disk and in the stored casting. Each test
 * puts heads in either through setUserMaster or as files written beforehand, as an earlier run
 * would have left them, and then compares images, textures, files and counts. The slots are
 * static, so the fixture empties them after each test. It also selects the virtual frame clock,
 * under which head files are written within the call; under the device clock the writing happens
 * on a worker and its outcome comes back through the UI queue.
 */
#include "../StorageFixture.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <set>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <support/RecordingRenderDevice.h>
#include <thread>

using namespace snowtrot;

namespace {

// Each pixel is its own index XORed with a number made from the seed. All pixels of a picture
// therefore differ, which exposes swapped rows or channels, and two different seeds differ at
// every pixel. The same seed gives the same picture again, so tests need not keep the originals.
platform::Bitmap seededHead(uint32_t seed)
{
    platform::Bitmap image(400, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixel32(x, y, (seed * 2654435761u) ^ uint32_t(y * 400 + x));
    return image;
}

class MastersHandlerTest : public testing_storage::StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        // Head files are written inside the call, as on every headless run; the device's way is
        // tested on its own.
        platform::setFrameClock(platform::FrameClock::Virtual);
        // No test hands this renderer to the handler, yet the heads' textures turn up on its
        // device, so it has to exist before a head is set.
        renderer = std::make_unique<scene::Renderer>(device, nullptr, nullptr, 480, 320);
        // A fixed seed makes the random picks the same on each run.
        MastersHandler::randomEngine().seed(7);
    }
    void TearDown() override
    {
        // The textures are let go while the renderer and its device still exist; the static slots
        // would otherwise hold them beyond both.
        for (int slot = 0; slot < 10; ++slot) {
            MastersHandler::KEPT_FOR_THIS_RUN[slot] = false;
            MastersHandler::USER_MASTERS[slot].reset();
            MastersHandler::USER_MASTER_TEXTURES[slot].reset();
        }
        renderer.reset();
        platform::setFrameClock(platform::FrameClock::Device);
        StorageTest::TearDown();
    }
    // Writes the file behind the handler's back: the slot in memory stays empty until the heads
    // are loaded.
    void saveHead(int slot, uint32_t seed)
    {
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage(MastersHandler::fileName(slot), seededHead(seed)));
    }

    // Declared before the renderer, which refers to it, so that it is destroyed after it.
    support::RecordingRenderDevice device;
    std::unique_ptr<scene::Renderer> renderer;
};

}

TEST_F(MastersHandlerTest, SetUserMasterKeepsImageAndTextureAndWritesTheFileOnlyWhenAsked)
{
    const auto image = seededHead(1);
    ASSERT_TRUE(MastersHandler::setUserMaster(2, image.clone(), false));
    // Without saving, not even the storage folder is created.
    EXPECT_FALSE(std::filesystem::exists(folder()));
    ASSERT_TRUE(MastersHandler::getUserMaster(2));
    EXPECT_EQ(MastersHandler::getUserMaster(2)->pixels(), image.pixels());
    auto texture = MastersHandler::getUserMasterTexture(2);
    ASSERT_TRUE(texture);
    const auto textureId = texture->id();
    EXPECT_EQ(device.texture(textureId)->pixels.pixels(), image.pixels());
    // The count goes by saved heads, so one that is merely held in memory adds nothing.
    EXPECT_EQ(MastersHandler::numUserHeads(), 0);

    ASSERT_TRUE(MastersHandler::setUserMaster(2, seededHead(2), true));
    EXPECT_TRUE(device.texture(textureId)->destroyed); // the old texture was released
    EXPECT_EQ(fileBytes("master-2"), CacheManager::encodeImage(seededHead(2)));
    EXPECT_EQ(MastersHandler::numUserHeads(), 1);
}

TEST_F(MastersHandlerTest, SlotRules)
{
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 0);
    ASSERT_TRUE(MastersHandler::setUserMaster(0, seededHead(0)));
    ASSERT_TRUE(MastersHandler::setUserMaster(2, seededHead(2)));
    // The lowest free slot is chosen, so the gap at 1 is filled before anything after 2. With all
    // ten taken the answer is -1.
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 1);
    for (int slot = 0; slot < 10; ++slot)
        ASSERT_TRUE(MastersHandler::setUserMaster(slot, seededHead(slot)));
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), -1);
}

TEST_F(MastersHandlerTest, GenerateMastersLoadsEverySavedSlotInArgbOrder)
{
    saveHead(0, 10);
    saveHead(3, 13);
    MastersHandler::generateMasters();
    EXPECT_EQ(MastersHandler::getUserMaster(0)->pixels(), seededHead(10).pixels());
    EXPECT_EQ(MastersHandler::getUserMaster(3)->pixels(), seededHead(13).pixels());
    EXPECT_TRUE(MastersHandler::getUserMasterTexture(3));
    EXPECT_FALSE(MastersHandler::getUserMaster(1));
    EXPECT_EQ(MastersHandler::numUserHeads(), 2);
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 1);
}

TEST_F(MastersHandlerTest, ADamagedHeadFileLeavesOnlyItsOwnSlotEmpty)
{
    for (int slot = 0; slot < 10; ++slot)
        saveHead(slot, uint32_t(slot));
    auto shortFile = fileBytes("master-4");
    // A head is 400 x 600 pixels of four bytes, 960000 in all, so this file is a single byte
    // short. The one for slot 7 gets four bytes too many.
    shortFile.resize(959999);
    writeFile("master-4", shortFile);
    // Bytes after the pixels do not make a head unreadable.
    std::filesystem::resize_file(path("master-7"), 960004);
    int errors = 0;
    platform::setLogSink(
        [&](platform::LogLevel level, std::string_view) { errors += level == platform::LogLevel::Error; });

    MastersHandler::generateMasters();
    // The sink refers to a local counter, so it is taken out before any check can leave the test.
    platform::setLogSink({});

    EXPECT_EQ(errors, 1);
    for (int slot = 0; slot < 10; ++slot) {
        SCOPED_TRACE(slot);
        if (slot == 4) {
            EXPECT_FALSE(MastersHandler::getUserMaster(slot));
            continue;
        }
        ASSERT_TRUE(MastersHandler::getUserMaster(slot));
        EXPECT_EQ(MastersHandler::getUserMaster(slot)->pixels(), seededHead(uint32_t(slot)).pixels());
    }
    // Ten and not nine: the damaged file still counts as a saved head, although its slot has no
    // image.
    EXPECT_EQ(MastersHandler::numUserHeads(), 10);
    // The next new head goes to the damaged slot, never over a good saved file.
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 4);
    EXPECT_EQ(fileBytes("master-5"), CacheManager::encodeImage(seededHead(5)));
}

TEST_F(MastersHandlerTest, AHeadThatCannotBeSavedStaysUsableAndNothingClaimsItWasSaved)
{
    saveHead(1, 99); // an older file of the slot, damaged so it did not load
    std::filesystem::resize_file(path("master-1"), 100);
    MastersHandler::generateMasters();
    // The damaged slot 1 counts as empty, but slot 0 comes first. Filling slot 0 in memory makes
    // slot 1 the next to be handed out, which is the case wanted here.
    ASSERT_EQ(MastersHandler::getEmptyUserMasterIndex(), 0);
    ASSERT_TRUE(MastersHandler::setUserMaster(0, seededHead(0)));
    ASSERT_EQ(MastersHandler::getEmptyUserMasterIndex(), 1);

    // The temporary file cannot be created: the write fails.
    std::filesystem::create_directories(platform::files::temporaryPathFor(path("master-1")));
    std::vector<std::string> errors;
    platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
        if (level == platform::LogLevel::Error) errors.emplace_back(line);
    });
    // A folder now lies where the temporary file should go, so it cannot be opened for writing.
    // The call reports the failure but must keep the image and the texture all the same.
    auto status = MastersHandler::setUserMaster(1, seededHead(1), true);
    platform::setLogSink({});

    EXPECT_FALSE(status);
    EXPECT_FALSE(errors.empty());
    ASSERT_TRUE(MastersHandler::getUserMaster(1));
    EXPECT_EQ(MastersHandler::getUserMaster(1)->pixels(), seededHead(1).pixels());
    EXPECT_TRUE(MastersHandler::getUserMasterTexture(1));
    // The older, damaged file of this slot is gone as well, so a restart cannot take it for the
    // new head.
    EXPECT_FALSE(CacheManager::hasCache("master-1"));
    // Usable for this run: counted and drawn like a saved head...
    EXPECT_EQ(MastersHandler::numUserHeads(), 1);
    // Slot 0 holds an image but was not asked to be saved, so slot 1 is the only one the pick may
    // return.
    EXPECT_EQ(MastersHandler::getRandomUserHeadIndex(), 1);
    EXPECT_EQ(MastersHandler::getRandomUserHead(), MastersHandler::getUserMasterTexture(1));
    // ...but what is stored never names it: a restart would find no file for it.
    AppConstants::casting = { 1, -1, 1, -1, -1 };
    // The setting is the five casting entries joined by "%", with -1 for no head. Slot 1 is cast
    // twice but has no file, so both places are written as -1.
    EXPECT_EQ(MastersHandler::castingSetting(), "-1%-1%-1%-1%-1");
    // Slot 0 is not cast; deleting it serves only to make the handler store the casting again.
    MastersHandler::deleteUserMaster(0);
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 1, -1, 1, -1, -1 })); // still dancing

    // Once written after all, the head is saved like any other and stored in the casting.
    std::filesystem::remove(platform::files::temporaryPathFor(path("master-1")));
    ASSERT_TRUE(MastersHandler::setUserMaster(1, seededHead(1), true));
    // The same casting as before now names slot 1 in both places, since its file exists.
    EXPECT_EQ(MastersHandler::castingSetting(), "1%-1%1%-1%-1");
    // Deleting a head kept for this run only forgets it.
    std::filesystem::create_directories(platform::files::temporaryPathFor(path("master-2")));
    ASSERT_FALSE(MastersHandler::setUserMaster(2, seededHead(2), true));
    EXPECT_EQ(MastersHandler::numUserHeads(), 2);
    // The blocked slot 2 was counted as kept for this run, so deleting it takes the count from 2
    // back to 1, though there is no file to remove.
    MastersHandler::deleteUserMaster(2);
    EXPECT_EQ(MastersHandler::numUserHeads(), 1);
}

TEST_F(MastersHandlerTest, OnADeviceHeadFilesAreWrittenOnAWorkerInOrderAndAFailureComesBackLater)
{
    platform::setFrameClock(platform::FrameClock::Device);
    // Both slots are cast, in memory and in the stored setting, so the failed write of slot 2 has
    // a stored entry to take back.
    AppConstants::casting = { 2, -1, 3, -1, -1 };
    ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "2%-1%3%-1%-1"));
    std::vector<std::string> errors;
    platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
        if (level == platform::LogLevel::Error) errors.emplace_back(line);
    });
    // Slot 3 twice: the later head must be the one on disk. Slot 2 cannot be written.
    ASSERT_TRUE(MastersHandler::setUserMaster(3, seededHead(30), true));
    ASSERT_TRUE(MastersHandler::setUserMaster(3, seededHead(31), true));
    std::filesystem::create_directories(platform::files::temporaryPathFor(path("master-2")));
    EXPECT_TRUE(MastersHandler::setUserMaster(2, seededHead(2), true)) << "the outcome comes later";
    // Nothing is reported yet, since outcomes are delivered when the UI queue runs and it has not
    // been drained so far.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(MastersHandler::numUserHeads(), 2) << "heads being written count as saved";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((MastersHandler::isWriting(2) || MastersHandler::isWriting(3))
        && std::chrono::steady_clock::now() < deadline) {
        // The loop has to drain the queue itself, as nothing else in the test does. The deadline
        // turns an answer that does not come into a failure and not a hang.
        platform::drainUiQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::setLogSink({});
    ASSERT_FALSE(MastersHandler::isWriting(2) || MastersHandler::isWriting(3));

    // The stored head, read back, is the last one saved, pixel for pixel.
    auto stored = CacheManager::decodeImage(fileBytes("master-3"));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored->pixels(), seededHead(31).pixels());
    EXPECT_EQ(fileBytes("master-3"), CacheManager::encodeImage(seededHead(31)));
    // The failure is told, the head kept for this run, and the stored casting no longer names it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("slot 2"), std::string::npos) << errors[0];
    EXPECT_FALSE(CacheManager::hasCache("master-2"));
    EXPECT_TRUE(MastersHandler::KEPT_FOR_THIS_RUN[2]);
    EXPECT_EQ(MastersHandler::numUserHeads(), 2);
    // Only the entry of slot 2 becomes -1; the head in slot 3 was written and keeps its place.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%3%-1%-1");

    // Deleting a head right after saving it leaves no file behind, whatever the worker's pace.
    ASSERT_TRUE(MastersHandler::setUserMaster(4, seededHead(4), true));
    // No waiting in between: the delete has to deal with a write that may be pending, running or
    // done. Draining the queue afterwards gives a late outcome the chance to bring the head back,
    // which it must not.
    MastersHandler::deleteUserMaster(4);
    platform::drainUiQueue();
    EXPECT_FALSE(CacheManager::hasCache("master-4"));
    EXPECT_FALSE(MastersHandler::isUserHead(4));
}

TEST_F(MastersHandlerTest, DeleteUncastsSavesTheCastingAndLeavesAHole)
{
    for (int slot : { 0, 2, 5 }) {
        ASSERT_TRUE(MastersHandler::setUserMaster(slot, seededHead(uint32_t(slot)), true));
    }
    // Slot 2 is cast twice, so the delete must clear each place that names it, while 0 and 5 stay
    // where they are.
    AppConstants::casting = { 2, 2, -1, 0, 5 };
    const auto textureId = MastersHandler::getUserMasterTexture(2)->id();

    MastersHandler::deleteUserMaster(2);

    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, 0, 5 }));
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%0%5");
    EXPECT_FALSE(CacheManager::hasCache("master-2"));
    EXPECT_EQ(MastersHandler::numUserHeads(), 2);
    EXPECT_FALSE(MastersHandler::getUserMaster(2));
    EXPECT_FALSE(MastersHandler::getUserMasterTexture(2));
    EXPECT_TRUE(device.texture(textureId)->destroyed);
    // Slot 1 was never filled, so it still comes before the hole just made at 2.
    EXPECT_EQ(MastersHandler::getEmptyUserMasterIndex(), 1);
    EXPECT_TRUE(MastersHandler::getUserMaster(5)); // no renumbering
}

TEST_F(MastersHandlerTest, RandomHeadsComeOnlyFromQualifyingSlots)
{
    EXPECT_EQ(MastersHandler::getRandomUserHeadIndex(), -1);
    EXPECT_EQ(MastersHandler::getRandomUserHead(), nullptr);

    saveHead(1, 1);
    saveHead(6, 6);
    saveHead(8, 8);
    // Ten bytes are too few to decode, but the file exists, so the slot is saved without being
    // loaded.
    std::filesystem::resize_file(path("master-8"), 10); // saved but not loaded
    MastersHandler::generateMasters();

    std::set<int> indexes;
    std::set<const scene::Texture*> textures;
    // With three slots to pick from, 200 draws all but surely meet each of them, so the sets can
    // be compared exactly.
    for (int draw = 0; draw < 200; ++draw) {
        indexes.insert(MastersHandler::getRandomUserHeadIndex());
        textures.insert(MastersHandler::getRandomUserHead().get());
    }
    // The two picks have different rules. The index needs only a saved file, so 8 is among them;
    // the texture needs a loaded image too, so it comes from 1 and 6 alone.
    EXPECT_EQ(indexes, (std::set<int> { 1, 6, 8 }));
    EXPECT_EQ(textures,
        (std::set<const scene::Texture*> {
            MastersHandler::getUserMasterTexture(1).get(), MastersHandler::getUserMasterTexture(6).get() }));

    // Only a saved slot that failed to load: no texture qualifies, and the pick ends at once.
    std::filesystem::remove(path("master-1"));
    std::filesystem::remove(path("master-6"));
    // The textures of slots 1 and 6 are still in memory, but their files are gone, so they no
    // longer qualify.
    EXPECT_EQ(MastersHandler::getRandomUserHead(), nullptr);
    EXPECT_EQ(MastersHandler::getRandomUserHeadIndex(), 8);
}

TEST_F(MastersHandlerTest, HeadsRestoredOnWorkersArriveThroughTheUiQueueAsGenerateMastersLeavesThem)
{
    // On workers of the restore's own and on the start-up's picture workers, beside pictures of
    // the queue: the same heads, the files as they were.
    for (const bool onPictureWorkers : { false, true }) {
        SCOPED_TRACE(onPictureWorkers ? "the picture workers" : "workers of its own");
        // Clears what the first round left, files here and heads in memory below, so the second
        // round cannot pass on old results.
        for (int slot = 0; slot < 10; ++slot)
            std::filesystem::remove(path(MastersHandler::fileName(slot)));
        MastersHandler::releaseAll();
        for (int slot : { 0, 3, 4, 9 })
            saveHead(slot, uint32_t(20 + slot));
        auto shortFile = fileBytes("master-4");
        shortFile.resize(1000);
        writeFile("master-4", shortFile);
        // Taken after the damage was done, so the comparison at the end covers the cut file of
        // slot 4 too.
        std::map<int, std::vector<uint8_t>> stored;
        for (int slot : { 0, 3, 4, 9 })
            stored[slot] = fileBytes(MastersHandler::fileName(slot));
        std::vector<std::string> errors;
        platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
            if (level == platform::LogLevel::Error) errors.emplace_back(line);
        });

        scene::AssetManager assets;
        assets.setDecodeThreads(2);
        // A null pointer makes the restore use workers of its own; otherwise the decoding goes to
        // the asset manager's picture workers.
        MastersHandler::startRestoringMasters(onPictureWorkers ? &assets : nullptr);
        EXPECT_FALSE(MastersHandler::getUserMaster(0)) << "nothing is kept before the UI queue runs";
        // Every head arrives by the queue, however long the workers take.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Slot 4 is left out of the condition because its damaged file will not yield a head. Its
        // error may therefore still be on the way when the loop ends, which is why the restore is
        // finished and the queue drained once more before the errors are counted.
        while (!(MastersHandler::getUserMaster(0) && MastersHandler::getUserMaster(3)
                   && MastersHandler::getUserMaster(9))
            && std::chrono::steady_clock::now() < deadline) {
            platform::drainUiQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        MastersHandler::finishRestoringMasters();
        platform::drainUiQueue();
        platform::setLogSink({});

        for (int slot = 0; slot < 10; ++slot) {
            SCOPED_TRACE(slot);
            const bool saved = slot == 0 || slot == 3 || slot == 9;
            ASSERT_EQ(bool(MastersHandler::getUserMaster(slot)), saved);
            if (!saved) continue;
            EXPECT_EQ(
                MastersHandler::getUserMaster(slot)->pixels(), seededHead(uint32_t(20 + slot)).pixels());
            auto texture = MastersHandler::getUserMasterTexture(slot);
            ASSERT_TRUE(texture);
            EXPECT_FALSE(device.texture(texture->id())->destroyed) << "kept once, not again by a late answer";
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("master-4"), std::string::npos) << errors[0];
        for (const auto& [slot, bytes] : stored)
            EXPECT_EQ(fileBytes(MastersHandler::fileName(slot)), bytes)
                << "the file of slot " << slot << " is only read";
        // In the first round no picture worker was asked for, so zero is expected there as well.
        EXPECT_EQ(assets.decodeWorkers(), 0) << "the picture workers went once the heads were done";
    }
}

TEST_F(MastersHandlerTest, FinishingTheRestoreWaitsForEveryHeadAndLettingGoDropsLateOnes)
{
    for (int slot = 0; slot < 10; ++slot)
        saveHead(slot, uint32_t(slot));
    MastersHandler::startRestoringMasters();
    // The queue has not been drained at this point, so finishing must put the heads into their
    // slots by itself. The workers' queued answers then run later and must leave the kept textures
    // alone.
    MastersHandler::finishRestoringMasters();
    for (int slot = 0; slot < 10; ++slot)
        ASSERT_TRUE(MastersHandler::getUserMaster(slot)) << slot;
    const auto kept = MastersHandler::getUserMasterTexture(5);
    platform::drainUiQueue();
    EXPECT_EQ(MastersHandler::getUserMasterTexture(5), kept) << "the queued answers find the heads kept";

    MastersHandler::startRestoringMasters();
    // Heads are let go while a restore is under way and before the queue runs. Answers that arrive
    // afterwards belong to a restore that was dropped and must not fill the slots again.
    MastersHandler::releaseAll();
    platform::drainUiQueue();
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_FALSE(MastersHandler::getUserMaster(slot)) << slot;
}
