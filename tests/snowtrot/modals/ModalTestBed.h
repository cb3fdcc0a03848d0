#pragma once

#include <any>
#include <memory>
#include <scene/DisplayObjectContainer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <string>
#include <support/Harness.h>
#include <support/ViewFixture.h>
#include <vector>

namespace testing_modals {

/// An app event that reached the root: its type, its int payload (-1 for none) and the sound
/// played last before it was sent.
struct SeenEvent {
    std::string type;
    int payload = -1;
    std::string soundBefore;
    bool operator==(const SeenEvent&) const = default;
};

/// The view fixture on the scripted 1136 x 640 phone (568 x 320 design units), also recording the
/// modal layer's app events with their int payload and the sound played before each.
struct ModalTestBed : testing_views::ViewFixture {
    std::vector<SeenEvent> events;

    ModalTestBed()
        : ViewFixture(1136, 640, recordedTypes())
    {
        for (const auto& type : recordedTypes()) {
            root->addEventListener(type, [this, type](scene::Event& event) {
                auto& played = harness.soundsPlayed();
                events.push_back(
                    { type, event.dataAs<int>(-1), played.empty() ? std::string() : played.back() });
            });
        }
    }

    static std::vector<std::string> recordedTypes()
    {
        using snowtrot::ModalManager;
        return { ModalManager::OPEN_MODAL, ModalManager::CLOSE_MODAL, ModalManager::REFRESH_MAIN_VIEW,
            snowtrot::Root::EVENT_AUTOCAST_MISSING_HEADS, snowtrot::Root::EVENT_DISPOSE_USER_HEAD };
    }

    /// Routes "openModal" and "closeModal" to a modal layer, as the navigation controller does.
    std::shared_ptr<snowtrot::ModalManager> addModalLayer()
    {
        auto manager = snowtrot::ModalManager::create();
        root->addChild(manager);
        root->addEventListener(snowtrot::ModalManager::OPEN_MODAL,
            [layer = manager.get()](scene::Event& event) { layer->openModal(event.dataAs<int>(-1)); });
        root->addEventListener(snowtrot::ModalManager::CLOSE_MODAL,
            [layer = manager.get()](scene::Event&) { layer->closeModal(); });
        harness.advance(0.5);
        return manager;
    }

    platform::Point centre(const scene::DisplayObject& object) const
    {
        auto bounds = harness.designBounds(object);
        return { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }
    void tap(const scene::DisplayObject& object) { harness.tap(centre(object)); }
};

}
