#pragma once

#include <cairo.h>
#include <formats/FrameBarCode.h>
#include <vector>

namespace assetgen::dance {

// Geometry of one video frame at asset scale 1; the 2x file doubles every pixel measure.
constexpr int PICTURE_WIDTH = 568;
constexpr int PICTURE_HEIGHT = 320;
constexpr int STRIP_HEIGHT = formats::BAR_CODE_STRIP_HEIGHT;
constexpr int FRAME_HEIGHT = PICTURE_HEIGHT + STRIP_HEIGHT;
constexpr int BAR_CELLS = formats::BAR_CODE_BITS;
constexpr int BAR_CELL_WIDTH = formats::BAR_CODE_CELL_WIDTH;

constexpr int FRAMES_PER_SECOND = 12;
// 63 seconds: the 61-second clip, the frames after it that end the clip, and whole keyframe groups.
constexpr int FRAME_COUNT = 756;
constexpr int KEYFRAME_INTERVAL = 12;
constexpr int ELF_COUNT = 5;

// How the player lays a head image over its placement: the head pixel (189, 450) goes to the
// placement's point moved 4 pixels right, the image stretched 1.08 across and 1.03 down.
constexpr double HEAD_PIVOT_X = 189;
constexpr double HEAD_PIVOT_Y = 450;
constexpr double STRETCH_X = 1.08;
constexpr double STRETCH_Y = 1.03;
constexpr double OFFSET_X = 4;

/// One row of the placement table: [part, x, y, scale, rotation in degrees clockwise].
struct Placement {
    int part = 0;
    double x = 0;
    double y = 0;
    double scale = 0;
    double rotation = 0;
};

/// Everything the painter needs to draw one elf in one frame.
struct ElfPose {
    int elf = 0;
    double depth = 0; // larger is nearer the viewer
    cairo_matrix_t body {}; // body units (origin between the feet, y down) to picture pixels
    double squash = 1; // horizontal scale of the body while turning
    double turn = 0; // radians turned away from the viewer
    double hop = 0; // pixels above the ground
    bool backView = false; // the elf shows its back
    double dip = 0; // knee bend, 0 standing to 1 deep
    double armLeft = 0; // radians from hanging down, outward positive
    double armRight = 0;
    double hatSwing = 0; // radians the hat's tip leans, clockwise positive
    bool beanie = false; // a snug cap with a pompom on top instead of the tall floppy hat
    bool faceVisible = true;
    Placement placement; // where the head goes (rounded as the table stores it)
    cairo_matrix_t head {}; // head-image pixels to picture pixels, from `placement`
};

/// The five elves of a frame, back to front.
std::vector<ElfPose> poseFrame(int frame);

/// The placement list of a frame in the table's order: nearest elf first, faces in view only.
std::vector<Placement> placementsOf(const std::vector<ElfPose>& poses);

/// Head-image pixels to picture pixels for a placement, exactly as the player composes it.
cairo_matrix_t headMatrix(const Placement& placement);

}
