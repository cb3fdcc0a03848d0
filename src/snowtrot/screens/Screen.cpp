/*
 * Feeds a screen's onTouch from the stage it is attached to, or from the current renderer's stage
 * if it has none; with neither, an earlier connection is dropped.
 */
#include "Screen.h"

#include <scene/Renderer.h>
#include <scene/Stage.h>
#include <scene/TouchEvent.h>

namespace snowtrot {

void Screen::startTouches()
{
    scene::DisplayObject* source = stage();
    if (!source) {
        if (auto* renderer = scene::Renderer::current()) source = &renderer->stage();
    }
    if (!source) {
        touchConnection.disconnect();
        return;
    }
    touchConnection = source->connectScoped(scene::Event::TOUCH, [this](scene::Event& event) {
        if (auto* touches = dynamic_cast<scene::TouchEvent*>(&event)) onTouch(*touches);
    });
}

void Screen::stopTouches() { touchConnection.disconnect(); }

}
