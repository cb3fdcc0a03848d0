// Saves heads and settings into the storage folder given, over and over, as fast as it can, for a
// test to kill in the middle. Prints "saving" once the first round is on disk.
#include <cstdio>
#include <platform/Bitmap.h>
#include <scene/DisplayObjectContainer.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <string>
#include <support/Harness.h>

using namespace snowtrot;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORAGE_FOLDER\n", argv[0]);
        return 2;
    }
    support::Harness harness;
    harness.boot([] { return std::make_shared<scene::DisplayObjectContainer>(); });
    CacheManager::setStorageDirectory(argv[1]);
    if (auto opened = CacheManager::open(); !opened) {
        std::fprintf(stderr, "storage not opened: %s\n", opened.error().c_str());
        return 1;
    }
    for (uint32_t round = 1;; ++round) {
        const int slot = int(round % MastersHandler::NUM_SLOTS);
        // One colour a round: a head file mixing two rounds would show two.
        const uint32_t colour = 0xff000000u | (round * 2654435761u & 0xffffffu);
        if (auto saved = MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, colour), true);
            !saved) {
            std::fprintf(stderr, "head not saved: %s\n", saved.error().c_str());
            return 1;
        }
        std::string casting = std::to_string(round);
        casting.append(round % 97, '%');
        if (auto saved = SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, casting);
            !saved) {
            std::fprintf(stderr, "setting not saved: %s\n", saved.error().c_str());
            return 1;
        }
        if (round % 7 == 0) MastersHandler::deleteUserMaster((slot + 3) % MastersHandler::NUM_SLOTS);
        if (round == MastersHandler::NUM_SLOTS) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
}
