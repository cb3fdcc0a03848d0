/*
 * Keeps an ordered, owning list of children and carries tree changes, events, bounds, hit tests
 * and drawing through it. Adding links the child before its events go out, while removing sends
 * the events first and unlinks afterwards, so that listeners find the child in the tree. Drawing
 * runs from index 0 upwards and hit testing from the last index down, so what is painted on top is
 * hit first. A flattened container draws a recorded batch in place of its live children.
 */
#include "DisplayObjectContainer.h"

#include "RenderSupport.h"
#include "Renderer.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <platform/Log.h>

namespace scene {

namespace {

    /// Sends a non-bubbling event to an object and, when it is a container, everything below it.
    void broadcastTo(DisplayObject& object, Event& event)
    {
        // A container's broadcast already covers the container itself, so a dispatchEvent as well
        // would reach its listeners twice.
        if (auto* container = dynamic_cast<DisplayObjectContainer*>(&object))
            container->broadcastEvent(event);
        else
            object.dispatchEvent(event);
    }

}

// Defined here because the unique_ptr member needs the complete RenderBatch, which the header only
// declares.
DisplayObjectContainer::DisplayObjectContainer() = default;

DisplayObjectContainer::~DisplayObjectContainer()
{
    // Children that outlive us (someone else still holds them) must not point back here.
    for (auto& child : childList) {
        if (child->parentContainer == this) child->setParent(nullptr);
    }
}

DisplayObject& DisplayObjectContainer::addChild(std::shared_ptr<DisplayObject> child)
{
    return addChildAt(std::move(child), numChildren());
}

DisplayObject& DisplayObjectContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index)
{
    assert(child && "addChild needs an object: make it with std::make_shared first");
    // With asserts compiled out, null becomes a logged no-op and stays out of childList, whose
    // entries are dereferenced unchecked elsewhere.
    if (!child) {
        platform::logError("addChild: no object given");
        return *this;
    }
    DisplayObject* const raw = child.get();
    // A cycle would make walks up the parents endless, here and in contains, and its shared_ptrs
    // would keep each other alive.
    for (const DisplayObject* ancestor = this; ancestor; ancestor = ancestor->parentContainer) {
        if (ancestor == raw) {
            assert(false && "addChild: an object cannot be added to itself or to something below it");
            platform::logError("addChild: an object cannot be added to itself or below itself");
            return *raw;
        }
    }
    assert(index >= 0 && index <= numChildren() && "addChildAt: index must lie in 0..numChildren()");
    index = std::clamp(index, 0, numChildren());

    if (raw->parentContainer == this) {
        // numChildren() still counts the child itself, so its highest possible index is one less:
        // in a list of 3, addChild passes 3 and the child ends at 2. Such a move sends no events.
        setChildIndex(raw, std::min(index, numChildren() - 1));
        return *raw;
    }
    raw->removeFromParent();
    // A "removed" listener that put the object somewhere else has the last word.
    if (raw->parentContainer) return *raw;
    // Listeners that ran during the removal may have shortened this list, so the index is limited
    // again before it becomes an iterator.
    index = std::clamp(index, 0, numChildren());
    childList.insert(childList.begin() + index, std::move(child));
    // Set before the events go out, because ADDED bubbles up through the parent.
    raw->setParent(this);
    markSceneChanged();

    raw->dispatchEventWith(Event::ADDED, true);
    if (raw->isOnStage()) {
        Event addedToStage(Event::ADDED_TO_STAGE);
        broadcastTo(*raw, addedToStage);
    }
    return *raw;
}

void DisplayObjectContainer::removeChild(DisplayObject* child)
{
    const int index = getChildIndex(child);
    if (index >= 0) removeChildAt(index);
}

void DisplayObjectContainer::removeChildAt(int index)
{
    assert(index >= 0 && index < numChildren() && "removeChildAt: index must lie in 0..numChildren()-1");
    if (index < 0 || index >= numChildren()) return;
    // Held here: the events below still need the object, and it may be our last owner's only copy.
    const std::shared_ptr<DisplayObject> child = childList[index];
    // Sent while the child is still linked, so REMOVED can bubble up through this container and
    // its ancestors.
    child->dispatchEventWith(Event::REMOVED, true);
    if (child->isOnStage()) {
        Event removedFromStage(Event::REMOVED_FROM_STAGE);
        broadcastTo(*child, removedFromStage);
    }
    // Listeners may have reordered the list, or removed the child already.
    auto found = std::ranges::find(childList, child);
    if (found != childList.end()) {
        childList.erase(found);
        if (child->parentContainer == this) child->setParent(nullptr);
        markSceneChanged();
    }
}

void DisplayObjectContainer::removeChildren()
{
    // The copy keeps the loop valid and the children alive while listeners change childList.
    // Children that a listener moved elsewhere fail the parent check, and ones added meanwhile
    // stay.
    const auto snapshot = childList;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if ((*it)->parentContainer == this) removeChild(it->get());
    }
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildAt(int index) const
{
    if (index < 0 || index >= numChildren()) return nullptr;
    return childList[index];
}

std::shared_ptr<DisplayObject> DisplayObjectContainer::getChildByName(const std::string& name) const
{
    for (const auto& child : childList) {
        if (child->name() == name) return child;
    }
    return nullptr;
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const
{
    for (size_t i = 0; i < childList.size(); ++i) {
        if (childList[i].get() == child) return int(i);
    }
    return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index)
{
    const int oldIndex = getChildIndex(child);
    assert(oldIndex >= 0 && "setChildIndex: the object is not a child of this container");
    if (oldIndex < 0) return;
    index = std::clamp(index, 0, numChildren() - 1);
    if (index == oldIndex) return;
    auto moved = childList[oldIndex];
    childList.erase(childList.begin() + oldIndex);
    // After the erase the index counts places in the shorter list, so it is the final position:
    // moving A to 2 in A B C D leaves B C D and then gives B C A D.
    childList.insert(childList.begin() + index, std::move(moved));
    markSceneChanged();
}

void DisplayObjectContainer::swapChildren(DisplayObject* first, DisplayObject* second)
{
    const int firstIndex = getChildIndex(first);
    const int secondIndex = getChildIndex(second);
    assert(firstIndex >= 0 && secondIndex >= 0
        && "swapChildren: both objects must be children of this container");
    if (firstIndex < 0 || secondIndex < 0) return;
    if (firstIndex == secondIndex) return;
    std::swap(childList[firstIndex], childList[secondIndex]);
    markSceneChanged();
}

bool DisplayObjectContainer::contains(const DisplayObject* object) const
{
    for (; object; object = object->parentContainer) {
        if (object == this) return true;
    }
    return false;
}

void DisplayObjectContainer::flatten()
{
    // A new batch each time, so calling flatten again refreshes the picture. Without a current
    // renderer the recording waits for the next render and shows the children as they are then.
    flattened = std::make_unique<RenderBatch>();
    flattenPending = true;
    markSceneChanged();
    if (Renderer* renderer = Renderer::current()) recordFlattened(renderer->device());
}

void DisplayObjectContainer::unflatten()
{
    if (flattened) markSceneChanged();
    flattened.reset();
    flattenPending = false;
}

bool DisplayObjectContainer::isFlattened() const { return flattened != nullptr; }

void DisplayObjectContainer::recordFlattened(platform::RenderDevice& device)
{
    // A support of its own, so that recording never nests inside another container's recording.
    // Our own alpha, transform and clip stay live; only what lies below is frozen.
    RenderSupport support(device);
    support.beginRecording(*flattened);
    // Recorded at alpha 1 because render multiplies the live alpha in when it draws the batch: a
    // child at 0.8 under a combined alpha of 0.25 comes out at 0.2.
    renderChildren(support, 1);
    support.endRecording();
    flattenPending = false;
}

void DisplayObjectContainer::broadcastEvent(Event& event)
{
    // Everyone who listens is found first; objects that leave the subtree meanwhile are skipped.
    std::vector<std::pair<DisplayObject*, ChainLink>> receivers;
    auto collect = [&](auto&& self, DisplayObject& object) -> void {
        // The link carries a life watch, and an owning pointer where the object offers one, so the
        // bare pointer can be checked before use.
        if (object.hasEventListener(event.type())) receivers.emplace_back(&object, object.link());
        if (auto* container = dynamic_cast<DisplayObjectContainer*>(&object)) {
            for (const auto& child : container->childList)
                self(self, *child);
        }
    };
    collect(collect, *this);
    const auto alive = lifeToken.watch();
    for (auto& [object, link] : receivers) {
        // Must come first: once this container is gone, contains would read a destroyed object.
        if (alive.expired()) return;
        if (link.alive.expired() || !contains(object)) continue;
        // Clears the stop flags and makes the receiver the target, so a listener that stops the
        // event affects only its own object.
        object->deliverAlone(event, object);
    }
}

Rectangle DisplayObjectContainer::getBounds(const DisplayObject* targetSpace) const
{
    Rectangle bounds;
    if (childList.empty()) {
        bounds = DisplayObject::getBounds(targetSpace);
    } else {
        // Starting at infinity lets the first child set all four edges: children spanning 0..10
        // and 5..30 give left 0 and width 30.
        double left = std::numeric_limits<double>::infinity(), top = left;
        double right = -left, bottom = -left;
        for (const auto& child : childList) {
            const Rectangle childBounds = child->getBounds(targetSpace);
            left = std::min(left, childBounds.left());
            top = std::min(top, childBounds.top());
            right = std::max(right, childBounds.right());
            bottom = std::max(bottom, childBounds.bottom());
        }
        bounds = { left, top, right - left, bottom - top };
    }
    if (clipArea)
        bounds = bounds.intersection(transformedBounds(getTransformationMatrix(targetSpace), *clipArea));
    return bounds;
}

DisplayObject* DisplayObjectContainer::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    if (clipArea && !clipArea->contains(local)) return nullptr;
    for (int i = numChildren() - 1; i >= 0; --i) {
        DisplayObject& child = *childList[i];
        const Matrix matrix = child.transformationMatrix();
        // A child squashed to nothing covers no point.
        if (matrix.determinant() == 0) continue;
        // The point comes in this container's coordinates and the child expects it in its own,
        // hence the inverse matrix.
        if (DisplayObject* hit = child.hitTest(matrix.inverted().transformPoint(local), forTouch)) return hit;
    }
    // A gap between children is no hit: the container does not answer for itself.
    return nullptr;
}

void DisplayObjectContainer::render(RenderSupport& support, double parentAlpha)
{
    const double alpha = parentAlpha * this->alpha();
    if (clipArea) {
        // Leaves before the push, so that pushClipRect and popClipRect stay paired.
        if (clipArea->isEmpty()) return;
        support.pushClipRect(*clipArea);
    }
    if (flattened) {
        if (flattenPending) recordFlattened(support.device());
        support.drawBatch(*flattened, alpha);
    } else {
        renderChildren(support, alpha);
    }
    if (clipArea) support.popClipRect();
}

void DisplayObjectContainer::renderChildren(RenderSupport& support, double alpha)
{
    for (size_t i = 0; i < childList.size(); ++i) {
        DisplayObject& child = *childList[i];
        if (!child.visible() || child.alpha() <= 0) continue;
        support.pushMatrix();
        support.transformMatrix(child);
        child.render(support, alpha);
        support.popMatrix();
    }
}

}
