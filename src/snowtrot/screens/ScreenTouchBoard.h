#pragma once

#include "Screen.h"

#include <memory>
#include <platform/Bitmap.h>
#include <platform/FaceFinder.h>
#include <platform/Geometry.h>
#include <platform/LifeToken.h>
#include <snowtrot/utils/FaceFit.h>

namespace scene {
class Button;
class Image;
}

namespace snowtrot {

class TouchSheet;

/// The positioning screen: the user's photo on a movable sheet under a white cover with a
/// head-shaped hole. Next cuts what shows through the hole into a 400 x 600 head, stores it in the
/// first free slot and casts it on the chosen elf. Where the device finds faces, a photo whose face
/// is found eases into place with the face in the hole, unless the user touched it first.
class ScreenTouchBoard : public Screen {
public:
    /// How far the face fit of the current photo got.
    enum class FaceFit {
        Unasked, // no photo, or the device finds no faces
        Waiting, // asked, no answer yet
        Fitted, // a face was found and the photo eases (or eased) into place
        NoFace, // the answer had no face: the photo stays where it opened
        Dropped, // the answer came after the user had touched the photo
    };
    /// Seconds the fitted placement takes to ease in.
    static constexpr double FIT_SECONDS = 0.4;

    ScreenTouchBoard();

    /// The photo arrives as a std::shared_ptr<platform::Bitmap> (or a platform::Bitmap); the
    /// screen copies it into a texture and keeps neither.
    void updateScreen(const std::any& parameter) override;
    void animateIn() override;

    /// Cuts the head from the screen as displayed: pixels inside the outline, transparent outside.
    platform::Bitmap getMaskedData();
    void cropMasterHead();
    void goHome();
    void handleInfo();

    FaceFit faceFit() const { return fitState; }
    /// The placement the fit chose (the sheet's once the tween ends); meaningful when Fitted.
    const SheetPlacement& fittedPlacement() const { return fitted; }
    /// Where the head's eye line and jaw centre show, in the sheet's parent units.
    FaceTargets faceTargets() const;

    TouchSheet& touchSheet() { return *sheet; }
    const platform::Rectangle& clipRectangle() const { return clipRect; }
    scene::Image& headCover() { return *cover; }
    scene::Image& frameHat() { return *hat; }

private:
    void fadeCover(double alpha);
    void askForFaces(
        platform::FaceFinder& finder, std::shared_ptr<const platform::Bitmap> photo, int turnDegrees);
    void onFaces(const std::vector<platform::Face>& faces);
    void easeInto(const SheetPlacement& placement);
    void stopFaceFit();

    std::shared_ptr<scene::Image> title;
    std::shared_ptr<scene::Button> btnBack;
    std::shared_ptr<scene::Button> btnInfo;
    std::shared_ptr<scene::Image> previewBox;
    std::shared_ptr<scene::Button> btnNext;
    std::shared_ptr<scene::Image> whiteFrame;
    std::shared_ptr<scene::Sprite> clippedSheet;
    std::shared_ptr<TouchSheet> sheet;
    std::shared_ptr<scene::Image> cover;
    std::shared_ptr<scene::Image> hat;
    platform::Rectangle clipRect;
    FaceFit fitState = FaceFit::Unasked;
    SheetPlacement fitted;
    SheetPhoto shownPhoto;
    // Tells an answer for an earlier photo (or a left screen) from the current one.
    int faceRequest = 0;
    bool photoTouched = false;
    platform::LifeToken alive; // answers that arrive after the screen went are ignored
};

}
