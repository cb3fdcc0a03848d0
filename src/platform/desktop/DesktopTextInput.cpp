/*
 * Routes desktop keyboard and pointer input to the focused text field and turns the visible fields
 * into pictures for the window to draw. A press picks the focus, `focusChanged` then switches
 * SDL's text input on or off, and typed text and keys go to the field that holds the focus.
 */
#include "DesktopTextInput.h"

#include <SDL.h>

namespace platform {

namespace {

    // Makes `render` callable from `overlays`, which casts fields down to this class. That cast
    // relies on the fields having been made by `createField`.
    class DesktopTextField : public TextField {
    public:
        DesktopTextField(TextInput& owner, bool multiline)
            : TextField(owner, multiline)
        {
        }
        using TextField::render;
    };

}

DesktopTextInput::DesktopTextInput(Fonts* fonts)
    : TextInput(fonts)
{
}

DesktopTextInput::~DesktopTextInput()
{
    // SDL may already have been shut down when this runs, so the video subsystem is checked first.
    if (focusedField() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

std::unique_ptr<TextField> DesktopTextInput::createField(bool multiline)
{
    return std::make_unique<DesktopTextField>(*this, multiline);
}

bool DesktopTextInput::handleTextInput(const std::string& utf8)
{
    TextField* field = focusedField();
    if (!field) return false;
    field->typeText(utf8);
    return true;
}

bool DesktopTextInput::handleKeyDown(int keyCode)
{
    TextField* field = focusedField();
    if (!field) return false;
    field->pressKey(keyCode);
    return true;
}

bool DesktopTextInput::handleKeyUp(int keyCode)
{
    TextField* field = focusedField();
    if (!field) return false;
    field->releaseKey(keyCode);
    return true;
}

bool DesktopTextInput::handlePointerDown(double x, double y)
{
    const auto& all = fields();
    // Newest first, the reverse of the drawing order in `overlays`, so where two fields overlap
    // the press goes to the one seen on top.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TextField* field = *it;
        if (field->isAttached() && field->visible() && field->viewport().contains(x, y)) {
            field->assignFocus();
            return true;
        }
    }
    clearFocus();
    return false;
}

int DesktopTextInput::keyCodeFromSdl(int sdlKeycode)
{
    switch (sdlKeycode) {
    case SDLK_BACKSPACE:
        return KEY_BACKSPACE;
    case SDLK_TAB:
        return KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KEY_ENTER;
    case SDLK_DELETE:
        return KEY_DELETE;
    case SDLK_LEFT:
        return KEY_LEFT;
    case SDLK_RIGHT:
        return KEY_RIGHT;
    case SDLK_HOME:
        return KEY_HOME;
    case SDLK_END:
        return KEY_END;
    case SDLK_UP:
        return KEY_UP;
    case SDLK_DOWN:
        return KEY_DOWN;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_SPACE:
        return KEY_SPACE;
    default:
        break;
    }
    // SDL's letter symbols are lowercase ASCII, so SDLK_c (99) gives 'A' + 2 = 67, which is 'C'.
    // Digits already equal their ASCII codes, and a key with no mapping gives 0.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return sdlKeycode;
    return 0;
}

std::vector<DesktopTextInput::Overlay> DesktopTextInput::overlays() const
{
    std::vector<Overlay> shown;
    for (TextField* field : fields()) {
        if (!field->isAttached() || !field->visible() || field->viewport().isEmpty()) continue;
        shown.push_back({ field, field->viewport(), static_cast<DesktopTextField*>(field)->render(true) });
    }
    return shown;
}

void DesktopTextInput::focusChanged(TextField* field)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (field) {
        const Rectangle& area = field->viewport();
        SDL_Rect rect { int(area.x), int(area.y), int(area.width), int(area.height) };
        SDL_SetTextInputRect(&rect);
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

}
