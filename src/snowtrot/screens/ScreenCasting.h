#pragma once

#include "Screen.h"

#include <array>
#include <memory>
#include <scene/EventDispatcher.h>

namespace scene {
class Button;
class Image;
class TouchEvent;
class Touch;
}

namespace snowtrot {

class ElfCastable;

/// The casting screen: the user puts saved heads on the five dancing elves, removes them with the
/// erase buttons and asks for the dance. It edits the shared casting only by removing heads; to
/// fill an elf it names the elf and opens the add-photo modal.
class ScreenCasting : public Screen {
public:
    static constexpr int NUM_ELVES = 5;
    /// The elves' resting x in the 480-unit safe width: the centres of five 96-unit columns (48, 144,
    /// 240, 336, 432) nudged by +30, +27, +17, +2 and -22.
    static constexpr std::array<double, NUM_ELVES> ELF_X { 78, 171, 257, 338, 410 };
    static constexpr double ELF_SCALE = 0.9;

    ScreenCasting();

    /// Rebuilds the elves from the casting, plays the entrance, plays the appear sound and tracks
    /// the view.
    void animateIn() override;
    /// Rebuilds the elves from the casting and plays the entrance; hands over to the home screen
    /// when no head is saved.
    void refreshViewState() override;

    /// Acts on a touch on an elf that has just begun: fill it, show its erase button, or remove
    /// its head when the erase button is up.
    void handleThumbClick(ElfCastable& elf, const scene::Touch& touch);
    /// Names the elf for the next head and opens the add-photo modal.
    void castThatGuy(int slot);
    /// Fills the first empty elf, or shows every erase button when all five are cast.
    void addElf();
    /// Every elf but the one of slot `butHead` gets the mode.
    void setElfsMode(int mode, int butHead = -1);

    /// Elf k+1 shows the head of `AppConstants::casting[k]`.
    const std::array<std::shared_ptr<ElfCastable>, NUM_ELVES>& elves() const { return elfs; }
    scene::Button& addButton() const { return *btnAddElf; }
    scene::Button& danceButton() const { return *btnDance; }
    scene::Button& infoButton() const { return *btnInfo; }
    /// Where elf k+1 rests on this screen.
    double restingX(int slot) const;

private:
    void onTouch(scene::TouchEvent& event) override;
    void onDance();
    void onInfo();
    /// The disabled look when all five slots hold a head; the button stays active in both looks.
    void setAddButtonLook();
    /// Drops the elf out, uncasts it, then brings it back without a face.
    void removeHead(ElfCastable& elf, int slot);
    int slotOf(const ElfCastable& elf) const;

    std::array<std::shared_ptr<ElfCastable>, NUM_ELVES> elfs;
    std::shared_ptr<scene::Image> title;
    std::shared_ptr<scene::Image> motto;
    std::shared_ptr<scene::Button> btnDance;
    std::shared_ptr<scene::Button> btnAddElf;
    std::shared_ptr<scene::Button> btnInfo;
    std::array<double, NUM_ELVES> restingXs {};
    /// The elves whose head is on its way out; a second tap on them changes nothing.
    std::array<bool, NUM_ELVES> leaving {};
};

}
