#pragma once

#include <array>
#include <platform/Geometry.h>
#include <string>
#include <vector>

namespace snowtrot {

/// The design metrics and the app-wide state that several subsystems read and write. Class-wide
/// for the life of the process; never instantiated.
class AppConstants {
public:
    AppConstants() = delete;

    static constexpr int SAFE_WIDTH = 480;
    static constexpr int SAFE_HEIGHT = 320;
    /// The full-frame art canvas and the central part of it that is fitted to a target area.
    static constexpr double CANVAS_WIDTH = 1400;
    static constexpr double CANVAS_HEIGHT = 1000;
    static constexpr double CANVAS_SAFE_WIDTH = 1026;
    static constexpr double CANVAS_SAFE_HEIGHT = 682;
    static constexpr int NUM_ELVES = 5;
    static constexpr const char* UTM_SOURCE_TAG = "utm_source=Snowtrot";

    /// Asset scale, 1 or 2.
    static inline int scaleAssetsRatio = 1;
    /// Pixels per design unit.
    static inline double scaleToScreen = 1;
    /// Design units of screen beyond the safe area, truncated toward zero.
    static inline int remainderWidth = 0;
    static inline int remainderHeight = 0;
    /// The elf (0-4) that the next head made or picked is cast on; -1 for none.
    static inline int selectedThumb = 0;
    /// The saved-heads library opens in the mode where a head must go before a new one is made.
    static inline bool mustDeleteHeadBeforeNewOne = false;
    /// The query parameter naming the app as the source of the web links it opens.
    static inline std::string utmSourceTag = UTM_SOURCE_TAG;
    /// The head slot (0-9) cast on each elf; -1 is an empty elf.
    static inline std::array<int, NUM_ELVES> casting { -1, -1, -1, -1, -1 };
    static inline std::vector<std::string> latestEmailAddresses;

    /// The screen in design units.
    static double screenWidth() { return SAFE_WIDTH + remainderWidth; }
    static double screenHeight() { return SAFE_HEIGHT + remainderHeight; }

    /// True on Apple devices, judged by the runtime's manufacturer string.
    static bool isIOS(const std::string& manufacturer);
    /// True on iOS 7, where the scene moves below the status bar.
    static bool isIOS7(const std::string& manufacturer, const std::string& osDescription);
    /// Sets `scaleToScreen` and the two remainders for a stage of that many pixels.
    static void computeMetrics(double width, double height);
    /// 1 below 500 pixels of width and on a first-generation iPad, else 2.
    static int chooseAssetScale(double width, const std::string& osDescription);
    /// The source tag for a device: the plain tag on iOS, "Android" appended everywhere else.
    static std::string sourceTagFor(const std::string& manufacturer);
    /// Where the launch picture lies, in pixels: the full-frame canvas fitted to the safe area at
    /// screen scale `scale`, centred on a width x height screen.
    static platform::Rectangle launchPictureRect(double width, double height, double scale);

    /// The casting as the "latestCasting" setting stores it: the five entries joined with "%".
    static std::string castingSetting();
    /// Reads a stored casting into `casting`, elf 0 first; false (casting untouched) when the text
    /// is not five decimal integers joined with "%".
    static bool restoreCasting(const std::string& setting);
};

}
