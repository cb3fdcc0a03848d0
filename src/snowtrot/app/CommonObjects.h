#pragma once

#include <map>
#include <memory>
#include <platform/Bitmap.h>
#include <string>

namespace scene {
class Button;
class Texture;
}

namespace snowtrot {

class ProgressBar;
class Screen;
class Spinner;

/// The objects built once and shared for the life of the process: the six screens, the photo-source
/// buttons, a white pixel and its texture, the progress bar and the spinner. Each is built on its
/// first request; nothing handed out is ever destroyed. Never instantiated.
class CommonObjects {
public:
    CommonObjects() = delete;

    static std::shared_ptr<Spinner> getSPinner();
    /// A 1 x 1 opaque white image; users make their own textures of it and tint them.
    static std::shared_ptr<platform::Bitmap> getWhitePixel();
    static std::shared_ptr<scene::Texture> getEmptyTexture();
    /// The first call's art scale decides the art; later calls get the same bar.
    static std::shared_ptr<ProgressBar> getProgressBar(int artScale = 1);
    /// The screen of that name, built on first request; none for a name not in the table.
    static std::shared_ptr<Screen> getScreen(const std::string& name);
    static void initializeTouchBoardScreen();
    static void initializeVideoPlayer();

    static std::shared_ptr<scene::Button> getBtnCameraRoll();
    static std::shared_ptr<scene::Button> getBtnCamera();
    static std::shared_ptr<scene::Button> getBtnFacebook();
    static std::shared_ptr<scene::Button> getBtnUserHeads();

private:
    static std::shared_ptr<scene::Button> centredButton(
        std::shared_ptr<scene::Button>& slot, const char* texture);

    static inline std::shared_ptr<Spinner> spinner;
    static inline std::shared_ptr<platform::Bitmap> whitePixel;
    static inline std::shared_ptr<scene::Texture> emptyTexture;
    static inline std::shared_ptr<ProgressBar> progressBar;
    static inline std::map<std::string, std::shared_ptr<Screen>> screens;
    static inline std::shared_ptr<scene::Button> btnCameraRoll;
    static inline std::shared_ptr<scene::Button> btnCamera;
    static inline std::shared_ptr<scene::Button> btnFacebook;
    static inline std::shared_ptr<scene::Button> btnUserHeads;
};

}
