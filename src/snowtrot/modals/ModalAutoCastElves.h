#pragma once

#include "Modal.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <scene/Image.h>

namespace snowtrot {

/// The auto-cast prompt, shown when the dance is asked for with an empty elf: it fills the empty
/// elves with random saved heads, or adds a photo for the first empty one.
class ModalAutoCastElves : public AppModal {
public:
    ModalAutoCastElves();

    void animateIn() override;

    scene::Image& box() { return *boxImage; }
    scene::Image& title() { return *titleImage; }
    scene::Image& closeButton() { return *btnClose; }
    scene::Image& autoCastButton() { return *btnAutoCast; }
    scene::Image& addElfButton() { return *btnAddElf; }

private:
    void place();
    void onTouch(scene::TouchEvent& touches) override;

    std::shared_ptr<scene::Image> boxImage, titleImage, btnClose, btnAutoCast, btnAddElf;
};

}
