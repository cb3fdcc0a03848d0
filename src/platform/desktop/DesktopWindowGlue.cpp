#include "DesktopWindowGlue.h"

#include "DesktopRuntime.h"
#include "DesktopServices.h"
#include "DesktopTextInput.h"

#include <SDL.h>

namespace platform {

DesktopEventBridge::DesktopEventBridge(DesktopRuntime& runtime, DesktopServices& services)
    : m_runtime(runtime)
{
    DesktopServices* bundle = &services;
    DesktopRuntime* window = &runtime;
    m_listener = runtime.sdlEvent.connect([bundle, window](const SDL_Event& event) {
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
            // Window coordinates to device pixels: a large profile is shown shrunk.
            const double scaleX
                = window->windowWidth() > 0 ? double(window->stageWidth()) / window->windowWidth() : 1;
            const double scaleY
                = window->windowHeight() > 0 ? double(window->stageHeight()) / window->windowHeight() : 1;
            bundle->textInput().handlePointerDown(event.button.x * scaleX, event.button.y * scaleY);
            break;
        }
        default:
            break;
        }
    });
}

DesktopEventBridge::~DesktopEventBridge() { m_runtime.sdlEvent.disconnect(m_listener); }

namespace {

    class OverlayingRenderDevice : public RenderDevice {
    public:
        OverlayingRenderDevice(std::unique_ptr<RenderDevice> inner, DesktopTextInput& textInput)
            : m_inner(std::move(inner))
            , m_textInput(textInput)
        {
        }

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

    private:
        void drawOverlays()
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
        double m_logicalWidth = 0;
        double m_logicalHeight = 0;
    };

}

std::unique_ptr<RenderDevice> withTextFieldOverlays(
    std::unique_ptr<RenderDevice> device, DesktopTextInput& textInput)
{
    if (!device) return nullptr;
    return std::make_unique<OverlayingRenderDevice>(std::move(device), textInput);
}

}
