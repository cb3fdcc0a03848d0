#include "Renderer.h"

#include "RenderSupport.h"
#include "SceneChanges.h"
#include "Texture.h"
#include "TouchProcessor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <platform/Log.h>
#include <platform/RenderDevice.h>
#include <vector>

namespace scene {

namespace {

    // Every live renderer in creation order; the last is the current one.
    std::vector<Renderer*>& liveRenderers()
    {
        static std::vector<Renderer*> renderers;
        return renderers;
    }

}

Renderer::Renderer(platform::RenderDevice& device, platform::Audio* audio, platform::Fonts* fonts,
    double stageWidth, double stageHeight)
    : renderDevice(device)
    , sharedLink(std::make_shared<RenderDeviceLink>(RenderDeviceLink { &device }))
    , audioOut(audio)
    , fontSource(fonts)
    , rootStage(std::make_shared<Stage>(stageWidth, stageHeight))
    , touchProcessor(std::make_unique<TouchProcessor>(*rootStage))
{
    renderDevice.setLogicalSize(stageWidth, stageHeight);
    liveRenderers().push_back(this);
}

Renderer::~Renderer()
{
    // The tree goes first, while this is still the current renderer, so its textures are freed on
    // the device; after that the link is cut and late textures leave the device alone.
    rootObject.reset();
    touchProcessor.reset();
    rootStage.reset();
    frameScheduler.purge();
    sharedLink->device = nullptr;
    std::erase(liveRenderers(), this);
}

Renderer* Renderer::current()
{
    auto& renderers = liveRenderers();
    return renderers.empty() ? nullptr : renderers.back();
}

void Renderer::setRoot(std::shared_ptr<DisplayObject> root)
{
    assert(root && "setRoot needs a root object");
    if (!root) return;
    if (rootObject) rootStage->removeChild(rootObject.get());
    rootObject = std::move(root);
    rootStage->addChild(rootObject);
    rootCreated.emit(*rootObject);
}

void Renderer::setViewport(const Rectangle& pixels)
{
    if (!(pixels == renderDevice.viewport())) markSceneChanged();
    renderDevice.setViewport(pixels);
}

Rectangle Renderer::viewport() const { return renderDevice.viewport(); }

void Renderer::setStageSize(double width, double height)
{
    rootStage->setStageSize(width, height);
    renderDevice.setLogicalSize(width, height);
    invalidate();
}

double Renderer::contentScaleFactor() const
{
    double stageWidth = rootStage->stageWidth();
    return stageWidth > 0 ? viewport().width / stageWidth : 1;
}

void Renderer::nextFrame(double seconds, const platform::PointerEvents& pointers)
{
    if (!started) return;
    processPointers(pointers, seconds);
    advanceTime(seconds);
    // A listener may have stopped the renderer during the frame; then nothing more is drawn.
    if (started) render();
}

void Renderer::processPointers(const platform::PointerEvents& pointers, double seconds)
{
    if (!started) return;
    time += seconds;
    touchProcessor->process(pointers, viewport(), time);
}

void Renderer::advanceTime(double seconds)
{
    if (!started) return;
    frameScheduler.advanceTime(seconds);
    Event enterFrame(Event::ENTER_FRAME, false, seconds);
    rootStage->broadcastEvent(enterFrame);
}

void Renderer::render()
{
    drewLastFrame = false;
    if (presentedChanges == sceneChangeCount && !renderDevice.needsFrame()) return;
    draw();
    renderDevice.present();
    // Counted after drawing: a text field that lays itself out while drawn changes the tree, and
    // the frame after it shows that once more rather than miss it.
    presentedChanges = sceneChangeCount;
    ++framesPresented;
    drewLastFrame = true;
}

platform::Bitmap Renderer::drawToBitmap()
{
    draw();
    // What the device holds now was never presented: a window must show the next frame afresh.
    invalidate();
    return renderDevice.readPixels();
}

platform::Bitmap Renderer::drawToBitmap(const Rectangle& pixels)
{
    // The clip is in stage units; a device pixel more on each side keeps rounding from leaving
    // an edge of the area undrawn.
    const Rectangle view = viewport();
    const double toDeviceX = rootStage->stageWidth() > 0 ? view.width / rootStage->stageWidth() : 1;
    const double toDeviceY = rootStage->stageHeight() > 0 ? view.height / rootStage->stageHeight() : 1;
    const Rectangle stageClip { (pixels.x - 1 - view.x) / toDeviceX, (pixels.y - 1 - view.y) / toDeviceY,
        (pixels.width + 2) / toDeviceX, (pixels.height + 2) / toDeviceY };
    draw(stageClip);
    invalidate();
    platform::Bitmap picture = renderDevice.readPixelArea(pixels);
    // Only the viewport was painted over; the rest of the area is what a whole frame's clearing
    // leaves there.
    const int viewLeft = int(std::lround(view.left())), viewTop = int(std::lround(view.top()));
    const int viewRight = int(std::lround(view.right())), viewBottom = int(std::lround(view.bottom()));
    const int areaLeft = std::max(0, int(std::lround(pixels.left())));
    const int areaTop = std::max(0, int(std::lround(pixels.top())));
    const uint32_t cleared = 0xFF000000 | (rootStage->color() & 0xFFFFFF);
    const int insideLeft = std::clamp(viewLeft - areaLeft, 0, picture.width());
    const int insideRight = std::clamp(viewRight - areaLeft, insideLeft, picture.width());
    const int insideTop = std::clamp(viewTop - areaTop, 0, picture.height());
    const int insideBottom = std::clamp(viewBottom - areaTop, insideTop, picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        auto row = picture.pixels().begin() + ptrdiff_t(y) * picture.width();
        if (y < insideTop || y >= insideBottom) {
            std::fill(row, row + picture.width(), cleared);
            continue;
        }
        std::fill(row, row + insideLeft, cleared);
        std::fill(row + insideRight, row + picture.width(), cleared);
    }
    return picture;
}

void Renderer::draw(const std::optional<Rectangle>& stageClip)
{
    RenderSupport support(renderDevice);
    if (stageClip) {
        // Clearing the whole picture costs a GPU far more than the area needs: only the clip is
        // painted over in the stage's colour, opaque, which leaves there what a clear would.
        renderDevice.setClipRect(std::nullopt);
        support.pushClipRect(*stageClip);
        const float red = float(rootStage->color() >> 16 & 0xFF) / 255.0f;
        const float green = float(rootStage->color() >> 8 & 0xFF) / 255.0f;
        const float blue = float(rootStage->color() & 0xFF) / 255.0f;
        const float right = float(stageClip->right()) + 1, bottom = float(stageClip->bottom()) + 1;
        const float left = float(stageClip->left()) - 1, top = float(stageClip->top()) - 1;
        platform::Vertex corners[4];
        const float xs[4] = { left, right, left, right }, ys[4] = { top, top, bottom, bottom };
        for (int i = 0; i < 4; ++i)
            corners[i] = { xs[i], ys[i], red, green, blue, 1.0f };
        support.drawQuad(corners, platform::NO_TEXTURE);
    } else {
        renderDevice.beginFrame(rootStage->color());
    }
    if (rootStage->visible() && rootStage->alpha() > 0) {
        support.pushMatrix();
        support.transformMatrix(*rootStage);
        rootStage->render(support, 1.0);
        support.popMatrix();
    }
    if (stageClip) support.popClipRect();
    support.finish();
}

Scheduler& globalScheduler()
{
    Renderer* renderer = Renderer::current();
    assert(renderer && "create a Renderer before using the global scheduler");
    if (renderer) return renderer->scheduler();
    // Without a renderer nothing advances this one; it only keeps a release build from crashing.
    static Scheduler orphan;
    static bool told = false;
    if (!told) platform::logError("scene: the global scheduler was used with no renderer");
    told = true;
    return orphan;
}

}
