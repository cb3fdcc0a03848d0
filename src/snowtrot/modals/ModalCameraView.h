#pragma once

#include "Modal.h"

#include <memory>
#include <platform/Bitmap.h>

namespace scene {
class DelayedCall;
class Image;
class Quad;
class Texture;
}

namespace snowtrot {

/// Takes a photo with the device's camera: the live picture in a 400 x 300 window, frozen by
/// take photo, live again by retake, handed to the positioning screen by use photo.
class ModalCameraView : public AppModal {
public:
    static constexpr int MODE_PHOTO = 0;
    static constexpr int MODE_GALLERY = 1;
    static constexpr int CANVAS_WIDTH = 400;
    static constexpr int CANVAS_HEIGHT = 300;
    static constexpr double FRAME_INTERVAL = 0.07;

    ModalCameraView();

    void animateIn() override;
    void animateOut(double duration) override;
    using Modal::animateOut;

    int mode() const { return currentMode; }
    int cameraIndex() const { return camIndex; }
    const platform::Bitmap& picture() const { return canvas; }
    bool isSwitchButtonShown() const;
    scene::Image& takePhotoButton() const { return *btnTakePhoto; }
    scene::Image& usePhotoButton() const { return *btnUsePhoto; }

private:
    void enableWebcam();
    void configureCamera(int quality);
    void switchScreenMode(int mode);
    void updateFrame();
    void onTouch(scene::TouchEvent& touches) override;
    void onCamSwitch();

    int currentMode = MODE_PHOTO;
    int camIndex = 0;
    bool hasCamera = false;
    bool pictureDrawn = false; // since this showing
    int assetScale = 1;
    platform::Bitmap canvas;
    std::shared_ptr<scene::Texture> canvasTexture;
    std::shared_ptr<scene::Image> render;
    std::shared_ptr<scene::Quad> box;
    std::shared_ptr<scene::Image> btnCancel, btnTakePhoto, btnRetake, btnUsePhoto, btnSwitch;
    std::shared_ptr<scene::DelayedCall> pendingFrame;
};

}
