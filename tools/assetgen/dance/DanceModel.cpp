#include "DanceModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen::dance {

namespace {

    constexpr double GROUND_Y = 300;
    constexpr double HOME_X[ELF_COUNT] = { 70, 177, 284, 391, 498 };
    constexpr double SIZE[ELF_COUNT] = { 1.0, 0.97, 1.04, 0.97, 1.0 };
    // Ties in depth put the middle elf in front, then its neighbours.
    constexpr double BASE_DEPTH[ELF_COUNT] = { 0, 0.01, 0.02, 0.01, 0 };
    constexpr double HEAD_SCALE = 0.15;
    // Where the chin sits on the body (body units) and which head pixel rests on it.
    constexpr double NECK_Y = -96;
    constexpr double CHIN_PIXEL_X = 200;
    constexpr double CHIN_PIXEL_Y = 590;
    constexpr double BEATS_PER_SECOND = 2;
    // A face turned further than this from the viewer closes its hole.
    constexpr double FACING_COSINE = 0.8;
    // An elf passing behind another hides its face while the two stand closer than this.
    constexpr double HIDDEN_BEHIND_DISTANCE = 60;

    double clamp01(double u) { return std::clamp(u, 0.0, 1.0); }
    double smooth(double u)
    {
        u = clamp01(u);
        return u * u * (3 - 2 * u);
    }

    struct Key {
        double t;
        double value;
    };

    // A level that holds between keys and eases from one to the next.
    double curve(const std::vector<Key>& keys, double t)
    {
        if (t <= keys.front().t) return keys.front().value;
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            if (t < keys[i + 1].t) {
                const double u = (t - keys[i].t) / (keys[i + 1].t - keys[i].t);
                return keys[i].value + (keys[i + 1].value - keys[i].value) * smooth(u);
            }
        }
        return keys.back().value;
    }

    // The dance in sections: intro, sway, hop wave, turns, crossings, side steps, group hops and a
    // spin, big wave sway, finale with arms up.
    const std::vector<Key> BOB { { 0, 0.3 }, { 3, 0.3 }, { 3.5, 0.7 }, { 11, 0.7 }, { 11.5, 0.5 },
        { 19, 0.5 }, { 19.5, 0.6 }, { 27, 0.6 }, { 27.5, 0.4 }, { 35, 0.4 }, { 35.5, 0.8 }, { 43, 0.8 },
        { 43.5, 0.5 }, { 51, 0.5 }, { 51.5, 0.9 }, { 59, 0.9 }, { 59.5, 0.3 }, { 63, 0.3 } };
    const std::vector<Key> SWAY { { 0, 0 }, { 3, 0 }, { 3.5, 0.12 }, { 11, 0.12 }, { 11.5, 0.04 },
        { 19, 0.04 }, { 19.5, 0.08 }, { 27, 0.08 }, { 27.5, 0.03 }, { 35, 0.03 }, { 35.5, 0.07 },
        { 43, 0.07 }, { 43.5, 0.04 }, { 51, 0.04 }, { 51.5, 0.17 }, { 59, 0.17 }, { 59.5, 0.02 },
        { 63, 0.02 } };
    // Phase step from one elf to the next (a wave along the line).
    const std::vector<Key> WAVE { { 0, 0 }, { 51, 0 }, { 51.5, 0.7 }, { 59, 0.7 }, { 59.5, 0 } };
    // 1 where neighbours lean against each other.
    const std::vector<Key> ALTERNATE { { 0, 0 }, { 35, 0 }, { 35.5, 1 }, { 43, 1 }, { 43.5, 0 } };
    const std::vector<Key> ARM_UP { { 0, 0.1 }, { 3, 0.1 }, { 3.5, 0.3 }, { 11, 0.3 }, { 11.5, 0.2 },
        { 27, 0.2 }, { 27.5, 0 }, { 35, 0 }, { 35.5, 0.5 }, { 43, 0.5 }, { 43.5, 0.6 }, { 51, 0.6 },
        { 51.5, 0.35 }, { 59, 0.35 }, { 59.5, 1 }, { 63, 1 } };
    const std::vector<Key> ARM_SWING { { 0, 0.1 }, { 3, 0.1 }, { 3.5, 0.4 }, { 27, 0.4 }, { 27.5, 0.1 },
        { 35, 0.1 }, { 35.5, 0.6 }, { 43, 0.6 }, { 43.5, 0.3 }, { 59, 0.3 }, { 59.5, 0.15 }, { 63, 0.15 } };
    const std::vector<Key> STEP { { 0, 0 }, { 35, 0 }, { 35.5, 16 }, { 43, 16 }, { 43.5, 0 } };

    struct Move {
        int elf; // -1: every elf
        double start;
        double duration;
        double amount; // hop height in pixels, or whole turns
    };

    std::vector<Move> makeHops()
    {
        std::vector<Move> hops;
        for (int wave = 0; wave < 5; ++wave)
            for (int elf = 0; elf < ELF_COUNT; ++elf)
                hops.push_back({ elf, 11.25 + 1.5 * wave + 0.2 * elf, 0.5, 22 });
        for (double start : { 29.0, 31.0, 33.0 })
            hops.push_back({ 2, start, 0.5, 26 });
        for (int k = 0; k < 5; ++k)
            hops.push_back({ -1, 43.5 + k, 0.5, 20 });
        for (double start : { 54.0, 55.0, 57.0 }) {
            hops.push_back({ 1, start, 0.5, 18 });
            hops.push_back({ 3, start, 0.5, 18 });
        }
        hops.push_back({ -1, 60.5, 0.6, 28 });
        return hops;
    }

    std::vector<Move> makeTurns()
    {
        std::vector<Move> turns;
        turns.reserve(ELF_COUNT + 16);
        for (int elf = 0; elf < ELF_COUNT; ++elf)
            turns.push_back({ elf, 19.5 + 1.5 * elf, 1.25, 1 });
        turns.push_back({ -1, 48.5, 1.5, 1 });
        turns.push_back({ 2, 52, 1.25, 1 });
        turns.push_back({ 2, 56, 1.25, 1 });
        return turns;
    }

    const std::vector<Move> HOPS = makeHops();
    const std::vector<Move> TURNS = makeTurns();

    // Two elves change places and come back; the named one passes in front each way.
    struct Crossing {
        int a;
        int b;
        double go;
        double back;
        double duration;
        int frontGoing;
        int frontReturning;
    };
    const Crossing CROSSINGS[] = { { 0, 1, 27.5, 31.5, 2, 0, 1 }, { 3, 4, 28.5, 32.5, 2, 4, 3 } };

    // Sum of the moves' shapes at time t: a hop rises and falls, a turn eases round.
    double hopHeight(int elf, double t)
    {
        double height = 0;
        for (const Move& hop : HOPS) {
            if (hop.elf != -1 && hop.elf != elf) continue;
            const double u = (t - hop.start) / hop.duration;
            if (u > 0 && u < 1) height = std::max(height, hop.amount * std::sin(std::numbers::pi * u));
        }
        return height;
    }

    double turnAngle(int elf, double t)
    {
        double angle = 0;
        for (const Move& turn : TURNS) {
            if (turn.elf != -1 && turn.elf != elf) continue;
            const double u = (t - turn.start) / turn.duration;
            if (u > 0 && u < 1) angle += 2 * std::numbers::pi * turn.amount * smooth(u);
        }
        return angle;
    }

    struct Spot {
        double x;
        double depth; // -1 behind, +1 in front, 0 in the line
        int partner = -1;
    };

    Spot spotOf(int elf, double t)
    {
        Spot spot { HOME_X[elf], 0 };
        for (const Crossing& crossing : CROSSINGS) {
            if (elf != crossing.a && elf != crossing.b) continue;
            const int other = elf == crossing.a ? crossing.b : crossing.a;
            const double going = (t - crossing.go) / crossing.duration;
            const double returning = (t - crossing.back) / crossing.duration;
            const double swapped = smooth(going) - smooth(returning);
            spot.x = HOME_X[elf] + (HOME_X[other] - HOME_X[elf]) * swapped;
            spot.partner = other;
            if (going > 0 && going < 1)
                spot.depth = std::sin(std::numbers::pi * going) * (elf == crossing.frontGoing ? 1 : -1);
            else if (returning > 0 && returning < 1)
                spot.depth
                    = std::sin(std::numbers::pi * returning) * (elf == crossing.frontReturning ? 1 : -1);
        }
        return spot;
    }

    // Rounds to whole hundredths (or finer) so the table prints short, exact-looking numbers.
    // (+ 0.0 turns a negative zero into zero, so the table never prints "-0".)
    double roundTo(double value, double perUnit) { return std::round(value * perUnit) / perUnit + 0.0; }

    double degrees(double radians) { return radians * 180 / std::numbers::pi; }

}

cairo_matrix_t headMatrix(const Placement& placement)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, placement.x + OFFSET_X, placement.y);
    cairo_matrix_rotate(&matrix, placement.rotation * std::numbers::pi / 180);
    cairo_matrix_scale(&matrix, placement.scale * STRETCH_X, placement.scale * STRETCH_Y);
    cairo_matrix_translate(&matrix, -HEAD_PIVOT_X, -HEAD_PIVOT_Y);
    return matrix;
}

std::vector<ElfPose> poseFrame(int frame)
{
    const double t = double(frame) / FRAMES_PER_SECOND;
    const double beat = t * BEATS_PER_SECOND;
    std::vector<ElfPose> poses;
    std::vector<Spot> spots;
    spots.reserve(ELF_COUNT);
    for (int elf = 0; elf < ELF_COUNT; ++elf)
        spots.push_back(spotOf(elf, t));

    for (int elf = 0; elf < ELF_COUNT; ++elf) {
        ElfPose pose;
        pose.elf = elf;
        const Spot& spot = spots[size_t(elf)];
        const double nearness = 1 + 0.07 * spot.depth;
        const double size = SIZE[elf] * nearness;
        pose.depth = spot.depth + BASE_DEPTH[elf];

        const double phase = curve(WAVE, t) * elf + curve(ALTERNATE, t) * std::numbers::pi * (elf % 2)
            + (elf == 2 ? 0.3 : 0);
        const double sway = curve(SWAY, t);
        const double lean = sway * std::sin(std::numbers::pi * beat + phase);
        const double laggedLean = sway * std::sin(std::numbers::pi * (beat - 0.35) + phase);
        const double hop = hopHeight(elf, t);
        const double hopShare = clamp01(hop / 20);
        pose.dip = curve(BOB, t) * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * beat)) * (1 - hopShare);

        const double step = curve(STEP, t) * std::sin(std::numbers::pi * beat / 2);
        const double feetX = spot.x + step;
        const double feetY = GROUND_Y - hop + 7 * spot.depth;
        cairo_matrix_init_translate(&pose.body, feetX, feetY);
        cairo_matrix_rotate(&pose.body, lean);
        cairo_matrix_scale(&pose.body, size, size);

        const double turn = turnAngle(elf, t);
        const double facing = std::cos(turn);
        pose.squash = std::max(std::abs(facing), 0.3);
        pose.backView = facing < 0;
        pose.turn = turn;
        pose.hop = hop;
        pose.faceVisible = facing > FACING_COSINE;
        if (spot.depth < 0 && spot.partner >= 0
            && std::abs(spot.x - spots[size_t(spot.partner)].x) < HIDDEN_BEHIND_DISTANCE)
            pose.faceVisible = false;

        const double armUp = curve(ARM_UP, t) + 0.6 * hopShare;
        const double swing = curve(ARM_SWING, t) * std::sin(std::numbers::pi * beat + phase + 0.8);
        // Raised arms stop short of the ears, which would hide them.
        pose.armLeft = std::min(0.25 + 1.6 * armUp + swing, 2.0);
        pose.armRight = std::min(0.25 + 1.6 * armUp - swing, 2.0);
        pose.hatSwing
            = -1.4 * laggedLean + 0.12 * std::sin(std::numbers::pi * beat + 1.1 * elf) - 0.25 * hopShare;

        const double tilt = 0.35 * lean + 0.05 * std::sin(std::numbers::pi * beat * 0.5 + 1.3 * elf);
        const double neckX = 8 * std::sin(turn);
        const double neckY = NECK_Y + 7 * pose.dip;
        double chinX = neckX;
        double chinY = neckY;
        cairo_matrix_transform_point(&pose.body, &chinX, &chinY);

        // The head hangs from its chin; the table stores where that puts the pivot pixel.
        const double headScale = HEAD_SCALE * size;
        const double rotation = lean + tilt;
        cairo_matrix_t head;
        cairo_matrix_init_translate(&head, chinX, chinY);
        cairo_matrix_rotate(&head, rotation);
        cairo_matrix_scale(&head, headScale * STRETCH_X, headScale * STRETCH_Y);
        cairo_matrix_translate(&head, -CHIN_PIXEL_X, -CHIN_PIXEL_Y);
        double pivotX = HEAD_PIVOT_X;
        double pivotY = HEAD_PIVOT_Y;
        cairo_matrix_transform_point(&head, &pivotX, &pivotY);

        pose.placement.part = elf;
        pose.placement.x = roundTo(pivotX - OFFSET_X, 100);
        pose.placement.y = roundTo(pivotY, 100);
        pose.placement.scale = roundTo(headScale, 10000);
        pose.placement.rotation = roundTo(degrees(rotation), 100);
        // The hole is cut from the stored numbers, so table and picture agree to the pixel.
        pose.head = headMatrix(pose.placement);
        poses.push_back(pose);
    }
    std::stable_sort(poses.begin(), poses.end(),
        [](const ElfPose& left, const ElfPose& right) { return left.depth < right.depth; });
    return poses;
}

std::vector<Placement> placementsOf(const std::vector<ElfPose>& poses)
{
    std::vector<Placement> placements;
    for (auto pose = poses.rbegin(); pose != poses.rend(); ++pose)
        if (pose->faceVisible) placements.push_back(pose->placement);
    return placements;
}

}
