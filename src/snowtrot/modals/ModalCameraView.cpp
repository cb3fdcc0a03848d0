#include "ModalCameraView.h"

#include <climits>
#include <platform/Camera.h>
#include <platform/Log.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/Image.h>
#include <scene/Quad.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    constexpr uint32_t CANVAS_GREY = 0xFFA1A1A1;
    constexpr uint32_t BOX_GREY = 0xC3C3C3;
    constexpr int UNLIMITED_BANDWIDTH = INT_MAX;

    platform::Camera* device() { return platform::services().camera; }

}

ModalCameraView::ModalCameraView()
    : assetScale(AppConstants::scaleAssetsRatio)
    , canvas(CANVAS_WIDTH * assetScale, CANVAS_HEIGHT * assetScale, CANVAS_GREY)
{
    const double bx = AppConstants::screenWidth() / 2;
    const double by = AppConstants::screenHeight() / 2;

    box = std::make_shared<scene::Quad>(404, 304, BOX_GREY);
    box->setPivot(202, 152);
    box->setPosition(bx, by);
    addChild(box);

    // One canvas, one texture: every frame is a clear, a draw and an upload into the same texture.
    canvasTexture = scene::Texture::fromBitmap(canvas, assetScale);
    render = std::make_shared<scene::Image>(canvasTexture);
    render->setPivot(render->width() / 2, render->height() / 2);
    render->setPosition(bx, by);
    addChild(render);

    const double buttonsY = by + 152 - 30;
    btnCancel = centredImage("cancel-btn", bx - 80, buttonsY);
    btnTakePhoto = centredImage("camera-take-photo-btn", bx + 80, buttonsY);
    btnRetake = centredImage("camera-retake-btn", bx - 80, buttonsY);
    btnUsePhoto = centredImage("camera-use-photo-btn", bx + 80, buttonsY);
    btnSwitch = centredImage("camera-rotate-btn", bx + 202 - 20, by - 152 + 15);
    for (auto& button : { btnCancel, btnTakePhoto, btnRetake, btnUsePhoto, btnSwitch }) {
        button->setAlpha(0);
        button->setScale(0);
        addChild(button);
    }
    btnSwitch->setVisible(false);
}

bool ModalCameraView::isSwitchButtonShown() const { return btnSwitch->visible(); }

void ModalCameraView::animateIn()
{
    AppModal::animateIn();
    enableWebcam();
    switchScreenMode(MODE_PHOTO);
    updateFrame();
}

void ModalCameraView::animateOut(double duration)
{
    AppModal::animateOut(duration);
    if (auto* camera = device()) {
        camera->detach();
        camera->close();
    }
    hasCamera = false;
}

void ModalCameraView::enableWebcam()
{
    camIndex = 0;
    hasCamera = false;
    pictureDrawn = false;
    auto* camera = device();
    if (!camera || camera->names().empty()) {
        // No camera: the picture stays as it is and the buttons still work, so cancel leads home.
        platform::logInfo("camera view: no camera to open");
        btnSwitch->setVisible(false);
        return;
    }
    if (auto status = camera->open(camIndex); !status) {
        platform::logWarning("camera view: the camera cannot be opened: " + status.error());
        btnSwitch->setVisible(false);
        return;
    }
    configureCamera(100);
    camera->attach();
    hasCamera = true;
    btnSwitch->setVisible(camera->names().size() > 1);
}

void ModalCameraView::configureCamera(int quality)
{
    auto* camera = device();
    camera->setMotionLevel(0);
    camera->setMode({ CANVAS_WIDTH, CANVAS_HEIGHT, 15 });
    camera->setQuality(UNLIMITED_BANDWIDTH, quality);
}

void ModalCameraView::switchScreenMode(int mode)
{
    currentMode = mode;
    auto show = [this](const std::shared_ptr<scene::Image>& button, bool shown) {
        double target = shown ? 1 : 0;
        juggler().tween(button, 0.3, scene::Transition::EaseInOut)->scaleTo(target).fadeTo(target);
    };
    const bool live = mode == MODE_PHOTO;
    show(btnSwitch, live);
    show(btnTakePhoto, live);
    show(btnCancel, live);
    show(btnRetake, !live);
    show(btnUsePhoto, !live);
}

void ModalCameraView::updateFrame()
{
    if (hasCamera) {
        // Black until the camera's first picture; after that a camera that stops delivering leaves
        // its last picture showing (a drawn picture replaces every pixel, so no clear is needed).
        if (!pictureDrawn) canvas.fillRect(canvas.rect(), 0xFF000000);
        if (device()->drawToBitmap(canvas)) pictureDrawn = true;
        canvasTexture->uploadBitmap(canvas);
    }
    // The loop lives on the modal's own scheduler, so it stops when the modal goes away.
    pendingFrame.reset();
    if (currentMode == MODE_PHOTO && hasCamera)
        pendingFrame = juggler().delayCall(
            sharedFromThis(), [this] { updateFrame(); }, FRAME_INTERVAL);
}

void ModalCameraView::onTouch(scene::TouchEvent& touches)
{
    auto began = [&](const std::shared_ptr<scene::Image>& button) {
        return touches.getTouch(button.get(), scene::TouchPhase::Began) != nullptr;
    };

    if (began(btnCancel)) {
        Root::assets().playSound("Back_Arrow");
        AppEvent home(Root::EVENT_OPEN_HOME_SCREEN);
        dispatchEvent(home);
    } else if (began(btnUsePhoto)) {
        Root::assets().playSound("Add_Elf");
        AppEvent open(Root::EVENT_OPEN_TOUCH_BOARD, std::make_shared<platform::Bitmap>(canvas));
        dispatchEvent(open);
    } else if (began(btnTakePhoto)) {
        Root::assets().playSound("Add_Elf");
        // The frame already scheduled still runs once: the frozen picture is at most 0.07 s newer.
        switchScreenMode(MODE_GALLERY);
    } else if (began(btnRetake)) {
        Root::assets().playSound("Add_Elf");
        switchScreenMode(MODE_PHOTO);
        // A frame still pending from before the take would start a second loop beside this one.
        if (pendingFrame) pendingFrame->cancel();
        updateFrame();
    }

    if (touches.getTouch(btnSwitch.get(), scene::TouchPhase::Ended)) onCamSwitch();
}

void ModalCameraView::onCamSwitch()
{
    auto* camera = device();
    if (!camera || camera->names().empty()) return;
    camIndex = (camIndex + 1) % int(camera->names().size());
    camera->detach();
    if (auto status = camera->open(camIndex); !status) {
        platform::logWarning(
            "camera view: camera " + std::to_string(camIndex) + " cannot be opened: " + status.error());
        hasCamera = false;
        return;
    }
    configureCamera(0);
    camera->attach();
    hasCamera = true;
    // A camera that failed to open before stopped the live loop; the working one starts it again.
    if (currentMode == MODE_PHOTO && (!pendingFrame || pendingFrame->isComplete())) updateFrame();
}

}
