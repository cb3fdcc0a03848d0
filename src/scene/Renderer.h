#pragma once

#include "Scheduler.h"
#include "Stage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Input.h>
#include <platform/Signal.h>

namespace platform {
class Audio;
class Fonts;
class RenderDevice;
}

namespace scene {

class TouchProcessor;
struct RenderDeviceLink;

/// The GPU scene: a stage with one root object, the global scheduler, touch processing and
/// rendering onto a device. One frame is `nextFrame(dt, pointers)`: touches, then the scheduler,
/// then "enterFrame" to every object on the stage, then drawing. A stopped renderer does none of it.
/// A frame in which nothing that shows changed (see SceneChanges.h) is not drawn: the device keeps
/// the last picture.
class Renderer {
public:
    Renderer(platform::RenderDevice& device, platform::Audio* audio, platform::Fonts* fonts,
        double stageWidth, double stageHeight);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The renderer most recently created and still alive; textures, text fields and the global
    /// scheduler are reached through it.
    static Renderer* current();

    /// Puts the root object on the stage and sends `rootCreated`.
    void setRoot(std::shared_ptr<DisplayObject> root);
    DisplayObject* root() const { return rootObject.get(); }
    platform::Signal<DisplayObject&> rootCreated;

    Stage& stage() { return *rootStage; }
    Scheduler& scheduler() { return frameScheduler; }
    platform::RenderDevice& device() { return renderDevice; }
    platform::Audio* audio() { return audioOut; }
    platform::Fonts* fonts() { return fontSource; }
    /// The device as textures hold it: cut off when this renderer goes away.
    const std::shared_ptr<RenderDeviceLink>& deviceLink() const { return sharedLink; }

    /// Starting again draws the next frame: the device may have lost its picture meanwhile.
    void start()
    {
        started = true;
        invalidate();
    }
    void stop() { started = false; }
    bool isStarted() const { return started; }

    /// The device pixels the stage is drawn into, and the logical stage size.
    void setViewport(const Rectangle& pixels);
    Rectangle viewport() const;
    void setStageSize(double width, double height);
    /// Device pixels per stage unit (horizontal).
    double contentScaleFactor() const;

    /// One whole frame; pointer positions are in device pixels.
    void nextFrame(double seconds, const platform::PointerEvents& pointers = {});
    /// Handles pointer samples as touches without advancing time.
    void processPointers(const platform::PointerEvents& pointers, double seconds = 0);
    void advanceTime(double seconds);
    /// Draws the stage and presents it, unless nothing changed since the last frame it presented
    /// and the device needs no frame of its own.
    void render();
    /// Draws the stage as it is now, whatever changed, and returns the picture at device pixels.
    platform::Bitmap drawToBitmap();
    /// The same for one rectangle of whole device pixels inside the output: only what shows there
    /// is drawn and read, and the rest of the device's picture is left undefined.
    platform::Bitmap drawToBitmap(const Rectangle& pixels);
    /// The next render draws even when nothing changed.
    void invalidate() { presentedChanges.reset(); }
    /// Frames presented so far, and whether the last render drew one.
    int presentedFrames() const { return framesPresented; }
    bool lastFrameDrawn() const { return drewLastFrame; }

private:
    void draw(const std::optional<Rectangle>& stageClip = std::nullopt);

    platform::RenderDevice& renderDevice;
    std::shared_ptr<RenderDeviceLink> sharedLink;
    platform::Audio* audioOut;
    platform::Fonts* fontSource;
    std::shared_ptr<Stage> rootStage;
    std::shared_ptr<DisplayObject> rootObject;
    Scheduler frameScheduler;
    std::unique_ptr<TouchProcessor> touchProcessor;
    bool started = false;
    double time = 0;
    // The change count when the picture on the device was presented; none: draw the next frame.
    std::optional<uint64_t> presentedChanges;
    int framesPresented = 0;
    bool drewLastFrame = false;
};

/// The global scheduler of the current renderer.
Scheduler& globalScheduler();

}
