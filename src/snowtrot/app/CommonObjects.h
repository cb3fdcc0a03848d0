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

class ElfCastable1;
class ElfCastable2;
class ElfCastable3;
class ElfCastable4;
class ElfCastable5;
class ProgressBar;
class Screen;
class Spinner;

/// The objects built once and shared for the life of the process: the six screens, the elf slots, the
/// photo-source buttons, a white pixel and its texture, the progress bar and the spinner. Each is built on
/// its first request and kept until the app goes (`release`). Never instantiated.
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

    /// The five elf slots of the casting screen.
    static std::shared_ptr<ElfCastable1> getElfCastable1();
    static std::shared_ptr<ElfCastable2> getElfCastable2();
    static std::shared_ptr<ElfCastable3> getElfCastable3();
    static std::shared_ptr<ElfCastable4> getElfCastable4();
    static std::shared_ptr<ElfCastable5> getElfCastable5();

    static std::shared_ptr<scene::Button> getBtnCameraRoll();
    static std::shared_ptr<scene::Button> getBtnCamera();
    static std::shared_ptr<scene::Button> getBtnFacebook();
    static std::shared_ptr<scene::Button> getBtnUserHeads();

    /// Lets go of everything built, so the next app builds afresh on its own renderer.
    static void release();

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
    static inline std::shared_ptr<ElfCastable1> elfCastable1;
    static inline std::shared_ptr<ElfCastable2> elfCastable2;
    static inline std::shared_ptr<ElfCastable3> elfCastable3;
    static inline std::shared_ptr<ElfCastable4> elfCastable4;
    static inline std::shared_ptr<ElfCastable5> elfCastable5;
};

}
