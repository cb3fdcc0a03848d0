/*
 * Builds shared objects on first request and keeps them in static slots, so later requests return
 * the same object. Screens are looked up by name in a map, while the other objects have a slot
 * each. Buttons take their textures from `Root::assets()`, so those must be available before a
 * button is first requested. `release` empties the slots and the map, after which the getters
 * build anew.
 */
#include "CommonObjects.h"

#include "Root.h"

#include <functional>
#include <scene/AssetManager.h>
#include <scene/Button.h>
#include <scene/Texture.h>
#include <snowtrot/screens/ScreenCasting.h>
#include <snowtrot/screens/ScreenFacebook.h>
#include <snowtrot/screens/ScreenHome.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/screens/ScreenUploading.h>
#include <snowtrot/screens/ScreenVideoPlayer.h>
#include <snowtrot/utils/ProgressBar.h>
#include <snowtrot/utils/Spinner.h>
#include <snowtrot/utils/elfCastables/ElfCastable1.h>
#include <snowtrot/utils/elfCastables/ElfCastable2.h>
#include <snowtrot/utils/elfCastables/ElfCastable3.h>
#include <snowtrot/utils/elfCastables/ElfCastable4.h>
#include <snowtrot/utils/elfCastables/ElfCastable5.h>

namespace snowtrot {

std::shared_ptr<Spinner> CommonObjects::getSPinner()
{
    if (!spinner) spinner = Spinner::create(false);
    return spinner;
}

std::shared_ptr<platform::Bitmap> CommonObjects::getWhitePixel()
{
    if (!whitePixel) whitePixel = std::make_shared<platform::Bitmap>(1, 1, 0xFFFFFFFF);
    return whitePixel;
}

std::shared_ptr<scene::Texture> CommonObjects::getEmptyTexture()
{
    // The texture is made from the white pixel, so despite its name it is opaque white, not
    // transparent.
    if (!emptyTexture) emptyTexture = scene::Texture::fromBitmap(*getWhitePixel());
    return emptyTexture;
}

std::shared_ptr<ProgressBar> CommonObjects::getProgressBar(int artScale)
{
    // `artScale` matters only while the slot is empty; a different scale passed later is ignored
    // until `release`.
    if (!progressBar) progressBar = std::make_shared<ProgressBar>(artScale);
    return progressBar;
}

std::shared_ptr<Screen> CommonObjects::getScreen(const std::string& name)
{
    if (auto found = screens.find(name); found != screens.end()) return found->second;
    // The table holds only recipes and no screens, so it can outlive `release` and serve the next
    // round of building.
    static const std::map<std::string, std::function<std::shared_ptr<Screen>()>> builders {
        { Root::SCREEN_HOME, [] { return std::make_shared<ScreenHome>(); } },
        { Root::SCREEN_CASTING, [] { return std::make_shared<ScreenCasting>(); } },
        { Root::SCREEN_FACEBOOK, [] { return std::make_shared<ScreenFacebook>(); } },
        { Root::SCREEN_TOUCH_BOARD, [] { return std::make_shared<ScreenTouchBoard>(); } },
        { Root::SCREEN_VIDEO_PLAYER, [] { return std::make_shared<ScreenVideoPlayer>(); } },
        { Root::SCREEN_UPLOADING, [] { return std::make_shared<ScreenUploading>(); } },
    };
    auto builder = builders.find(name);
    // An unknown name yields null and leaves no entry in `screens`, so callers must check the
    // result.
    if (builder == builders.end()) return nullptr;
    auto screen = builder->second();
    screen->setName(name);
    // The screen is stored only after its constructor has returned, so a constructor requesting
    // its own name would find no entry and start building again.
    screens[name] = screen;
    return screen;
}

// The result is dropped on purpose: the call builds the screen ahead of time and the map keeps it
// for later requests.
void CommonObjects::initializeTouchBoardScreen() { (void)getScreen(Root::SCREEN_TOUCH_BOARD); }

void CommonObjects::initializeVideoPlayer() { (void)getScreen(Root::SCREEN_VIDEO_PLAYER); }

// Takes the slot by reference so that one body can fill whichever button member the caller passes.
// The texture name is used only on the first call for a slot.
std::shared_ptr<scene::Button> CommonObjects::centredButton(
    std::shared_ptr<scene::Button>& slot, const char* texture)
{
    if (!slot) {
        slot = std::make_shared<scene::Button>(Root::assets().getTexture(texture));
        // A pivot at half the size makes position and scaling refer to the button's middle: an 80
        // x 60 button gets the pivot (40, 30).
        slot->setPivot(slot->width() / 2, slot->height() / 2);
        slot->setName(texture);
    }
    return slot;
}

std::shared_ptr<scene::Button> CommonObjects::getBtnCameraRoll()
{
    return centredButton(btnCameraRoll, "square-btn-camera-roll");
}

std::shared_ptr<scene::Button> CommonObjects::getBtnCamera()
{
    return centredButton(btnCamera, "square-btn-take-photo");
}

std::shared_ptr<scene::Button> CommonObjects::getBtnFacebook()
{
    return centredButton(btnFacebook, "square-btn-facebook-photos");
}

std::shared_ptr<scene::Button> CommonObjects::getBtnUserHeads()
{
    return centredButton(btnUserHeads, "square-btn-saved-heads");
}

// Drops only the references held here; an object that is still shared elsewhere lives on until its
// last holder lets go. A newly added slot must be reset here too, or it would carry over into the
// next app.
void CommonObjects::release()
{
    spinner.reset();
    whitePixel.reset();
    emptyTexture.reset();
    progressBar.reset();
    screens.clear();
    btnCameraRoll.reset();
    btnCamera.reset();
    btnFacebook.reset();
    btnUserHeads.reset();
    elfCastable1.reset();
    elfCastable2.reset();
    elfCastable3.reset();
    elfCastable4.reset();
    elfCastable5.reset();
}

namespace {

    // Gives the five unrelated slot types the same build-on-first-use rule; the reference
    // parameter lets it fill the caller's member.
    template <typename Elf> std::shared_ptr<Elf> sharedElf(std::shared_ptr<Elf>& slot)
    {
        if (!slot) slot = std::make_shared<Elf>();
        return slot;
    }

}

std::shared_ptr<ElfCastable1> CommonObjects::getElfCastable1() { return sharedElf(elfCastable1); }
std::shared_ptr<ElfCastable2> CommonObjects::getElfCastable2() { return sharedElf(elfCastable2); }
std::shared_ptr<ElfCastable3> CommonObjects::getElfCastable3() { return sharedElf(elfCastable3); }
std::shared_ptr<ElfCastable4> CommonObjects::getElfCastable4() { return sharedElf(elfCastable4); }
std::shared_ptr<ElfCastable5> CommonObjects::getElfCastable5() { return sharedElf(elfCastable5); }

}
