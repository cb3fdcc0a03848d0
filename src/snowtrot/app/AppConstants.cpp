/*
 * Turns the stage size and device strings into shared layout numbers, and converts the casting to
 * and from its settings text. The metrics are class-wide values, so code reading them before
 * `computeMetrics` sees the defaults of scale 1 and no remainder. `restoreCasting` accepts what
 * `castingSetting` writes.
 */
#include "AppConstants.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace snowtrot {

bool AppConstants::isIOS(const std::string& manufacturer)
{
    return manufacturer.find("iOS") != std::string::npos;
}

bool AppConstants::isIOS7(const std::string& manufacturer, const std::string& osDescription)
{
    // The size test must come first because it guards index 10, which in "iPhone OS 7.0" holds the
    // "7".
    return isIOS(manufacturer) && osDescription.size() > 10 && osDescription[10] == '7';
}

void AppConstants::computeMetrics(double width, double height)
{
    // The smaller ratio keeps the whole safe area on screen: 1136 x 640 gives min(2.37, 2) = 2,
    // leaving a remainder of 568 - 480 = 88 across and 0 down.
    scaleToScreen = std::min(width / SAFE_WIDTH, height / SAFE_HEIGHT);
    remainderWidth = int(width / scaleToScreen - SAFE_WIDTH);
    remainderHeight = int(height / scaleToScreen - SAFE_HEIGHT);
}

int AppConstants::chooseAssetScale(double width, const std::string& osDescription)
{
    std::string lower = osDescription;
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The first-generation iPad has too little texture memory for the 2x art.
    if (lower.find("ipad1") != std::string::npos) return 1;
    return width < 500 ? 1 : 2;
}

std::string AppConstants::sourceTagFor(const std::string& manufacturer)
{
    return isIOS(manufacturer) ? std::string(UTM_SOURCE_TAG) : std::string(UTM_SOURCE_TAG) + "Android";
}

platform::Rectangle AppConstants::launchPictureRect(double width, double height, double scale)
{
    const double pictureWidth = CANVAS_WIDTH * SAFE_WIDTH / CANVAS_SAFE_WIDTH * scale;
    const double pictureHeight = CANVAS_HEIGHT * SAFE_HEIGHT / CANVAS_SAFE_HEIGHT * scale;
    // The offsets go negative when the picture is larger than the screen, so it overhangs equally
    // on both sides.
    return { (width - pictureWidth) / 2, (height - pictureHeight) / 2, pictureWidth, pictureHeight };
}

std::string AppConstants::castingSetting()
{
    std::string text;
    for (size_t elf = 0; elf < casting.size(); ++elf) {
        if (elf > 0) text += '%';
        text += std::to_string(casting[elf]);
    }
    return text;
}

bool AppConstants::restoreCasting(const std::string& setting)
{
    std::array<int, NUM_ELVES> restored {};
    size_t start = 0;
    for (size_t elf = 0; elf < restored.size(); ++elf) {
        size_t end = setting.find('%', start);
        // Each entry but the last needs a "%" after it and the last must have none, so four or six
        // entries are refused.
        if ((elf + 1 < restored.size()) != (end != std::string::npos)) return false;
        if (end == std::string::npos) end = setting.size();
        const char* first = setting.data() + start;
        const char* last = setting.data() + end;
        auto [stop, error] = std::from_chars(first, last, restored[elf]);
        // Requiring the number to end exactly at `last` refuses trailing characters such as "3x".
        if (error != std::errc() || stop != last || first == last) return false;
        // A slot outside the store would point an elf at nothing; such an elf is empty.
        if (restored[elf] < -1 || restored[elf] > 9) restored[elf] = -1;
        start = end + 1;
    }
    casting = restored;
    return true;
}

}
