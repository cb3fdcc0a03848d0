#pragma once

#include "Screen.h"

#include <memory>
#include <scene/EventDispatcher.h>
#include <vector>

namespace scene {
class Button;
class Image;
}

namespace snowtrot {

/// The home screen of a user without saved heads: the title and one big button per photo source
/// the device supports.
class ScreenHome : public Screen {
public:
    ScreenHome();

    void addListeners() override;
    void removeListeners() override;
    void animateIn() override;

    /// The source buttons shown on this visit, left to right.
    const std::vector<std::shared_ptr<scene::Button>>& sourceButtons() const { return shownButtons; }
    bool isNotSupportedLabelShown() const;

private:
    void onSource(const char* event, const char* action);
    void onInfo();

    std::shared_ptr<scene::Image> panel, prompt, title, tagLine, notSupported;
    std::shared_ptr<scene::Button> btnInfo;
    std::vector<std::shared_ptr<scene::Button>> shownButtons;
    std::vector<scene::ScopedConnection> handlers;
};

}
