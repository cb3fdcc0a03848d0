#pragma once

#include "DisplayObject.h"

#include <optional>
#include <vector>

namespace platform {
class RenderDevice;
}

namespace scene {

class RenderBatch;

/// A display object with ordered children (index 0 is drawn first, at the bottom). Adding a child
/// that has another parent moves it here. The child list may change while events are dispatched
/// or touches processed: those walk a snapshot.
class DisplayObjectContainer : public DisplayObject {
public:
    DisplayObjectContainer();
    ~DisplayObjectContainer() override;

    /// Adds on top, or moves the child to the top when it is already here.
    DisplayObject& addChild(std::shared_ptr<DisplayObject> child);
    DisplayObject& addChildAt(std::shared_ptr<DisplayObject> child, int index);
    /// Detaches the child; nothing happens when it is not a child of this container.
    void removeChild(DisplayObject* child);
    void removeChildAt(int index);
    void removeChildren();
    std::shared_ptr<DisplayObject> getChildAt(int index) const;
    std::shared_ptr<DisplayObject> getChildByName(const std::string& name) const;
    /// -1 when the object is not a direct child.
    int getChildIndex(const DisplayObject* child) const;
    void setChildIndex(DisplayObject* child, int index);
    void swapChildren(DisplayObject* first, DisplayObject* second);
    /// True for the container itself and anything under it.
    bool contains(const DisplayObject* object) const;
    int numChildren() const { return int(childList.size()); }
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return childList; }

    /// Limits drawing and hit tests of the children to a rectangle in this container's coordinates.
    void setClipRect(std::optional<Rectangle> clip) { setChanged(clipArea, clip); }
    const std::optional<Rectangle>& clipRect() const { return clipArea; }

    /// Records what the subtree draws now and keeps drawing that record, whatever changes below,
    /// until `flatten` is called again or `unflatten` lifts it.
    void flatten();
    void unflatten();
    bool isFlattened() const;

    /// Sends the event to this container and every object below it (not bubbling).
    void broadcastEvent(Event& event);

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    DisplayObject* hitTest(Point local, bool forTouch = false) override;
    void render(RenderSupport& support, double parentAlpha) override;

private:
    void renderChildren(RenderSupport& support, double alpha);
    /// Records what the children draw now into flattened.
    void recordFlattened(platform::RenderDevice& device);

    std::vector<std::shared_ptr<DisplayObject>> childList;
    std::optional<Rectangle> clipArea;
    std::unique_ptr<RenderBatch> flattened;
    // Set when flatten ran with no renderer to record through; the next render records.
    bool flattenPending = false;
};

/// The plain container the app builds its screens and widgets from.
class Sprite : public DisplayObjectContainer { };

}
