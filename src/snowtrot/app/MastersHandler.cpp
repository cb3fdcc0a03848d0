#include "MastersHandler.h"

#include "AppConstants.h"
#include "Root.h"

#include <algorithm>
#include <cassert>
#include <future>
#include <platform/Files.h>
#include <platform/Frame.h>
#include <platform/Log.h>
#include <platform/PictureDecoder.h>
#include <platform/UiQueue.h>
#include <scene/AssetManager.h>
#include <scene/Texture.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <vector>

namespace snowtrot {

namespace {

    bool isSlot(int slot) { return slot >= 0 && slot < MastersHandler::NUM_SLOTS; }

    /// A saved head read and unpacked off the UI thread, or the reason it could not be.
    platform::Result<platform::Bitmap> readHeadFile(const std::string& name, const std::string& path)
    {
        if (path.empty()) return platform::Error { "unreadable, slot left empty: no storage directory" };
        auto bytes = platform::files::readAll(path);
        if (!bytes) return platform::Error { "unreadable, slot left empty: " + bytes.error() };
        if (bytes->size() > CacheManager::ENCODED_IMAGE_BYTES)
            platform::logWarning("head file " + name + " is longer than a head, the rest is ignored");
        auto image = CacheManager::decodeImage(*bytes);
        if (!image) return platform::Error { "damaged, slot left empty: " + image.error() };
        return image;
    }

    /// A head on its way from a worker, which fills `image` before it posts to the UI queue.
    struct HeadOnItsWay {
        std::future<platform::DecodedFile> done;
        std::shared_ptr<platform::Result<platform::Bitmap>> image;
    };

    /// The heads on their way from the workers. A new round (or letting go of every head) makes
    /// the answers of an older one count for nothing.
    struct Restoring {
        uint64_t round = 0;
        std::array<HeadOnItsWay, MastersHandler::NUM_SLOTS> heads;
        std::unique_ptr<platform::PictureDecoder> ownWorkers; // when no asset manager lends its own
    };
    Restoring& restoring()
    {
        static Restoring state;
        return state;
    }

    /// Waits for every head of the round still with a worker, and lets go of the round's own workers.
    void waitForHeads()
    {
        auto& state = restoring();
        for (auto& head : state.heads) {
            if (head.done.valid()) head.done.wait();
        }
        state.ownWorkers.reset();
    }

    /// The head files being written on a worker, one after another in the order they were saved.
    /// `last` finishes after every earlier write; `pending` counts each slot's writes whose outcome
    /// has not reached the UI thread, and `generation` says which keeping of a slot they belong to.
    struct Writing {
        std::shared_future<void> last;
        std::array<int, MastersHandler::NUM_SLOTS> pending {};
        std::array<uint64_t, MastersHandler::NUM_SLOTS> generation {};
    };
    Writing& writing()
    {
        static Writing state;
        return state;
    }

    /// Waits until every head file given to the worker is written (or failed).
    void finishWriting()
    {
        if (writing().last.valid()) writing().last.wait();
    }

}

std::string MastersHandler::fileName(int slot) { return FILE_PREFIX + std::to_string(slot); }

// Seeded on first use and shared by reference, so seeding the returned engine makes the later
// picks repeatable.
std::mt19937& MastersHandler::randomEngine()
{
    static std::mt19937 engine { std::random_device {}() };
    return engine;
}

std::shared_ptr<platform::Bitmap> MastersHandler::getUserMaster(int slot)
{
    assert(isSlot(slot) && "head slots are 0-9");
    return isSlot(slot) ? USER_MASTERS[slot] : nullptr;
}

std::shared_ptr<scene::Texture> MastersHandler::getUserMasterTexture(int slot)
{
    assert(isSlot(slot) && "head slots are 0-9");
    return isSlot(slot) ? USER_MASTER_TEXTURES[slot] : nullptr;
}

void MastersHandler::releaseSlot(int slot)
{
    KEPT_FOR_THIS_RUN[slot] = false;
    // Writes still on their way belong to the head that was here.
    ++writing().generation[size_t(slot)];
    writing().pending[size_t(slot)] = 0;
    // Let go of, not cleared in place: a worker composing the make's thumbnail may still be
    // reading it, and its pixels go with the last holder.
    USER_MASTERS[slot].reset();
    if (USER_MASTER_TEXTURES[slot]) {
        USER_MASTER_TEXTURES[slot]->dispose();
        USER_MASTER_TEXTURES[slot].reset();
    }
}

void MastersHandler::releaseAll()
{
    // Heads still on their way belong to a run that is over; head files being written are finished.
    finishWriting();
    ++restoring().round;
    waitForHeads();
    restoring().heads = {};
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        releaseSlot(slot);
}

platform::Status MastersHandler::setUserMaster(int slot, platform::Bitmap image, bool cacheIt)
{
    assert(isSlot(slot) && "head slots are 0-9");
    if (!isSlot(slot)) return platform::Error { "no head slot " + std::to_string(slot) };
    releaseSlot(slot);
    auto master = std::make_shared<platform::Bitmap>(image.clone());
    // Ten heads restored at start-up would cost the frame that ends loading a texture each: a
    // head goes to the device when first drawn, or in a later frame's spare time.
    // The pixels are shared, not copied: a head is let go of when replaced, never changed in place.
    auto texture
        = scene::Texture::fromBitmapWhenDrawn(std::shared_ptr<const platform::Bitmap>(master), 1, true);
    if (Root::hasAssets()) Root::assets().makeInSpareTime(texture);
    USER_MASTERS[slot] = std::move(master);
    USER_MASTER_TEXTURES[slot] = std::move(texture);

    platform::Status status;
    if (cacheIt) {
        if (platform::frameClock() == platform::FrameClock::Device) {
            writeLater(slot, std::move(image));
            return status;
        }
        status = CacheManager::putInCacheEncodedImage(fileName(slot), image);
        if (!status) keepWithoutFile(slot, status.error());
    }
    image.dispose();
    return status;
}

void MastersHandler::keepWithoutFile(int slot, const std::string& reason)
{
    // A storage held by another instance was said once when it was opened.
    if (!CacheManager::isInUseElsewhere())
        platform::logError("the head of slot " + std::to_string(slot)
            + " is kept for this run only, its file could not be written: " + reason);
    // An older file of this slot would pass for this head being saved, and come back as a
    // different head on the next start.
    if (CacheManager::hasCache(fileName(slot))) {
        if (auto removed = CacheManager::deleteCache(fileName(slot)); !removed)
            platform::logError("the old head file of slot " + std::to_string(slot)
                + " could not be deleted either: " + removed.error());
    }
    KEPT_FOR_THIS_RUN[slot] = !CacheManager::hasCache(fileName(slot));
}

void MastersHandler::writeLater(int slot, platform::Bitmap image)
{
    auto path = CacheManager::prepareToPut(fileName(slot));
    if (!path) {
        keepWithoutFile(slot, path.error());
        image.dispose();
        return;
    }
    // Packing the pixels and writing the file (to the disk, not just the cache) take longer than
    // a frame: a worker does both, after the writes before it, and tells the UI thread how it went.
    auto& state = writing();
    const uint64_t generation = state.generation[size_t(slot)];
    ++state.pending[size_t(slot)];
    std::shared_future<void> earlier = state.last;
    auto head = std::make_shared<platform::Bitmap>(std::move(image));
    state.last
        = std::async(std::launch::async, [slot, generation, earlier, head, path = std::move(path).value()] {
              if (earlier.valid()) earlier.wait();
              platform::Status written
                  = platform::files::writeAtomically(path, CacheManager::encodeImage(*head));
              head->dispose();
              platform::postToUiThread([slot, generation, written] {
                  auto& now = writing();
                  if (now.generation[size_t(slot)] != generation) return;
                  if (now.pending[size_t(slot)] > 0) --now.pending[size_t(slot)];
                  if (written) return;
                  keepWithoutFile(slot, written.error());
                  // The casting saved with this head in it named a slot that has no file after all.
                  if (std::find(AppConstants::casting.begin(), AppConstants::casting.end(), slot)
                      != AppConstants::casting.end()) {
                      if (auto saved = SettingsManager::saveSetting(
                              SettingsManager::SETTING_LATEST_CASTING, castingSetting());
                          !saved && !CacheManager::isInUseElsewhere())
                          platform::logError("casting not saved again without the head of slot "
                              + std::to_string(slot) + ": " + saved.error());
                  }
              });
          }).share();
}

bool MastersHandler::isWriting(int slot) { return isSlot(slot) && writing().pending[size_t(slot)] > 0; }

void MastersHandler::keepRestored(int slot, const std::string& name, platform::Result<platform::Bitmap> image)
{
    if (!image) {
        platform::logError("head file " + name + " " + image.error());
        return;
    }
    (void)setUserMaster(slot, std::move(image).value(), false);
}

void MastersHandler::generateMasters()
{
    finishWriting();
    // Each slot on its own: one damaged file must not hide the heads saved after it, nor let the
    // next new head overwrite them.
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        const std::string name = fileName(slot);
        if (!CacheManager::hasCache(name)) continue;
        keepRestored(slot, name, readHeadFile(name, CacheManager::pathFor(name)));
    }
}

void MastersHandler::startRestoringMasters(scene::AssetManager* workers)
{
    finishWriting();
    auto& state = restoring();
    const uint64_t round = ++state.round;
    state.heads = {};
    if (!workers && !state.ownWorkers) state.ownWorkers = std::make_unique<platform::PictureDecoder>();
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        const std::string name = fileName(slot);
        if (!CacheManager::hasCache(name)) continue;
        auto image = std::make_shared<platform::Result<platform::Bitmap>>(platform::Error { "not read" });
        // The path is found here, on the UI thread, which owns the storage folder's setting.
        auto work = [slot, name, round, image, path = CacheManager::pathFor(name)] {
            *image = readHeadFile(name, path);
            platform::postToUiThread([slot, round] { takeRestored(slot, round); });
            return platform::Result<platform::Bitmap>(platform::Error { "handed to the UI queue" });
        };
        auto& head = state.heads[size_t(slot)];
        head.image = std::move(image);
        head.done
            = workers ? workers->decodeFirst(std::move(work)) : state.ownWorkers->decode(std::move(work));
    }
}

void MastersHandler::takeRestored(int slot, uint64_t round)
{
    auto& head = restoring().heads[size_t(slot)];
    if (restoring().round != round || !head.image) return;
    auto image = std::move(head.image);
    head = {};
    keepRestored(slot, fileName(slot), std::move(*image));
}

void MastersHandler::finishRestoringMasters()
{
    waitForHeads();
    for (int slot = 0; slot < NUM_SLOTS; ++slot)
        takeRestored(slot, restoring().round);
}

bool MastersHandler::isUserHead(int slot)
{
    if (!isSlot(slot)) return false;
    // A head whose file is being written counts as saved; a failed write makes it kept for this run.
    return (KEPT_FOR_THIS_RUN[slot] && USER_MASTERS[slot]) || writing().pending[size_t(slot)] > 0
        || CacheManager::hasCache(fileName(slot));
}

int MastersHandler::numUserHeads()
{
    int count = 0;
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        if (isUserHead(slot)) ++count;
    }
    return count;
}

std::string MastersHandler::castingSetting()
{
    // A copy is changed, so elves dancing with an unsaved head keep it for this run. A casting of
    // 3, 0, 7, -1, 2 with slot 7 unsaved is stored as 3, 0, -1, -1, 2, and the live casting still
    // says 7.
    auto stored = AppConstants::casting;
    for (int& slot : stored) {
        if (isSlot(slot) && KEPT_FOR_THIS_RUN[slot]) slot = -1;
    }
    std::string text;
    for (size_t elf = 0; elf < stored.size(); ++elf) {
        if (elf > 0) text += SettingsManager::DELIMITER;
        text += std::to_string(stored[elf]);
    }
    return text;
}

void MastersHandler::deleteUserMaster(int slot)
{
    assert(isSlot(slot) && "head slots are 0-9");
    if (!isSlot(slot)) return;
    // The slot's file is deleted after any write of it, never before.
    finishWriting();
    releaseSlot(slot);
    if (CacheManager::hasCache(fileName(slot))) {
        if (auto status = CacheManager::deleteCache(fileName(slot));
            !status && !CacheManager::isInUseElsewhere())
            platform::logError("head file " + fileName(slot) + " not deleted: " + status.error());
    }
    for (int& entry : AppConstants::casting) {
        if (entry == slot) entry = -1;
    }
    (void)SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, castingSetting());
}

int MastersHandler::getEmptyUserMasterIndex()
{
    // Goes by the image in memory, not by the file, so a slot whose file failed to load is offered
    // as empty.
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        if (!USER_MASTERS[slot]) return slot;
    }
    return -1;
}

int MastersHandler::drawSlot()
{
    // A draw of 0.73 gives 7.3 and so slot 7. The remainder turns a 10, possible if rounding ever
    // yields 1.0, back into slot 0.
    return int(std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine()) * NUM_SLOTS) % NUM_SLOTS;
}

int MastersHandler::getRandomUserHeadIndex()
{
    // Ensures that the loop below can end. Misses are drawn again instead of moved to a neighbour,
    // which keeps the chances equal: with heads in 2 and 5, a 9 is thrown away. A single head
    // takes ten draws on average.
    if (numUserHeads() < 1) return -1;
    while (true) {
        int slot = drawSlot();
        if (isUserHead(slot)) return slot;
    }
}

std::shared_ptr<scene::Texture> MastersHandler::getRandomUserHead()
{
    if (numUserHeads() < 1) return nullptr;
    // Drawing until a slot qualifies would never end when every saved file failed to load.
    std::vector<int> qualifying;
    for (int slot = 0; slot < NUM_SLOTS; ++slot) {
        // Stricter than numUserHeads: a slot with a file but no texture has nothing to show and is
        // left out.
        if (USER_MASTER_TEXTURES[slot] && isUserHead(slot)) qualifying.push_back(slot);
    }
    if (qualifying.empty()) return nullptr;
    while (true) {
        int slot = drawSlot();
        if (std::find(qualifying.begin(), qualifying.end(), slot) != qualifying.end())
            return USER_MASTER_TEXTURES[slot];
    }
}

}
