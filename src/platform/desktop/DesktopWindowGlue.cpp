/*
 * Joins the SDL window to the desktop services in both directions. On the way in, the bridge
 * listens to raw SDL events and passes them to the photo chooser while it is open, otherwise to
 * the text fields and the photo library. On the way out, a wrapper around the render device
 * forwards the app's drawing unchanged and adds the text fields, then the chooser, just before the
 * frame is presented. Both sides share the same chooser and text input, which they borrow, so
 * those must outlive the bridge and the wrapper.
 */
#include "DesktopWindowGlue.h"

#include "DesktopPhotoChooser.h"
#include "DesktopRuntime.h"
#include "DesktopServices.h"
#include "DesktopTextInput.h"

#include <SDL.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <platform/Log.h>
#include <platform/UiQueue.h>
#include <string>
#include <vector>

namespace platform {

// The runtime and services are held by reference and used again in the destructor, so both must
// outlive the bridge. The chooser may be null; a browse then opens nothing here and events go
// straight to the fields and the library.
DesktopEventBridge::DesktopEventBridge(
    DesktopRuntime& runtime, DesktopServices& services, DesktopPhotoChooser* chooser)
    : desktopRuntime(runtime)
    , desktopServices(services)
    , photoChooser(chooser)
{
    // A browse of the --photos folder waits for a choice: the chooser is shown after the browse
    // call returns, and the app hears no touch or key until it closes.
    const auto alive = lifeToken.watch();
    chooserListener = services.photoLibrary().chooserOpened.connect([this, alive] {
        postToUiThread([this, alive] {
            // The job runs later, when the bridge may be gone or the browse already ended. The
            // life check has to come first, because the other two read members of the bridge.
            if (alive.expired() || !photoChooser || !desktopServices.photoLibrary().isChoosing()) return;
            photoChooser->open(desktopServices.photoLibrary().photos());
            desktopRuntime.setInputBlocked(true);
        });
    });
    // Shared by the mouse and Escape paths, and copied into the event listener because this local
    // ends with the constructor. An empty index means the choice was cancelled.
    auto finishChoice = [this](std::optional<size_t> index) {
        // The chooser is closed and input released before the library is told, so code that reacts
        // to the choice finds the app usable again. The index is a copy and stays valid after the
        // close.
        photoChooser->close();
        desktopRuntime.setInputBlocked(false);
        if (index)
            desktopServices.photoLibrary().choose(*index);
        else
            desktopServices.photoLibrary().cancelChoice();
    };
    DesktopServices* bundle = &services;
    DesktopRuntime* window = &runtime;
    listener = runtime.sdlEvent.connect([this, bundle, window, finishChoice](const SDL_Event& event) {
        // Window coordinates to device pixels: the window may show the stage shrunk or grown.
        auto x = [&] { return window->toStageX(event.button.x); };
        // Both lambdas read `event.button` only when called, and only mouse-button branches call
        // them: SDL_Event is a union, so those bytes mean something else in other events. With a
        // 320-pixel-wide window showing a 640-pixel stage, an x of 100 becomes 200.
        auto y = [&] { return window->toStageY(event.button.y); };
        // An open chooser acts on the release of the left button and on Escape. A click that hits
        // neither a photo nor the cancel area leaves it open.
        if (photoChooser && photoChooser->isOpen()) {
            if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
                auto hit = photoChooser->click(x(), y(), window->stageWidth(), window->stageHeight());
                if (hit && hit->kind == DesktopPhotoChooser::Click::Kind::Photo)
                    finishChoice(hit->index);
                else if (hit && hit->kind == DesktopPhotoChooser::Click::Kind::Cancel)
                    finishChoice(std::nullopt);
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
                finishChoice(std::nullopt);
            }
            // Stops other events from reaching a text field behind the chooser, including the
            // click or key that has just closed it. Dropped files go on to the switch, since their
            // text must still be freed.
            if (event.type != SDL_DROPFILE) return;
        }
        switch (event.type) {
        case SDL_DROPFILE:
            if (event.drop.file) bundle->photoLibrary().offerDroppedFile(event.drop.file);
            // The runtime leaves drop events alone; the text SDL made is freed here.
            SDL_free(event.drop.file);
            break;
        case SDL_TEXTINPUT:
            bundle->textInput().handleTextInput(event.text.text);
            break;
        case SDL_KEYDOWN:
            bundle->textInput().handleKeyDown(DesktopTextInput::keyCodeFromSdl(event.key.keysym.sym));
            break;
        case SDL_KEYUP:
            bundle->textInput().handleKeyUp(DesktopTextInput::keyCodeFromSdl(event.key.keysym.sym));
            break;
        case SDL_MOUSEBUTTONDOWN: {
            // Only a left press of a real mouse moves the focus; presses SDL synthesizes from
            // touches are passed over.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            bundle->textInput().handlePointerDown(x(), y());
            break;
        }
        default:
            break;
        }
    });
}

DesktopEventBridge::~DesktopEventBridge()
{
    // Both listeners capture `this`, so they must not stay connected after the bridge is gone.
    // Jobs already posted to the UI queue are not removed here; their life check stops them.
    desktopRuntime.sdlEvent.disconnect(listener);
    desktopServices.photoLibrary().chooserOpened.disconnect(chooserListener);
}

namespace {

    // Owns the wrapped device and draws the overlays through it, so they use the same viewport and
    // logical size as the app. The chooser's texture is kept between frames, while those of the
    // text fields last for one draw.
    class OverlayingRenderDevice : public RenderDevice {
    public:
        OverlayingRenderDevice(std::unique_ptr<RenderDevice> inner, DesktopTextInput& textInput,
            DesktopPhotoChooser* chooser, const DesktopRuntime* runtime)
            : innerDevice(std::move(inner))
            , textField(textInput)
            , photoChooser(chooser)
            , desktopRuntime(runtime)
        {
        }
        // The destructor body runs before the members are destroyed, so the inner device still
        // exists to release the texture.
        ~OverlayingRenderDevice() override { forgetChooserPicture(); }
        OverlayingRenderDevice(const OverlayingRenderDevice&) = delete;
        OverlayingRenderDevice& operator=(const OverlayingRenderDevice&) = delete;

        TextureId createTexture(const Bitmap& bitmap, bool smoothing) override
        {
            return innerDevice->createTexture(bitmap, smoothing);
        }
        bool updateTexture(TextureId texture, const Bitmap& bitmap) override
        {
            return innerDevice->updateTexture(texture, bitmap);
        }
        void destroyTexture(TextureId texture) override { innerDevice->destroyTexture(texture); }
        int pixelWidth() const override { return innerDevice->pixelWidth(); }
        int pixelHeight() const override { return innerDevice->pixelHeight(); }
        void setViewport(const Rectangle& pixels) override { innerDevice->setViewport(pixels); }
        Rectangle viewport() const override { return innerDevice->viewport(); }
        void setLogicalSize(double width, double height) override
        {
            // Remembered because the overlays are measured in device pixels but drawn in logical
            // units, and the ratio between them needs this size.
            logicalWidth = width;
            logicalHeight = height;
            innerDevice->setLogicalSize(width, height);
        }
        void beginFrame(uint32_t clearRgb) override { innerDevice->beginFrame(clearRgb); }
        void setClipRect(const std::optional<Rectangle>& logical) override
        {
            innerDevice->setClipRect(logical);
        }
        void drawTriangles(TextureId texture, const Vertex* vertices, int vertexCount, const int* indices,
            int indexCount) override
        {
            innerDevice->drawTriangles(texture, vertices, vertexCount, indices, indexCount);
        }
        void present() override
        {
            // Must come after the app's drawing and before the inner present, so the overlays lie
            // on top and belong to the same frame.
            drawOverlays();
            innerDevice->present();
        }
        Bitmap readPixels() override { return innerDevice->readPixels(); }
        Bitmap readPixelArea(const Rectangle& pixels) override { return innerDevice->readPixelArea(pixels); }
        /// The fields (a blinking caret, typed text) and the chooser change outside the scene, so
        /// every frame is drawn while one of them shows.
        bool needsFrame() const override
        {
            if (innerDevice->needsFrame() || (photoChooser && photoChooser->isOpen())) return true;
            for (const TextField* field : textField.fields())
                if (field->isAttached() && field->visible()) return true;
            return false;
        }

    private:
        void drawOverlays()
        {
            // Fields first, so an open chooser covers them.
            drawTextFields();
            drawChooser();
        }

        /// The chooser covers the whole stage, status-bar margin included. Its picture is drawn
        /// again only when it changed (a thumbnail arrived, a page turned), not in every frame.
        void drawChooser()
        {
            if (!photoChooser || !photoChooser->isOpen() || !desktopRuntime) {
                // Frees the texture on the first present after the chooser closes, not at the
                // moment of closing.
                forgetChooserPicture();
                return;
            }
            const int width = desktopRuntime->stageWidth(), height = desktopRuntime->stageHeight();
            const Rectangle view = innerDevice->viewport();
            if (view.width <= 0 || view.height <= 0 || width <= 0 || height <= 0) return;
            // The cached picture is valid for one revision at one stage size; a change in either
            // makes a new one. If the upload failed, the handle is still NO_TEXTURE and the next
            // frame tries again.
            if (chooserTexture == NO_TEXTURE || chooserRevision != photoChooser->revision()
                || chooserWidth != width || chooserHeight != height) {
                // The old texture is released before its handle is overwritten, otherwise it would
                // leak.
                forgetChooserPicture();
                chooserTexture = innerDevice->createTexture(photoChooser->picture(width, height), true);
                chooserRevision = photoChooser->revision();
                chooserWidth = width;
                chooserHeight = height;
            }
            const TextureId texture = chooserTexture;
            if (texture == NO_TEXTURE) return;
            // The view's sides are known to be positive here. Until a logical size has been set,
            // one logical unit counts as one pixel.
            const double toLogicalX = logicalWidth > 0 ? logicalWidth / view.width : 1;
            const double toLogicalY = logicalHeight > 0 ? logicalHeight / view.height : 1;
            // Logical coordinates start at the viewport's corner, so the stage's corner can be
            // negative. With a 640 by 1136 stage, a viewport of 640 by 1096 at y 40 and a logical
            // size of 320 by 548, both scales are 0.5: top is -20, bottom 548, left 0 and right
            // 320.
            const float left = float(-view.x * toLogicalX), top = float(-view.y * toLogicalY);
            const float right = float((width - view.x) * toLogicalX),
                        bottom = float((height - view.y) * toLogicalY);
            const Vertex corners[4] { { left, top, 1, 1, 1, 1, 0, 0 }, { right, top, 1, 1, 1, 1, 1, 0 },
                { left, bottom, 1, 1, 1, 1, 0, 1 }, { right, bottom, 1, 1, 1, 1, 1, 1 } };
            // The corners run top left, top right, bottom left, bottom right; the two triangles
            // share the edge from top right to bottom left.
            const int indices[6] { 0, 1, 2, 1, 3, 2 };
            // A clip left by the app's last drawing would cut the chooser off.
            innerDevice->setClipRect(std::nullopt);
            innerDevice->drawTriangles(texture, corners, 4, indices, 6);
        }

        void forgetChooserPicture()
        {
            if (chooserTexture != NO_TEXTURE) innerDevice->destroyTexture(chooserTexture);
            chooserTexture = NO_TEXTURE;
        }

        void drawTextFields()
        {
            auto overlays = textField.overlays();
            if (overlays.empty()) return;
            const Rectangle view = innerDevice->viewport();
            // Unlike the chooser's drawing, this does not give up on an empty viewport, so the
            // view's size is checked here to avoid dividing by zero.
            const double toLogicalX = view.width > 0 && logicalWidth > 0 ? logicalWidth / view.width : 1;
            const double toLogicalY = view.height > 0 && logicalHeight > 0 ? logicalHeight / view.height : 1;
            innerDevice->setClipRect(std::nullopt);
            for (const auto& overlay : overlays) {
                if (overlay.picture.isEmpty()) continue;
                // Uploaded anew for each present, because the caret and text may have changed, and
                // destroyed right after the draw.
                TextureId texture = innerDevice->createTexture(overlay.picture, true);
                if (texture == NO_TEXTURE) continue;
                // With a viewport at y 40 and a scale of 0.5, a field at x 40, y 240, 200 wide and
                // 60 high spans 20 to 120 across and 100 to 130 down.
                const float left = float((overlay.viewport.x - view.x) * toLogicalX);
                const float top = float((overlay.viewport.y - view.y) * toLogicalY);
                const float right = float((overlay.viewport.right() - view.x) * toLogicalX);
                const float bottom = float((overlay.viewport.bottom() - view.y) * toLogicalY);
                const Vertex corners[4] { { left, top, 1, 1, 1, 1, 0, 0 }, { right, top, 1, 1, 1, 1, 1, 0 },
                    { left, bottom, 1, 1, 1, 1, 0, 1 }, { right, bottom, 1, 1, 1, 1, 1, 1 } };
                const int indices[6] { 0, 1, 2, 1, 3, 2 };
                innerDevice->drawTriangles(texture, corners, 4, indices, 6);
                innerDevice->destroyTexture(texture);
            }
        }

        std::unique_ptr<RenderDevice> innerDevice;
        DesktopTextInput& textField;
        DesktopPhotoChooser* photoChooser;
        const DesktopRuntime* desktopRuntime;
        double logicalWidth = 0;
        double logicalHeight = 0;
        TextureId chooserTexture = NO_TEXTURE;
        // Together with the size below, tells which picture the cached texture holds; it means
        // nothing while the texture is NO_TEXTURE.
        uint64_t chooserRevision = 0;
        int chooserWidth = 0;
        int chooserHeight = 0;
    };

}

std::unique_ptr<RenderDevice> withTextFieldOverlays(std::unique_ptr<RenderDevice> device,
    DesktopTextInput& textInput, DesktopPhotoChooser* chooser, const DesktopRuntime* runtime)
{
    // A null device stays null, so a caller can wrap the result of `createRenderDevice` first and
    // test for failure afterwards. A null chooser or runtime only means that no chooser is drawn.
    if (!device) return nullptr;
    return std::make_unique<OverlayingRenderDevice>(std::move(device), textInput, chooser, runtime);
}

}
