#include "TouchProcessor.h"

#include "Stage.h"
#include "TouchEvent.h"

#include <algorithm>

namespace scene {

namespace {

    bool isPressed(const Touch& touch)
    {
        const TouchPhase phase = touch.phase();
        return phase == TouchPhase::Began || phase == TouchPhase::Moved || phase == TouchPhase::Stationary;
    }

    std::shared_ptr<DisplayObject> owned(DisplayObject* object)
    {
        return object ? object->weak_from_this().lock() : nullptr;
    }

}

TouchProcessor::TouchProcessor(Stage& stage)
    : rootStage(stage)
{
}

void TouchProcessor::process(
    const platform::PointerEvents& pointers, const platform::Rectangle& viewport, double time)
{
    if (pointers.empty()) return;

    // Device pixels to stage units; a viewport without size leaves pixels as they are.
    const double scaleX = viewport.width > 0 ? rootStage.stageWidth() / viewport.width : 1;
    const double scaleY = viewport.height > 0 ? rootStage.stageHeight() / viewport.height : 1;
    std::vector<Sample> samples;
    samples.reserve(pointers.size() * 2);
    for (const platform::PointerEvent& pointer : pointers) {
        const Sample sample { pointer.kind, pointer.id, (pointer.x - viewport.x) * scaleX,
            (pointer.y - viewport.y) * scaleY };
        if (pointer.id == 0) {
            shiftDown = pointer.shift;
            addMouseSample(pointer, sample, samples);
        } else {
            samples.push_back(sample);
        }
    }

    std::erase_if(lastTaps, [time](const Tap& tap) { return time - tap.time > MULTITAP_TIME; });

    roundIds.clear();
    roundTargets.clear();
    bool roundOpen = false;
    for (const Sample& sample : samples) {
        const bool seen = std::ranges::find(roundIds, sample.id) != roundIds.end();
        bool coalesce = false;
        if (seen) {
            // Further moves of a finger in the same round just move it on; any other change of the
            // same finger needs a round of its own.
            const Touch* touch = findTouch(sample.id);
            coalesce = touch
                && ((sample.kind == Kind::Move && touch->phase() == TouchPhase::Moved)
                    || (sample.kind == Kind::Hover && touch->phase() == TouchPhase::Hover));
            if (!coalesce) {
                dispatchRound();
                roundOpen = false;
            }
        }
        if (!roundOpen) {
            // Previous locations are those of the previous event, so a finger that rests while
            // another moves shows no movement of its own.
            for (Touch& touch : touches) {
                if (touch.phase() == TouchPhase::Began || touch.phase() == TouchPhase::Moved)
                    touch.setPhase(TouchPhase::Stationary);
                touch.setPreviousLocation(touch.globalX(), touch.globalY());
            }
            roundOpen = true;
        }
        if (apply(sample, time, coalesce) && !coalesce) roundIds.push_back(sample.id);
    }
    if (roundOpen) dispatchRound();
}

void TouchProcessor::addMouseSample(
    const platform::PointerEvent& pointer, const Sample& mouse, std::vector<Sample>& out)
{
    if (pointer.ctrl && !ctrlDown) mirrorCentre = { rootStage.stageWidth() / 2, rootStage.stageHeight() / 2 };
    if (!pointer.ctrl && mirrorPressed) {
        out.push_back({ Kind::Up, MIRROR_ID, mirrorPoint.x, mirrorPoint.y });
        mirrorPressed = false;
    }
    ctrlDown = pointer.ctrl;

    out.push_back(mouse);
    if (mouse.kind == Kind::Down)
        mousePressed = true;
    else if (mouse.kind == Kind::Up || mouse.kind == Kind::Hover)
        mousePressed = false;

    if (pointer.ctrl) {
        // With Shift the centre travels with the mouse, so both fingers keep their distance.
        if (pointer.shift && lastMouse) {
            mirrorCentre.x += mouse.x - lastMouse->x;
            mirrorCentre.y += mouse.y - lastMouse->y;
        }
        mirrorPoint = { 2 * mirrorCentre.x - mouse.x, 2 * mirrorCentre.y - mouse.y };
        const Sample mirror { mouse.kind, MIRROR_ID, mirrorPoint.x, mirrorPoint.y };
        switch (mouse.kind) {
        case Kind::Down:
            out.push_back(mirror);
            mirrorPressed = true;
            break;
        case Kind::Move:
            if (mirrorPressed) {
                out.push_back(mirror);
            } else if (mousePressed) {
                // Ctrl pressed in the middle of a drag: the second finger lands now.
                out.push_back({ Kind::Down, MIRROR_ID, mirrorPoint.x, mirrorPoint.y });
                mirrorPressed = true;
            }
            break;
        case Kind::Up:
        case Kind::Hover:
            if (mirrorPressed) out.push_back({ Kind::Up, MIRROR_ID, mirrorPoint.x, mirrorPoint.y });
            mirrorPressed = false;
            break;
        }
    }
    lastMouse = Point { mouse.x, mouse.y };
}

bool TouchProcessor::apply(const Sample& sample, double time, bool coalesce)
{
    Touch* touch = findTouch(sample.id);
    const bool isNew = touch == nullptr;
    if (isNew) {
        // Only a press or a hover brings a finger in; a move or release of one we never saw
        // press (it went down before we started listening) is dropped.
        if (sample.kind != Kind::Down && sample.kind != Kind::Hover) return false;
        touches.emplace_back(sample.id);
        touch = &touches.back();
        touch->setLocation(sample.x, sample.y);
        touch->setPreviousLocation(sample.x, sample.y);
    }

    const double previousX = touch->previousGlobalX(), previousY = touch->previousGlobalY();
    auto moveTo = [&] {
        touch->setLocation(sample.x, sample.y);
        if (coalesce) touch->setPreviousLocation(previousX, previousY);
    };

    switch (sample.kind) {
    case Kind::Down:
        if (isPressed(*touch)) {
            moveTo();
            touch->setPhase(TouchPhase::Moved);
            break;
        }
        if (!isNew) touch->setLocation(sample.x, sample.y);
        touch->setPhase(TouchPhase::Began);
        setTargetAt(*touch);
        countTap(*touch, time);
        break;
    case Kind::Move:
        if (!isPressed(*touch)) return false;
        moveTo();
        touch->setPhase(TouchPhase::Moved);
        break;
    case Kind::Up:
        if (!isPressed(*touch)) return false;
        touch->setLocation(sample.x, sample.y);
        touch->setPhase(TouchPhase::Ended);
        break;
    case Kind::Hover:
        if (isPressed(*touch)) {
            // The release went missing (it happened outside the window, say): end the touch here.
            touch->setLocation(sample.x, sample.y);
            touch->setPhase(TouchPhase::Ended);
            break;
        }
        // The object the pointer leaves hears about it too, so it can drop its hover look.
        if (auto previousTarget = owned(touch->target())) roundTargets.push_back(std::move(previousTarget));
        if (!isNew) moveTo();
        touch->setPhase(TouchPhase::Hover);
        setTargetAt(*touch);
        break;
    }
    touch->setTimestamp(time);
    return true;
}

Touch* TouchProcessor::findTouch(int id)
{
    for (Touch& touch : touches) {
        if (touch.id() == id) return &touch;
    }
    return nullptr;
}

void TouchProcessor::setTargetAt(Touch& touch)
{
    touch.setTarget(owned(rootStage.hitTest({ touch.globalX(), touch.globalY() }, true)));
}

void TouchProcessor::countTap(Touch& touch, double time)
{
    int count = 1;
    auto nearby = std::ranges::find_if(lastTaps, [&](const Tap& tap) {
        const double dx = tap.x - touch.globalX(), dy = tap.y - touch.globalY();
        return dx * dx + dy * dy <= MULTITAP_DISTANCE * MULTITAP_DISTANCE;
    });
    if (nearby != lastTaps.end()) {
        count = nearby->count + 1;
        lastTaps.erase(nearby);
    }
    touch.setTapCount(count);
    lastTaps.push_back({ time, touch.globalX(), touch.globalY(), count });
}

void TouchProcessor::dispatchRound()
{
    // Every target hears one event that carries all current touches. Objects above several
    // targets hear it once; the event's target is the first touched object below them.
    std::vector<std::shared_ptr<DisplayObject>> targets = std::move(roundTargets);
    roundTargets.clear();
    for (int id : roundIds) {
        const Touch* touch = findTouch(id);
        if (auto target = owned(touch ? touch->target() : nullptr)) targets.push_back(std::move(target));
    }
    roundIds.clear();

    TouchEvent event(touches, shiftDown, ctrlDown);
    std::erase_if(touches, [](const Touch& touch) { return touch.phase() == TouchPhase::Ended; });

    std::vector<const EventDispatcher*> visited;
    for (size_t i = 0; i < targets.size(); ++i) {
        DisplayObject* target = targets[i].get();
        if (std::find(targets.begin(), targets.begin() + i, targets[i]) != targets.begin() + i) continue;
        // Each finger's way up is fixed first; listeners may rearrange the tree while it runs.
        std::vector<EventDispatcher::ChainLink> chain;
        for (const EventDispatcher* object = target; object; object = object->bubbleParent())
            chain.push_back(object->link());
        EventDispatcher::clearStops(event);
        EventDispatcher::setTarget(event, target);
        for (const auto& link : chain) {
            if (link.alive.expired() || std::ranges::find(visited, link.dispatcher) != visited.end())
                continue;
            visited.push_back(link.dispatcher);
            link.dispatcher->invokeListeners(event);
            if (event.stopsPropagation()) break;
        }
    }
}

}
