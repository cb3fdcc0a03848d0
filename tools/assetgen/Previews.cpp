/*
 * Composes mock screens from finished textures and writes them as PNG files, at two widths for
 * each composition. writeScreenPreviews builds a table of compositions and shares the work among
 * threads; each picture gets its own Screen, which loads and caches textures and offers the
 * placing helpers. Compositions work in design units from the top left and layer from back to
 * front, and modals first draw a whole casting or end-card screen under a tinted backdrop. The
 * helpers draw through the current matrix, so a composition may translate, rotate or clip first
 * and then place pictures in local coordinates.
 */
#include "Previews.h"

#include "Art.h"
#include "Elves.h"
#include "FullFrame.h"
#include "Samples.h"
#include "Scenes.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace assetgen {

namespace fs = std::filesystem;

namespace {

    // Texture pixels per design unit: a 100-pixel texture is 50 units wide. It has to agree with
    // the "2x" folder that writeScreenPreviews reads.
    constexpr int PREVIEW_SCALE = 2;

    // One screen in design units, drawn from the 2x textures as the app places them.
    class Screen {
    public:
        // A Screen serves one picture on one thread, and nothing in it is locked. It is passed by
        // reference, since the destructor destroys the cached surfaces and a copy would hold the
        // same pointers.
        Screen(double width, double height, const fs::path& textures)
            : canvas(width, height, PREVIEW_SCALE)
            , W(width)
            , H(height)
            , m_textures(textures)
        {
        }
        ~Screen()
        {
            for (auto& [name, surface] : m_cache)
                cairo_surface_destroy(surface);
        }

        cairo_surface_t* texture(const std::string& name)
        {
            auto found = m_cache.find(name);
            if (found != m_cache.end()) return found->second;
            cairo_surface_t* surface
                = cairo_image_surface_create_from_png((m_textures / (name + ".png")).c_str());
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "assetgen: preview misses the texture %s\n", name.c_str());
                cairo_surface_destroy(surface);
                // A missing picture becomes a transparent surface of 2 x 2 pixels. It is cached
                // like a loaded one, so the message comes once per Screen, and its size of 1 x 1
                // unit keeps the divisions in stretched away from zero.
                surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
            }
            return m_cache[name] = surface;
        }
        double width(const std::string& name)
        {
            return cairo_image_surface_get_width(texture(name)) / double(PREVIEW_SCALE);
        }
        double height(const std::string& name)
        {
            return cairo_image_surface_get_height(texture(name)) / double(PREVIEW_SCALE);
        }

        /// The picture with its centre at (x, y), scaled and turned about its centre.
        void centred(
            const std::string& name, double x, double y, double scale = 1, double turn = 0, double alpha = 1)
        {
            cairo_t* cr = canvas.cr();
            cairo_save(cr);
            // The last call acts first on the picture: it is shifted by half its unscaled size,
            // then scaled, turned and moved, which keeps its centre on (x, y). A 100 x 40 picture
            // at scale 0.5 on (200, 100) covers 175 to 225 by 90 to 110. The turn is in radians.
            cairo_translate(cr, x, y);
            cairo_rotate(cr, turn);
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -width(name) / 2, -height(name) / 2);
            paint(name, alpha);
            cairo_restore(cr);
        }
        void topLeft(const std::string& name, double x, double y)
        {
            cairo_t* cr = canvas.cr();
            cairo_save(cr);
            cairo_translate(cr, x, y);
            paint(name, 1);
            cairo_restore(cr);
        }
        /// The picture stretched to w x h, centred on (x, y).
        void stretched(const std::string& name, double x, double y, double w, double h)
        {
            cairo_t* cr = canvas.cr();
            cairo_save(cr);
            cairo_translate(cr, x - w / 2, y - h / 2);
            cairo_scale(cr, w / width(name), h / height(name));
            paint(name, 1);
            cairo_restore(cr);
        }
        /// A full-frame canvas whose central part is fitted to a w x h area centred on (x, y).
        void fullFrame(const std::string& name, double w, double h, double x, double y)
        {
            // Enlarges the whole canvas until its ART_SAFE part measures w x h: for w = 480 that
            // is 1400 x 480 / 1026, about 655 wide, and the rest overhangs the target area.
            // ART_SAFE lies in the middle of the art, so both share one centre.
            stretched(name, x, y, ART_WIDTH * w / ART_SAFE.width, ART_HEIGHT * h / ART_SAFE.height);
        }
        void rect(double x, double y, double w, double h, Rgba colour)
        {
            cairo_rectangle(canvas.cr(), x, y, w, h);
            setColour(canvas.cr(), colour);
            cairo_fill(canvas.cr());
        }
        /// The modal layer's tinted backdrop.
        void backdrop() { rect(0, 0, W, H, hex(0x006699, 0.8)); }

        Canvas canvas;
        const double W, H;

    private:
        // Changes the matrix without saving it, so callers wrap it in a save and restore. The
        // scale turns texture pixels into design units, with the picture's corner at the current
        // origin.
        void paint(const std::string& name, double alpha)
        {
            cairo_t* cr = canvas.cr();
            cairo_scale(cr, 1.0 / PREVIEW_SCALE, 1.0 / PREVIEW_SCALE);
            cairo_set_source_surface(cr, texture(name), 0, 0);
            cairo_paint_with_alpha(cr, alpha);
        }

        fs::path m_textures;
        std::map<std::string, cairo_surface_t*> m_cache;
    };

    // Many places are written for a width of 480; this is the extra room on either side, 0 at 480
    // and 44 at 568.
    double remainder(const Screen& s) { return (s.W - 480) / 2; }

    void sceneBehind(Screen& s) { s.fullFrame("background", s.W, s.H, s.W / 2, s.H / 2); }
    void frameOver(Screen& s) { s.fullFrame("foreground", s.W, s.H, s.W / 2, s.H / 2); }

    // An elf slot: body, the happy face clipped under the hat, the hat; placed by its pivot.
    void elf(Screen& s, int index, double x, double y, double scale, bool withFace = true)
    {
        // The index counts from 0 and the texture names from 1: index 3 draws elf-4 and elf-hat-4.
        const ElfSlot& slot = elfSlots()[size_t(index)];
        const std::string number = std::to_string(index + 1);
        cairo_t* cr = s.canvas.cr();
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, scale, scale);
        // Makes (x, y) the middle of the body's bottom edge, so that edge stays put at whatever
        // scale the elf is drawn.
        cairo_translate(cr, -s.width("elf-" + number) / 2, -s.height("elf-" + number));
        s.topLeft("elf-" + number, 0, 0);
        if (withFace) {
            cairo_save(cr);
            // The clip is set before the head's own translate and rotate, so its upper edge stays
            // level with the body while the face turns beneath it. The inner restore lifts it
            // again; otherwise the hat would be cut too.
            cairo_rectangle(cr, 0, slot.clipTop, 200, 200);
            cairo_clip(cr);
            cairo_translate(cr, slot.headX, slot.headY);
            cairo_rotate(cr, slot.rotation);
            s.stretched("happy-face", 77 / 2.0, 115.5 / 2, 77, 115.5);
            cairo_restore(cr);
        }
        s.topLeft("elf-hat-" + number, slot.hatX, slot.hatY);
        cairo_restore(cr);
    }

    // Sandwiches the face between the back and front pictures, with (x, y) as the centre of the
    // back. The face is 50 x 75 from (8, 12) and the clip starts at 34, so its top 22 units are
    // hidden; its lower edge, 12 + 75 = 87, meets the clip's end at 34 + 53.
    void headButton(Screen& s, double x, double y)
    {
        cairo_t* cr = s.canvas.cr();
        const double w = s.width("head-btn-back");
        const double h = s.height("head-btn-back");
        cairo_save(cr);
        cairo_translate(cr, x - w / 2, y - h / 2);
        s.topLeft("head-btn-back", 0, 0);
        cairo_save(cr);
        cairo_rectangle(cr, 0, 34, 58, 53);
        cairo_clip(cr);
        s.stretched("happy-face", 8 + 25, 12 + 37.5, 50, 75);
        cairo_restore(cr);
        s.topLeft("head-btn-front", 0, 0);
        cairo_restore(cr);
    }

    struct BoxPlace {
        double x, y, w, h;
        double left() const { return x - w / 2; }
        double right() const { return x + w / 2; }
        double top() const { return y - h / 2; }
        double bottom() const { return y + h / 2; }
    };
    // Draws the box in the middle of the screen and returns where it lies, so that a modal can
    // place its parts from the centre and the edges.
    BoxPlace box(Screen& s, const std::string& name)
    {
        BoxPlace place { s.W / 2, s.H / 2, s.width(name), s.height(name) };
        s.centred(name, place.x, place.y);
        return place;
    }

    void casting(Screen& s)
    {
        sceneBehind(s);
        const double r = remainder(s);
        const double xs[] = { 78, 171, 257, 338, 410 };
        // This is paint order, not left to right: slot 2 goes furthest back and slot 3 in front,
        // wherever neighbours overlap. Slot 3 is also the one left without a face.
        for (int index : { 2, 4, 0, 1, 3 })
            elf(s, index, std::trunc(r + xs[index]), s.H, 0.9, index != 3);
        s.centred("banner-snowtrot", s.W / 2, 40);
        s.centred("cast-up-to-5", s.W / 2, 90);
        // Adding half the button's own width puts its left edge 10 right of the middle. The next
        // line mirrors this, which leaves 20 between the two buttons.
        s.centred("btn-dance", (s.W + s.width("btn-dance")) / 2 + 10, s.H - s.height("btn-dance"));
        s.centred("btn-add-elf", (s.W - s.width("btn-add-elf")) / 2 - 10, s.H - s.height("btn-add-elf"));
        s.centred("info-btn", s.W - 30, 30);
        frameOver(s);
    }

    void home(Screen& s)
    {
        sceneBehind(s);
        const double panelHeight = s.height("add-photo-bg");
        s.centred("add-photo-bg", std::floor(s.W / 2), s.H + 5 - panelHeight / 2);
        s.centred("add-photo-to-get-started", std::floor(s.W / 2), s.H - 130);
        s.centred("snowtrot-title", std::floor(s.W / 2), 65);
        s.centred("headliner-title", std::floor(s.W / 2), 130);
        s.centred("info-btn", s.W - 30, 30);
        const char* buttons[]
            = { "square-btn-camera-roll", "square-btn-take-photo", "square-btn-facebook-photos" };
        // A quarter of 480 puts the centres at 120, 240 and 360; at 568 the remainder moves them
        // to 164, 284 and 404.
        const double d = std::floor(480 / 4.0);
        for (int i = 0; i < 3; ++i)
            s.centred(buttons[i], d * i + d + remainder(s), s.H - panelHeight / 2 + 25);
        frameOver(s);
        s.centred("quibbo-logo", std::floor((478 + s.W - 480) / 2), s.height("quibbo-logo") / 2 + 2);
    }

    void positioning(Screen& s, const fs::path& installDir)
    {
        sceneBehind(s);
        // Between side margins of 35, three fifths go to the sheet and two fifths to the preview.
        // At 480 x 320 they are 246 and 164 wide, and the area is 205 high from y = 80, so it ends
        // 35 above the bottom.
        const double boardWidth = std::trunc((s.W - 70) * 3 / 5);
        const double areaHeight = std::trunc(s.H * 3 / 4 - 35);
        const double top = std::trunc(s.H / 4);
        const double previewLeft = 35 + boardWidth;
        const double previewWidth = std::trunc((s.W - 70) * 2 / 5);
        s.centred("label-position-your-face", s.W / 2, 40);
        s.centred("arrow-back", 30, 30);
        s.centred("info-btn", s.W - 30, 30);
        const double stack = s.height("preview-box") + 10 + s.height("next-btn");
        const double stackTop = top + (areaHeight - stack) / 2;
        s.centred("preview-box", previewLeft + previewWidth / 2, stackTop + s.height("preview-box") / 2);
        s.centred("next-btn", previewLeft + previewWidth / 2, stackTop + stack - s.height("next-btn") / 2);
        const double frameX = 35 + boardWidth / 2;
        const double frameY = top + areaHeight / 2;
        const double frameWidth = s.width("white-frame");
        const double frameHeight = s.height("white-frame");
        s.centred("white-frame", frameX, frameY);
        const BoxPlace clip { frameX - frameWidth / 2 + 12 + (frameWidth - 27) / 2,
            frameY - frameHeight / 2 + 10.4 + (frameHeight - 26) / 2, frameWidth - 27, frameHeight - 26 };
        cairo_t* cr = s.canvas.cr();
        // A sample photo on the sheet, fitted into 300 x 340 and centred in the clip.
        cairo_save(cr);
        cairo_rectangle(cr, clip.left(), clip.top(), clip.w, clip.h);
        cairo_clip(cr);
        cairo_surface_t* photo
            = cairo_image_surface_create_from_png((installDir / "samples" / "face.png").c_str());
        if (cairo_surface_status(photo) == CAIRO_STATUS_SUCCESS) {
            const double pw = cairo_image_surface_get_width(photo);
            const double ph = cairo_image_surface_get_height(photo);
            // The smaller ratio keeps the whole photo within both limits: 600 x 800 gives min(0.5,
            // 0.425), so 255 x 340.
            const double fit = std::min(300 / pw, 340 / ph);
            cairo_translate(cr, clip.x - pw * fit / 2, clip.y - ph * fit / 2);
            cairo_scale(cr, fit, fit);
            cairo_set_source_surface(cr, photo, 0, 0);
            cairo_paint(cr);
        }
        // Reached whether or not the photo loaded; without one the sheet just stays empty. cairo
        // holds its own reference to a source surface, so this may come before the restore.
        cairo_surface_destroy(photo);
        cairo_restore(cr);
        // The white cover with the head hole, stretched to the clip.
        cairo_save(cr);
        cairo_translate(cr, clip.left(), clip.top());
        cairo_scale(cr, clip.w / 700, clip.h / 640);
        // The hole is cut in a group of its own. CLEAR straight on the canvas would erase the
        // photo and the scene along with the cover.
        cairo_push_group(cr);
        cairo_rectangle(cr, 0, 0, 700, 640);
        setColour(cr, palette::white);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_translate(cr, 150, 20);
        cairo_scale(cr, 400 / 400.909, 1);
        headOutlinePath(cr);
        cairo_fill(cr);
        // Ending the group also brings back the operator and matrix from before it, so the paint
        // below lays the cover over the photo in the ordinary way.
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
        const double hatHeight = s.height("white-frame-hat");
        s.centred("white-frame-hat", frameX - 2, frameY - frameHeight / 2 - 5 + hatHeight / 2);
    }

    void addPhoto(Screen& s)
    {
        casting(s);
        s.backdrop();
        const double boxWidth = s.W - 60;
        const double boxHeight = s.height("add-photo-box");
        s.stretched("add-photo-box", s.W / 2, s.H / 2, boxWidth, boxHeight);
        s.centred("add-photo-label", s.W / 2, s.H / 2 - boxHeight / 3);
        s.centred("close-btn", s.W / 2 + boxWidth / 2, s.H / 2 - boxHeight / 2 + 5);
        const char* buttons[] = { "square-btn-camera-roll", "square-btn-take-photo",
            "square-btn-facebook-photos", "square-btn-saved-heads" };
        // Four columns share the box width less 20 on either side. At 480 the box is 420 wide and
        // the columns 95, so the buttons stand at 97.5, 192.5, 287.5 and 382.5.
        const double column = std::trunc((boxWidth - 40) / 4);
        for (int i = 0; i < 4; ++i)
            s.centred(
                buttons[i], 20 + column / 2 + column * i + (s.W - boxWidth) / 2, s.H / 2 + boxHeight / 9);
    }

    void library(Screen& s, bool deleteMode)
    {
        casting(s);
        s.backdrop();
        const BoxPlace b = box(s, "user-library-box");
        s.centred(deleteMode ? "delete-a-saved-elf" : "label-cast-a-saved-elf", b.x, b.y - b.h / 2.4);
        s.centred("note-max-10-heads", b.x, b.y + b.h / 2.4);
        s.centred("close-btn", b.right(), b.top() + 5);
        s.centred("trash-can", b.right() - 12, b.bottom() - 14);
        for (int i = 0; i < 10; ++i) {
            // Heads 0 to 4 fill the upper row and 5 to 9 the lower. On a 480 screen the centres
            // run from 88 to 392 in steps of 76, with column 2 in the middle at 240.
            const int column = i < 5 ? i : i - 5;
            const double x = 76 * column + 38 + remainder(s) + 50;
            const double y = i < 5 ? s.H / 2 - 45 : s.H / 2 + 50;
            headButton(s, x, y);
            if (deleteMode && i % 3 == 0) {
                const double w = s.width("head-btn-back");
                const double h = s.height("head-btn-back");
                s.centred("close-btn", x - w / 2 + w / 7.8, y - h / 2 + h / 2.5, 0.5);
            }
        }
    }

    // Draws the casting screen under the backdrop and then the modal that which names. The names
    // must match those passed in writeScreenPreviews: an unknown one gives no message, just the
    // tinted screen. Box textures are shared between modals, so a new size for one moves
    // edge-bound parts in several pictures.
    void smallModal(Screen& s, const std::string& which)
    {
        casting(s);
        s.backdrop();
        if (which == "too-many-elves") {
            const BoxPlace b = box(s, "box-delete-head");
            s.centred("too-many-elves-text", b.x, b.y - 30);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("ok-green-btn", b.x, b.y + 30);
        } else if (which == "autocast") {
            const BoxPlace b = box(s, "share-email-success");
            s.centred("autocast-prompt-title", b.x, b.y - 50);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("autocast-btn", b.x, b.y + 6);
            s.centred("small-add-elf-btn", b.x, b.y + 50);
        } else if (which == "network-error") {
            const BoxPlace b = box(s, "box-network-error");
            s.centred("network-error-message", b.x, b.y - 30);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("close-dark-btn", b.x, b.y + 20);
        } else if (which == "share-ready") {
            const BoxPlace b = box(s, "box-share-now");
            s.centred("label-share-now", b.x, b.y - b.h / 3);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("btn-email-it", b.x - 50, b.y + 10);
            s.centred("btn-facebook-it", b.x + 50, b.y + 10);
        } else if (which == "facebook-success") {
            const BoxPlace b = box(s, "share-email-success");
            s.centred("label-success", b.x, b.y - 70);
            s.centred("facebook-success-message", b.x, b.y - 20);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("close-dark-btn", b.x, b.y + 40);
        } else if (which == "email-success") {
            const BoxPlace b = box(s, "share-email-success");
            s.centred("label-success", b.x, b.y - 70);
            s.centred("sublabel-email-success", b.x, b.y - 50);
            TextStyle style;
            style.face = Face::Humanist;
            style.size = 14;
            style.colour = palette::ink;
            drawTextInBox(s.canvas.cr(), "holly@example.com, noel@example.com, ivy@example.com",
                { b.x - 100, b.y - 40, 200, 70 }, style);
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("close-dark-btn", b.x, b.y + 40);
        } else if (which == "delete-confirmation") {
            const BoxPlace b = box(s, "box-delete-head");
            s.centred("delete-face-label", b.x, b.y - b.h / 3);
            s.centred("close-btn", b.right(), b.top() + 5);
            headButton(s, b.x - s.width("head-btn-back") * 1.2, b.y + s.height("head-btn-back") / 6);
            const double buttonWidth = s.width("delete-btn");
            const double buttonHeight = s.height("delete-btn");
            // Half the button height is added, so it is the top edges that lie an eighth of the
            // box height above and below the middle.
            s.centred("delete-btn", b.x + buttonWidth / 3, b.y - b.h / 8 + buttonHeight / 2);
            s.centred("cancel-btn", b.x + buttonWidth / 3, b.y + b.h / 8 + buttonHeight / 2);
        } else if (which == "info") {
            const BoxPlace b = box(s, "info-box");
            s.centred("close-btn", b.right(), b.top() + 5);
            s.centred("create-more-btn", b.x, b.y + 60);
            s.centred("info-faq-btn", b.x + 57, b.y + 94);
            s.centred("info-privacy-btn", b.x + 38, b.y + 141);
            s.centred("info-terms-btn", b.x + 104, b.y + 141);
        } else if (which == "camera") {
            // A 404 x 304 rectangle under one of 400 x 300 leaves a border of 2. The button
            // offsets below count from the outer edges, 202 and 152 from the middle.
            s.rect(s.W / 2 - 202, s.H / 2 - 152, 404, 304, hex(0xC3C3C3));
            s.rect(s.W / 2 - 200, s.H / 2 - 150, 400, 300, hex(0xA1A1A1));
            s.centred("cancel-btn", s.W / 2 - 80, s.H / 2 + 152 - 30);
            s.centred("camera-take-photo-btn", s.W / 2 + 80, s.H / 2 + 152 - 30);
            s.centred("camera-rotate-btn", s.W / 2 + 202 - 20, s.H / 2 - 152 + 15);
        }
    }

    void emailForm(Screen& s)
    {
        casting(s);
        s.backdrop();
        const double bx = s.W / 2;
        // The form sits 15 above the middle, where box() would not put it. Its parts count from
        // by, so changing this moves them together.
        const double by = s.H / 2 - 15;
        const double w = s.width("user-library-box");
        const double h = s.height("user-library-box");
        s.centred("user-library-box", bx, by);
        s.centred("share-email-title", bx, by - 107);
        s.centred("close-btn", bx + w / 2, by - h / 2 + 5);
        s.centred("next-btn", bx, by + 105);
        s.centred("checkbox-frame", bx - 178, by + 148);
        s.centred("checkbox-check", bx - 176, by + 146);
        s.centred("checkbox-caption", bx + 10, by + 150);
        s.centred("form-label-from", bx - 105, by - 88);
        s.centred("invalid-email-address", bx + 75, by - 88);
        s.centred("form-label-to", bx - 105, by - 41);
        cairo_t* cr = s.canvas.cr();
        TextStyle style;
        style.face = Face::Sans;
        style.size = 14;
        style.colour = palette::ink;
        // Draws one field of 300 x 21 from its top edge, with the text at half its height. The
        // rows below step by 22, which leaves 1 unit between them.
        auto field = [&](double top, const char* text) {
            roundedRectPath(cr, { bx - 150, top, 300, 21 }, 6);
            setColour(cr, palette::white);
            cairo_fill_preserve(cr);
            setColour(cr, palette::ice);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (*text) drawText(cr, text, bx - 144, top + 10.5, style, Align::Left);
        };
        field(by - 81, "santa@@example");
        const char* recipients[] = { "holly@example.com", "noel@example.com", "", "", "" };
        for (int i = 0; i < 5; ++i)
            field(by - 33 + 22 * i, recipients[i]);
    }

    void uploading(Screen& s)
    {
        sceneBehind(s);
        const double titleHeight = s.height("title-uploading");
        const double titleY = 30 + titleHeight / 2;
        s.centred("title-uploading", s.W / 2, titleY);
        const double barY = titleY + titleHeight;
        Canvas bar(328, 40, PREVIEW_SCALE);
        drawCandyBarAtlas(bar);
        cairo_t* cr = s.canvas.cr();
        // The height of the whole atlas at a width of 288, about 35.1; the bar on screen is one
        // half of it, about 17.6.
        const double barHeight = 288 * 60 / 492.0;
        for (int half = 0; half < 2; ++half) {
            cairo_save(cr);
            const double left = s.W / 2 - 144;
            // Shows the bar 60 percent full: the lower atlas half is clipped to the left of the
            // split and the upper half to the right. At 480 the bar runs from 96 to 384 and the
            // split is at 268.8.
            const double split = left + 288 * 0.6;
            cairo_rectangle(cr, half == 1 ? left : split, barY - barHeight / 4,
                half == 1 ? split - left : left + 288 - split, barHeight / 2);
            cairo_clip(cr);
            // For the full bar the atlas is lifted by the height of one half, so both halves land
            // on the same strip and meet at the split without a step.
            cairo_translate(cr, left, barY - barHeight / 4 - half * barHeight / 2);
            // The surface is measured in its own pixels, 656 x 80, hence the extra division by
            // PREVIEW_SCALE.
            cairo_scale(cr, 288 / 328.0 / PREVIEW_SCALE, barHeight / 40 / PREVIEW_SCALE);
            cairo_set_source_surface(cr, bar.surface(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        const double captionHeight = s.height("caption-uploading");
        s.centred("caption-uploading", s.W / 2 + (s.W - 480) / 2, barY + captionHeight);
        elf(s, 0, s.W / 6, s.H, 0.8);
        s.centred("arrow-back", 30, 30);
        frameOver(s);
    }

    void endCard(Screen& s)
    {
        // Fits a 568 x 320 view into the screen and keeps its shape. At 480 the scale is about
        // 0.845 and the view 480 x 270.4, which leaves strips of 24.8 above and below; at 568 it
        // fills the screen.
        const double scale = std::min(s.W / 568, s.H / 320);
        const double vw = 568 * scale;
        const double vh = 320 * scale;
        const double vx = s.W / 2 - vw / 2;
        const double vy = s.H / 2 - vh / 2;
        const double cx = std::floor(s.W / 2);
        const double cy = std::floor(s.H / 2);
        s.rect(0, 0, s.W, s.H, palette::white);
        s.stretched("frame-dotted", cx, cy, vw - 40, vh - 40);
        s.topLeft("endcard-home-btn", vx + 13, vy + 13);
        s.rect(cx - 100, cy - 30 - 75, 200, 150, hex(0xC3C3C3));
        s.rect(cx - 97, cy - 30 - 72.75, 194, 145.5, palette::pine);
        s.rect(cx - 97, cy - 30 - 72.75, 194, 145.5, hex(0x006699, 0.6));
        s.centred("share-video", cx, cy);
        s.centred("replay-blue", cx, cy + 65);
        s.centred("makeanother-blue", cx, cy + 90);
        // The frame is fitted to the view, not to the screen, so its margins cover the strips. It
        // comes last to lie over whatever reaches into them.
        s.fullFrame("foreground", vw, vh, s.W / 2, s.H / 2);
    }

    void carousel(Screen& s)
    {
        endCard(s);
        s.backdrop();
        const double bx = s.W / 2 + 2;
        const double by = s.H / 2;
        const double bw = s.width("carousel-box");
        const double bh = s.height("carousel-box");
        s.centred("carousel-box", bx, by);
        s.centred("carousel-title", bx, by - 94);
        s.centred("close-btn", bx + bw / 2 - 22, by - bh / 2 + 30);
        s.centred("see-all-btn", bx, by + 110);
        cairo_t* cr = s.canvas.cr();
        cairo_save(cr);
        cairo_translate(cr, bx, by - 12);
        // The window runs from -212.1 to 210.4. Cards 146 wide stand at -170, -5, 160 and 325, so
        // the third is cut at the right and the fourth's grey backing, from 252 on, lies outside.
        cairo_rectangle(cr, -212.1, -60, 422.5, 160);
        cairo_clip(cr);
        for (int i = 0; i < 4; ++i) {
            const CarouselRow& row = carouselRows()[size_t(i)];
            const double x = -170 + 165 * i;
            s.rect(x - 73, -55, 146, 110, hex(0xC3C3C3));
            cairo_save(cr);
            cairo_translate(cr, x, 0);
            s.centred("box-title-" + std::string(row.key), 0, 64);
            // The head goes on before the box picture, which can then overlap it. headTurn is in
            // degrees, while centred takes radians.
            s.centred("happy-face", row.headX, row.headY, row.headScale * 4, row.headTurn * M_PI / 180);
            s.centred("box-fg-" + std::string(row.key), 0, 0);
            s.centred("small-go-btn", 0, 84);
            cairo_restore(cr);
        }
        cairo_restore(cr);
    }

    void player(Screen& s)
    {
        const double scale = std::min(s.W / 568, s.H / 320);
        const double vw = 568 * scale;
        const double vh = 320 * scale;
        const double L = s.W / 2 - vw / 2;
        const double T = s.H / 2 - vh / 2;
        const double R = L + vw;
        const double B = T + vh;
        s.rect(0, 0, s.W, s.H, hex(0x000000));
        s.fullFrame("background", vw, vh, s.W / 2, s.H / 2);
        // The fitted background overhangs the view, so the strips above and below are blackened
        // again after it. At widths of 480 and 568 the view is as wide as the screen, so the sides
        // need none.
        s.rect(0, 0, s.W, T, hex(0x000000));
        s.rect(0, B, s.W, s.H - B, hex(0x000000));
        cairo_t* cr = s.canvas.cr();
        cairo_save(cr);
        cairo_translate(cr, L + 5, B - 50);
        s.rect(0, 0, s.W, 60, withAlpha(palette::white, 0.5));
        s.topLeft("player-pause-btn", 15, -2);
        const double sliderWidth = vw - s.width("player-pause-btn") - s.width("Quibbo-small") - 45;
        const double sliderHeight = s.height("player-slider-bar");
        // The ball keeps 8 from either end of a slider that starts at 70. A width of 300 leaves
        // 284 of travel, so 35 percent gives 78 + 99.4, cut to 177.
        const double ball = std::trunc(70 + 8 + (sliderWidth - 16) * 0.35);
        cairo_save(cr);
        cairo_rectangle(cr, 70, 15, ball - 70, sliderHeight);
        cairo_clip(cr);
        s.stretched(
            "player-slider-bar", 70 + sliderWidth / 2, 15 + sliderHeight / 2, sliderWidth, sliderHeight);
        // The first clip has to go before the second is set: cairo clips intersect, and the two
        // sides of the ball share no area.
        cairo_restore(cr);
        cairo_save(cr);
        cairo_rectangle(cr, ball, 15, 70 + sliderWidth - ball, sliderHeight);
        cairo_clip(cr);
        s.stretched(
            "player-slider-gage", 70 + sliderWidth / 2, 15 + sliderHeight / 2, sliderWidth, sliderHeight);
        cairo_restore(cr);
        s.centred("player-slider-btn", ball, 15 + 5);
        cairo_restore(cr);
        s.topLeft("Quibbo-small", R - 85, B - 65);
        s.topLeft("player-home-btn", L + 8, T + 8);
        s.topLeft("player-fb-btn", R - 100, T + 14);
        s.topLeft("player-email-btn", R - 55, T + 14);
        s.fullFrame("foreground", vw, vh, s.W / 2, s.H / 2);
    }

}

// Returns false if a picture cannot be written, but still tries the others. A missing texture does
// not count as a failure; it is reported on stderr and the picture is written without it.
bool writeScreenPreviews(const fs::path& installDir, const fs::path& outDir, int threads)
{
    struct Composition {
        const char* name;
        std::function<void(Screen&)> compose;
    };
    const std::vector<Composition> compositions = {
        { "home", home },
        { "casting", casting },
        { "positioning", [&](Screen& s) { positioning(s, installDir); } },
        { "add-photo", addPhoto },
        { "library", [](Screen& s) { library(s, false); } },
        { "library-delete", [](Screen& s) { library(s, true); } },
        { "delete-confirmation", [](Screen& s) { smallModal(s, "delete-confirmation"); } },
        { "too-many-elves", [](Screen& s) { smallModal(s, "too-many-elves"); } },
        { "autocast", [](Screen& s) { smallModal(s, "autocast"); } },
        { "network-error", [](Screen& s) { smallModal(s, "network-error"); } },
        { "share-ready", [](Screen& s) { smallModal(s, "share-ready"); } },
        { "facebook-success", [](Screen& s) { smallModal(s, "facebook-success"); } },
        { "email-success", [](Screen& s) { smallModal(s, "email-success"); } },
        { "info", [](Screen& s) { smallModal(s, "info"); } },
        { "camera", [](Screen& s) { smallModal(s, "camera"); } },
        { "email-form", emailForm },
        { "uploading", uploading },
        { "end-card", endCard },
        { "carousel", carousel },
        { "player", player },
    };
    // Each picture is its own work; the threads take them in turn.
    std::atomic<size_t> next { 0 };
    std::atomic<bool> ok { true };
    auto work = [&] {
        // next++ hands out each number once, so no two threads draw the same picture. Even numbers
        // are 480 wide and odd ones 568: number 5 has composition 5 / 2 = 2, positioning, at 568.
        for (size_t i = next++; i < compositions.size() * 2; i = next++) {
            const auto& composition = compositions[i / 2];
            const double width = i % 2 ? 568 : 480;
            // With a Screen per picture the threads share no canvas or cached surface, at the cost
            // of loading textures again each time.
            Screen screen(width, 320, installDir / "textures" / "2x");
            composition.compose(screen);
            const auto file = outDir
                / ("screen-" + std::string(composition.name) + "-" + std::to_string(int(width)) + ".png");
            if (!screen.canvas.writePng(file)) ok = false;
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works too, so 4 starts three more, and 1 or less does everything here.
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    // The workers use the table, next and ok by reference, so they must end before this function
    // does. Destroying a std::thread that is still joinable would also end the program.
    for (auto& thread : pool)
        thread.join();
    return ok;
}

}
