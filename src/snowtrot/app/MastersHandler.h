#pragma once

#include <array>
#include <memory>
#include <platform/Bitmap.h>
#include <platform/Result.h>
#include <random>
#include <string>

namespace scene {
class AssetManager;
class Texture;
}

namespace snowtrot {

/// The user's saved heads ("masters"): up to ten 400 x 600 ARGB images by slot 0-9, each held as a
/// CPU image and a GPU texture, each saved as one raw pixel file "master-<slot>". Never instantiated.
class MastersHandler {
public:
    MastersHandler() = delete;

    static constexpr int NUM_SLOTS = 10;
    static constexpr int HEAD_WIDTH = 400;
    static constexpr int HEAD_HEIGHT = 600;
    static constexpr const char* FILE_PREFIX = "master-";

    /// CPU-side masters and the textures made from them, by slot. The store owns both.
    static inline std::array<std::shared_ptr<platform::Bitmap>, NUM_SLOTS> USER_MASTERS;
    static inline std::array<std::shared_ptr<scene::Texture>, NUM_SLOTS> USER_MASTER_TEXTURES;

    static std::string fileName(int slot);

    static std::shared_ptr<platform::Bitmap> getUserMaster(int slot);
    static std::shared_ptr<scene::Texture> getUserMasterTexture(int slot);
    /// Keeps the master in the slot (the image is consumed) with a texture made from it, and with
    /// `cacheIt` writes the slot's head file. When the file cannot be written the head is kept for
    /// this run only: counted, cast and dancing like a saved one, while no file claims the slot is
    /// saved and no stored casting names it. The failure is logged and returned.
    /// On a device clock the file is written on a worker, in the order heads are saved: the head
    /// counts as saved meanwhile, and a failure is logged, kept for this run and taken out of the
    /// stored casting when the outcome comes back through the UI queue (the call returns success).
    static platform::Status setUserMaster(int slot, platform::Bitmap image, bool cacheIt = false);
    /// Whether the slot's head file is still being written on the worker.
    static bool isWriting(int slot);
    /// Loads every saved slot from its file. A damaged file leaves only its own slot empty.
    static void generateMasters();
    /// `generateMasters` with each file read and unpacked on a worker: each head comes back
    /// through the UI queue and is kept (with its texture) on the UI thread, as it would have been;
    /// the files are only read. The workers are those of `workers` (the start-up's picture
    /// workers, beside the packaged pictures), or with none, one a core the process may use for
    /// this restore alone.
    static void startRestoringMasters(scene::AssetManager* workers = nullptr);
    /// Waits for the heads `startRestoringMasters` still has on its workers and keeps them now;
    /// afterwards every saved head is in memory, as after `generateMasters`.
    static void finishRestoringMasters();
    /// The number of saved slots (head files), whether or not they loaded, and of heads kept for
    /// this run only.
    static int numUserHeads();
    /// A head file exists for the slot, or its head is kept for this run only.
    static bool isUserHead(int slot);
    /// The casting as the "latestCasting" setting stores it, with every elf whose head has no file
    /// (kept for this run only) stored empty: after a restart no elf names a slot without a file.
    static std::string castingSetting();
    /// Empties the slot, deletes its file, uncasts it and saves the casting.
    static void deleteUserMaster(int slot);
    /// The lowest slot without an image; -1 when all ten hold one.
    static int getEmptyUserMasterIndex();
    /// A random slot counted by `numUserHeads`, each equally likely; -1 when there is none.
    static int getRandomUserHeadIndex();
    /// The texture of a random slot that is both in memory and saved; none when there is no such slot.
    static std::shared_ptr<scene::Texture> getRandomUserHead();

    /// Lets go of every head in memory (the files stay), as when the app goes.
    static void releaseAll();

    /// The draws behind the two random picks; tests seed it.
    static std::mt19937& randomEngine();

    /// Slots whose head could not be written: in memory, without a file.
    static inline std::array<bool, NUM_SLOTS> KEPT_FOR_THIS_RUN {};

private:
    static void releaseSlot(int slot);
    /// After a head file could not be written: said, any older file of the slot removed, the head
    /// kept for this run.
    static void keepWithoutFile(int slot, const std::string& reason);
    static void writeLater(int slot, platform::Bitmap image);
    static void keepRestored(int slot, const std::string& name, platform::Result<platform::Bitmap> image);
    static void takeRestored(int slot, uint64_t round);
    static int drawSlot();
};

}
