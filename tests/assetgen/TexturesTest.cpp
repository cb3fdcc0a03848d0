/*
 * Checks the installed texture pictures against the app's needs: their names, sizes, clear and
 * covered areas, and repeatable drawing. The tests share no state and can run in any order. Each
 * builds a path with textureFile, loads the picture with loadPng, and reads alpha at chosen points
 * or over whole areas. One test also draws textures afresh and compares them with the installed
 * files, so the pictures must be generated and installed before this runs. The positions in the
 * tables repeat the app's layout numbers, so a layout change has to be made here too.
 */
#include "Textures.h"

#include "AssetFiles.h"
#include "Canvas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace assetgen;
using namespace assetgen::testing;

namespace {

// Every texture name the screens, modals and widgets ask the asset manager for.
const char* const APP_TEXTURES[] = {
    "add-photo-bg",
    "add-photo-box",
    "add-photo-box-medium",
    "add-photo-box-mini",
    "add-photo-box-small",
    "add-photo-label",
    "add-photo-to-get-started",
    "arrow-back",
    "autocast-btn",
    "autocast-prompt-title",
    "background",
    "banner-snowtrot",
    "box-delete-head",
    "box-fg-bell-waltz",
    "box-fg-chimney-drop",
    "box-fg-frost-run",
    "box-fg-tinsel-beat",
    "box-network-error",
    "box-share-now",
    "box-title-bell-waltz",
    "box-title-chimney-drop",
    "box-title-frost-run",
    "box-title-tinsel-beat",
    "btn-add-elf",
    "btn-add-elf-disabled",
    "btn-dance",
    "btn-email-it",
    "btn-facebook-it",
    "camera-retake-btn",
    "camera-rotate-btn",
    "camera-take-photo-btn",
    "camera-use-photo-btn",
    "cancel-btn",
    "caption-uploading",
    "carousel-box",
    "carousel-title",
    "cast-up-to-5",
    "checkbox-caption",
    "checkbox-check",
    "checkbox-frame",
    "close-btn",
    "close-dark-btn",
    "create-more-btn",
    "delete-a-saved-elf",
    "delete-a-saved-elf-compulsory",
    "delete-btn",
    "delete-face-label",
    "elf-1",
    "elf-2",
    "elf-3",
    "elf-4",
    "elf-5",
    "elf-hat-1",
    "elf-hat-2",
    "elf-hat-3",
    "elf-hat-4",
    "elf-hat-5",
    "endcard-home-btn",
    "facebook-success-message",
    "foreground",
    "form-label-from",
    "form-label-to",
    "frame-dotted",
    "happy-face",
    "head-btn-back",
    "head-btn-front",
    "headliner-title",
    "image-error-text",
    "info-box",
    "info-btn",
    "info-faq-btn",
    "info-privacy-btn",
    "info-terms-btn",
    "invalid-email-address",
    "label-cast-a-saved-elf",
    "label-device-not-supported",
    "label-position-your-face",
    "label-share-now",
    "label-success",
    "loading-label",
    "makeanother-blue",
    "network-error-message",
    "next-btn",
    "note-max-10-heads",
    "ok-green-btn",
    "player-email-btn",
    "player-fb-btn",
    "player-home-btn",
    "player-pause-btn",
    "player-play-btn",
    "player-slider-bar",
    "player-slider-btn",
    "player-slider-gage",
    "preview-box",
    "quibbo-logo",
    "Quibbo-small",
    "replay-blue",
    "see-all-btn",
    "share-email-success",
    "share-email-title",
    "share-video",
    "small-add-elf-btn",
    "small-go-btn",
    "snowtrot-title",
    "spinner",
    "square-btn-camera-roll",
    "square-btn-facebook-photos",
    "square-btn-saved-heads",
    "square-btn-take-photo",
    "sublabel-email-success",
    "title-uploading",
    "too-many-elves-text",
    "trash-can",
    "user-library-box",
    "white-frame",
    "white-frame-hat",
};

// The scale picks the folder, not the file name: "elf-3" at scale 2 is textures/2x/elf-3.png under
// the install folder. Nothing here checks that the file exists; callers find out by testing the
// loaded picture.
std::filesystem::path textureFile(const std::string& name, int scale)
{
    return installDir() / "textures" / (std::to_string(scale) + "x") / (name + ".png");
}

// Counts each pixel that has any ink, so alpha 1 weighs as much as alpha 255. Fully transparent
// pixels are the ones left out.
int opaqueCount(const Picture& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.alpha(x, y) > 0;
    return count;
}

}

// The ink threshold is a fiftieth of the 1x area, in whole numbers: a 100 x 100 picture needs more
// than 200 inked pixels.
TEST(Textures, EveryNameTheAppAsksForExistsAtBothScalesWithTwiceThePixelsAt2x)
{
    for (const char* name : APP_TEXTURES) {
        SCOPED_TRACE(name);
        const Picture small = loadPng(textureFile(name, 1));
        const Picture large = loadPng(textureFile(name, 2));
        // An ASSERT leaves the whole test, so the first missing file hides the names after it.
        // Size and ink mismatches use EXPECT and let the loop go on.
        ASSERT_TRUE(small) << "missing or unreadable at 1x";
        ASSERT_TRUE(large) << "missing or unreadable at 2x";
        EXPECT_EQ(large.width(), 2 * small.width());
        EXPECT_EQ(large.height(), 2 * small.height());
        // A blank picture means a drawer or a font failed quietly.
        EXPECT_GT(opaqueCount(small), small.width() * small.height() / 50);
    }
}

// The bounds come from centring the window: (1400 - 1026) / 2 = 187 and 187 + 1026 = 1213 across,
// (1000 - 682) / 2 = 159 and 159 + 682 = 841 down.
TEST(Textures, ForegroundIsClearWhereScreensShowAndOpaqueAround)
{
    for (int scale : { 1, 2 }) {
        SCOPED_TRACE(scale);
        const Picture frame = loadPng(textureFile("foreground", scale));
        ASSERT_TRUE(frame);
        // The central 1026 x 682 of the 1400 x 1000 canvas, in this file's pixels.
        const double unitX = frame.width() / 1400.0;
        const double unitY = frame.height() / 1000.0;
        // Rounding inwards keeps pixels that the window covers only partly out of the inside
        // count. In a frame 700 pixels wide the edges fall at 93.5 and 606.5, giving left 94 and
        // right 606.
        const int left = int(std::ceil(187 * unitX)), right = int(std::floor(1213 * unitX));
        const int top = int(std::ceil(159 * unitY)), bottom = int(std::floor(841 * unitY));
        int clearInside = 0, opaqueOutside = 0, inside = 0, outside = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                // Inside is half-open, so right and bottom are the first column and row past it.
                // The outside test then skips a band one pixel wide, columns 93 and 606 in the
                // 700-pixel example, where the edge may blend clear and opaque.
                if (x >= left && x < right && y >= top && y < bottom) {
                    ++inside;
                    clearInside += frame.alpha(x, y) == 0;
                } else if (x < left - 1 || x > right || y < top - 1 || y > bottom) {
                    ++outside;
                    opaqueOutside += frame.alpha(x, y) == 255;
                }
            }
        }
        // Comparing totals gives one failure per scale, showing how many pixels are wrong, instead
        // of one message per pixel.
        EXPECT_EQ(clearInside, inside);
        EXPECT_EQ(opaqueOutside, outside);
    }
}

TEST(Textures, FullFrameBackgroundIsOpaqueEverywhere)
{
    const Picture background = loadPng(textureFile("background", 1));
    ASSERT_TRUE(background);
    EXPECT_EQ(opaqueCount(background), background.width() * background.height());
}

TEST(Textures, EachElfHatCoversTheLineWhereItsHeadIsCut)
{
    // The slot layout: hat corner, head corner and turn, and the clip line above which the
    // 77 x 115.5 head is hidden. The hat must hide that cut edge across the middle of the head.
    struct Slot {
        // Positions are in slot units, and turn is in radians because it goes straight into cos
        // and sin.
        double hatX, hatY, headX, headY, turn, clipTop;
    };
    // The order matters: entry i belongs to the file elf-hat-(i + 1).
    const Slot slots[] = {
        { 42.5, 0, 48, 17, -0.064, 50 },
        { 0, 0, 12, 13, -0.026, 50 },
        { 52.5, 0, 64, 14, -0.006, 50 },
        { 0, 0, 14, 13, 0.026, 52 },
        { 40, 0, 51, 11, 0.07, 53 },
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        const Slot& slot = slots[i];
        const Picture hat = loadPng(textureFile("elf-hat-" + std::to_string(i + 1), 1));
        // The middle is the head's corner plus its turned half width, 38.5, and the shift from the
        // turn down to the cut. For the first slot that is 48 + 38.42 + 2.11, about 88.5. The drop
        // is measured straight down rather than along the head, which at turns up to 0.07 moves
        // the result by well under a unit.
        ASSERT_TRUE(hat);
        // Across the head, 20 units either side of the middle of its width at the cut line.
        const double middle
            = slot.headX + 38.5 * std::cos(slot.turn) - (slot.clipTop - slot.headY) * std::sin(slot.turn);
        for (double x = middle - 20; x <= middle + 20; x += 2) {
            // At 1x a slot unit is one pixel, so taking off the hat's corner is enough. In the
            // first slot the samples start at 68.5 - 42.5, column 26, on row 50.
            const int px = int(x - slot.hatX);
            const int py = int(slot.clipTop - slot.hatY);
            // The column is checked before alpha is read, so a hat too narrow for its head stops
            // the test instead of being read past its side.
            ASSERT_GE(px, 0);
            ASSERT_LT(px, hat.width());
            EXPECT_GT(hat.alpha(px, py), 200) << "at slot x " << x;
        }
    }
}

TEST(Textures, ElfBodiesLetTheirPivotStandUnderTheFace)
{
    // The slot's pivot is half the body's width; the face's centre should be within a few units.
    const double headCentres[] = { 48 + 38.5, 12 + 38.5, 64 + 38.5, 14 + 38.5, 51 + 38.5 };
    // The centres reuse the headX values of the hat test's slots plus half the 77-unit head, in
    // the same order, and ignore the small turns.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        const Picture body = loadPng(textureFile("elf-" + std::to_string(i + 1), 1));
        ASSERT_TRUE(body);
        // Half the width is compared directly with a slot position, which takes the body's left
        // edge as slot x 0. For elf 2 the centre is 50.5, so widths from 89 to 113 pass.
        EXPECT_NEAR(body.width() / 2.0, headCentres[i], 6);
        // The feet reach the bottom edge, where the slot stands on the screen's bottom.
        int feet = 0;
        // The row read is the third from the bottom, and more than 10 of its pixels must have ink.
        for (int x = 0; x < body.width(); ++x)
            feet += body.alpha(x, body.height() - 3) > 0;
        EXPECT_GT(feet, 10);
    }
}

TEST(Textures, FaceHolesAreClearWhereTheCarouselPutsHeads)
{
    // Box row: head centre in box units from the box's centre, scale of a 400 x 600 head, turn.
    struct Row {
        const char* scene;
        // Here turn is in degrees, unlike the hat slots, and is converted before use.
        double x, y, scale, turn;
    };
    const Row rows[] = {
        { "box-fg-frost-run", 0, -2, 0.13, 0 },
        { "box-fg-bell-waltz", 4.2, -9, 0.127, -12 },
        { "box-fg-tinsel-beat", 2, -11, 0.128, 0 },
        { "box-fg-chimney-drop", 25, 21, 0.078, -6 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scene);
        const Picture scene = loadPng(textureFile(row.scene, 2));
        ASSERT_TRUE(scene);
        const double turn = row.turn * M_PI / 180;
        // Maps a point of the 400 x 600 head to a pixel of the 2x scene: measure from the head's
        // centre (200, 300), scale, turn, move to the box centre (73, 55) plus the row's offset,
        // then double. For box-fg-frost-run, (200, 330) gives v = 30 * 0.13 = 3.9, so x = 146 and
        // y = 2 * 56.9, cut to 113.
        auto at = [&](double headX, double headY) {
            const double u = (headX - 200) * row.scale;
            const double v = (headY - 300) * row.scale;
            return std::pair { int(2 * (73 + row.x + u * std::cos(turn) - v * std::sin(turn))),
                int(2 * (55 + row.y + u * std::sin(turn) + v * std::cos(turn))) };
        };
        // The eyes and the mouth show; outside the head the scene covers.
        for (auto point : { at(200, 330), at(130, 320), at(270, 320), at(200, 460) })
            EXPECT_EQ(scene.alpha(point.first, point.second), 0) << point.first << ", " << point.second;
        // These points lie 320 head units either side of the centre, well beyond the head's half
        // width of 200.
        for (auto point : { at(-120, 300), at(520, 300) })
            EXPECT_EQ(scene.alpha(point.first, point.second), 255) << point.first << ", " << point.second;
    }
}

TEST(Textures, HappyFaceFillsTheHeadOutlineOnly)
{
    const Picture face = loadPng(textureFile("happy-face", 2));
    ASSERT_TRUE(face);
    // Multiplying across checks the 2:3 shape of a 400 x 600 head in whole numbers, with no
    // rounding.
    EXPECT_EQ(face.width() * 3, face.height() * 2);
    EXPECT_EQ(face.alpha(face.width() / 2, face.height() / 2), 255);
    // Corner samples sit a pixel or two in from the edges, where a head-shaped oval leaves the
    // picture empty.
    EXPECT_EQ(face.alpha(1, 1), 0);
    EXPECT_EQ(face.alpha(face.width() - 2, 1), 0);
    EXPECT_EQ(face.alpha(2, face.height() - 2), 0);
}

TEST(Textures, DrawingTheSameTextureTwiceGivesTheSameBytes)
{
    for (const char* name : { "foreground", "elf-3", "label-position-your-face", "box-fg-bell-waltz" }) {
        SCOPED_TRACE(name);
        const TextureSpec* recipe = findTexture(name);
        // Must stop the test on null, because the recipe is dereferenced just below.
        ASSERT_NE(recipe, nullptr);
        // Comparing encoded bytes means both the drawing and the PNG encoding have to repeat
        // exactly.
        const auto first = drawTexture(*recipe, 2).png();
        const auto second = drawTexture(*recipe, 2).png();
        EXPECT_EQ(first, second);
        // A change to the drawing code fails here until the textures are generated and installed
        // again.
        EXPECT_EQ(first, readBytes(textureFile(name, 2)))
            << "the installed file differs from a fresh drawing";
    }
}

TEST(Textures, LabelWordsStayInsideTheirPictures)
{
    // Text that overflows its picture is cut at the edge; every label leaves its border clear.
    const char* labels[] = { "add-photo-label", "add-photo-to-get-started", "autocast-prompt-title",
        "caption-uploading", "carousel-title", "cast-up-to-5", "checkbox-caption", "delete-a-saved-elf",
        "delete-a-saved-elf-compulsory", "delete-face-label", "facebook-success-message", "form-label-from",
        "form-label-to", "headliner-title", "image-error-text", "invalid-email-address",
        "label-cast-a-saved-elf", "label-device-not-supported", "label-position-your-face", "label-share-now",
        "label-success", "loading-label", "network-error-message", "note-max-10-heads", "share-email-title",
        "snowtrot-title", "sublabel-email-success", "title-uploading", "too-many-elves-text",
        "box-title-frost-run", "box-title-bell-waltz", "box-title-tinsel-beat", "box-title-chimney-drop",
        "replay-blue", "makeanother-blue" };
    // This list is separate from APP_TEXTURES, so a new label gets no border check until it is
    // added here as well.
    for (const char* name : labels) {
        SCOPED_TRACE(name);
        const Picture label = loadPng(textureFile(name, 2));
        ASSERT_TRUE(label);
        // Counts ink of any strength on the four outermost lines. Corner pixels are counted twice,
        // which does no harm because the total must be zero.
        int inked = 0;
        for (int x = 0; x < label.width(); ++x)
            inked += (label.alpha(x, 0) > 0) + (label.alpha(x, label.height() - 1) > 0);
        for (int y = 0; y < label.height(); ++y)
            inked += (label.alpha(0, y) > 0) + (label.alpha(label.width() - 1, y) > 0);
        EXPECT_EQ(inked, 0);
    }
}
