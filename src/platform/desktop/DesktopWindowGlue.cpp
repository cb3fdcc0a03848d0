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

DesktopEventBridge::DesktopEventBridge(
    DesktopRuntime& runtime, DesktopServices& services, DesktopPhotoChooser* chooser)
    : m_runtime(runtime)
    , m_services(services)
    , m_chooser(chooser)
{
    // A browse of the --photos folder waits for a choice: the chooser is shown after the browse
    // call returns, and the app hears no touch or key until it closes.
    const auto alive = m_alive.watch();
    chooserListener = services.photoLibrary().chooserOpened.connect([this, alive] {
        postToUiThread([this, alive] {
            if (alive.expired() || !m_chooser || !m_services.photoLibrary().isChoosing()) return;
            m_chooser->open(m_services.photoLibrary().photos());
            m_runtime.setInputBlocked(true);
        });
    });
    auto finishChoice = [this](std::optional<size_t> index) {
        m_chooser->close();
        m_runtime.setInputBlocked(false);
        if (index)
            m_services.photoLibrary().choose(*index);
        else
            m_services.photoLibrary().cancelChoice();
    };
    DesktopServices* bundle = &services;
    DesktopRuntime* window = &runtime;
    m_listener = runtime.sdlEvent.connect([this, bundle, window, finishChoice](const SDL_Event& event) {
        // Window coordinates to device pixels: the window may show the stage shrunk or grown.
        auto x = [&] { return window->toStageX(event.button.x); };
        auto y = [&] { return window->toStageY(event.button.y); };
        if (m_chooser && m_chooser->isOpen()) {
            if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
                auto hit = m_chooser->click(x(), y(), window->stageWidth(), window->stageHeight());
                if (hit && hit->kind == DesktopPhotoChooser::Click::Kind::Photo)
                    finishChoice(hit->index);
                else if (hit && hit->kind == DesktopPhotoChooser::Click::Kind::Cancel)
                    finishChoice(std::nullopt);
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
                finishChoice(std::nullopt);
            }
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
    m_runtime.sdlEvent.disconnect(m_listener);
    m_services.photoLibrary().chooserOpened.disconnect(chooserListener);
}

namespace {

    class OverlayingRenderDevice : public RenderDevice {
    public:
        OverlayingRenderDevice(std::unique_ptr<RenderDevice> inner, DesktopTextInput& textInput,
            DesktopPhotoChooser* chooser, const DesktopRuntime* runtime)
            : m_inner(std::move(inner))
            , m_textInput(textInput)
            , m_chooser(chooser)
            , m_runtime(runtime)
        {
        }
        ~OverlayingRenderDevice() override { forgetChooserPicture(); }
        OverlayingRenderDevice(const OverlayingRenderDevice&) = delete;
        OverlayingRenderDevice& operator=(const OverlayingRenderDevice&) = delete;

        TextureId createTexture(const Bitmap& bitmap, bool smoothing) override
        {
            return m_inner->createTexture(bitmap, smoothing);
        }
        bool updateTexture(TextureId texture, const Bitmap& bitmap) override
        {
            return m_inner->updateTexture(texture, bitmap);
        }
        void destroyTexture(TextureId texture) override { m_inner->destroyTexture(texture); }
        int pixelWidth() const override { return m_inner->pixelWidth(); }
        int pixelHeight() const override { return m_inner->pixelHeight(); }
        void setViewport(const Rectangle& pixels) override { m_inner->setViewport(pixels); }
        Rectangle viewport() const override { return m_inner->viewport(); }
        void setLogicalSize(double width, double height) override
        {
            m_logicalWidth = width;
            m_logicalHeight = height;
            m_inner->setLogicalSize(width, height);
        }
        void beginFrame(uint32_t clearRgb) override { m_inner->beginFrame(clearRgb); }
        void setClipRect(const std::optional<Rectangle>& logical) override { m_inner->setClipRect(logical); }
        void drawTriangles(TextureId texture, const Vertex* vertices, int vertexCount, const int* indices,
            int indexCount) override
        {
            m_inner->drawTriangles(texture, vertices, vertexCount, indices, indexCount);
        }
        void present() override
        {
            drawOverlays();
            m_inner->present();
        }
        Bitmap readPixels() override { return m_inner->readPixels(); }
        Bitmap readPixelArea(const Rectangle& pixels) override { return m_inner->readPixelArea(pixels); }
        /// The fields (a blinking caret, typed text) and the chooser change outside the scene, so
        /// every frame is drawn while one of them shows.
        bool needsFrame() const override
        {
            if (m_inner->needsFrame() || (m_chooser && m_chooser->isOpen())) return true;
            for (const TextField* field : m_textInput.fields())
                if (field->isAttached() && field->visible()) return true;
            return false;
        }

    private:
        void drawOverlays()
        {
            drawTextFields();
            drawChooser();
        }

        /// The chooser covers the whole stage, status-bar margin included. Its picture is drawn
        /// again only when it changed (a thumbnail arrived, a page turned), not in every frame.
        void drawChooser()
        {
            if (!m_chooser || !m_chooser->isOpen() || !m_runtime) {
                forgetChooserPicture();
                return;
            }
            const int width = m_runtime->stageWidth(), height = m_runtime->stageHeight();
            const Rectangle view = m_inner->viewport();
            if (view.width <= 0 || view.height <= 0 || width <= 0 || height <= 0) return;
            if (chooserTexture == NO_TEXTURE || chooserRevision != m_chooser->revision()
                || chooserWidth != width || chooserHeight != height) {
                forgetChooserPicture();
                chooserTexture = m_inner->createTexture(m_chooser->picture(width, height), true);
                chooserRevision = m_chooser->revision();
                chooserWidth = width;
                chooserHeight = height;
            }
            const TextureId texture = chooserTexture;
            if (texture == NO_TEXTURE) return;
            const double toLogicalX = m_logicalWidth > 0 ? m_logicalWidth / view.width : 1;
            const double toLogicalY = m_logicalHeight > 0 ? m_logicalHeight / view.height : 1;
            const float left = float(-view.x * toLogicalX), top = float(-view.y * toLogicalY);
            const float right = float((width - view.x) * toLogicalX),
                        bottom = float((height - view.y) * toLogicalY);
            const Vertex corners[4] { { left, top, 1, 1, 1, 1, 0, 0 }, { right, top, 1, 1, 1, 1, 1, 0 },
                { left, bottom, 1, 1, 1, 1, 0, 1 }, { right, bottom, 1, 1, 1, 1, 1, 1 } };
            const int indices[6] { 0, 1, 2, 1, 3, 2 };
            m_inner->setClipRect(std::nullopt);
            m_inner->drawTriangles(texture, corners, 4, indices, 6);
        }

        void forgetChooserPicture()
        {
            if (chooserTexture != NO_TEXTURE) m_inner->destroyTexture(chooserTexture);
            chooserTexture = NO_TEXTURE;
        }

        void drawTextFields()
        {
            auto overlays = m_textInput.overlays();
            if (overlays.empty()) return;
            const Rectangle view = m_inner->viewport();
            const double toLogicalX = view.width > 0 && m_logicalWidth > 0 ? m_logicalWidth / view.width : 1;
            const double toLogicalY
                = view.height > 0 && m_logicalHeight > 0 ? m_logicalHeight / view.height : 1;
            m_inner->setClipRect(std::nullopt);
            for (const auto& overlay : overlays) {
                if (overlay.picture.isEmpty()) continue;
                TextureId texture = m_inner->createTexture(overlay.picture, true);
                if (texture == NO_TEXTURE) continue;
                const float left = float((overlay.viewport.x - view.x) * toLogicalX);
                const float top = float((overlay.viewport.y - view.y) * toLogicalY);
                const float right = float((overlay.viewport.right() - view.x) * toLogicalX);
                const float bottom = float((overlay.viewport.bottom() - view.y) * toLogicalY);
                const Vertex corners[4] { { left, top, 1, 1, 1, 1, 0, 0 }, { right, top, 1, 1, 1, 1, 1, 0 },
                    { left, bottom, 1, 1, 1, 1, 0, 1 }, { right, bottom, 1, 1, 1, 1, 1, 1 } };
                const int indices[6] { 0, 1, 2, 1, 3, 2 };
                m_inner->drawTriangles(texture, corners, 4, indices, 6);
                m_inner->destroyTexture(texture);
            }
        }

        std::unique_ptr<RenderDevice> m_inner;
        DesktopTextInput& m_textInput;
        DesktopPhotoChooser* m_chooser;
        const DesktopRuntime* m_runtime;
        double m_logicalWidth = 0;
        double m_logicalHeight = 0;
        TextureId chooserTexture = NO_TEXTURE;
        uint64_t chooserRevision = 0;
        int chooserWidth = 0;
        int chooserHeight = 0;
    };

}

std::unique_ptr<RenderDevice> withTextFieldOverlays(std::unique_ptr<RenderDevice> device,
    DesktopTextInput& textInput, DesktopPhotoChooser* chooser, const DesktopRuntime* runtime)
{
    if (!device) return nullptr;
    return std::make_unique<OverlayingRenderDevice>(std::move(device), textInput, chooser, runtime);
}

}
