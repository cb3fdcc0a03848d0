#include "DanceModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen::dance {

namespace {

    constexpr double kPi = std::numbers::pi;
    constexpr double kGroundY = 300;
    constexpr double kHomeX[kElfCount] = { 70, 177, 284, 391, 498 };
    constexpr double kSize[kElfCount] = { 1.0, 0.97, 1.04, 0.97, 1.0 };
    // Ties in depth put the middle elf in front, then its neighbours.
    constexpr double kBaseDepth[kElfCount] = { 0, 0.01, 0.02, 0.01, 0 };
    constexpr double kHeadScale = 0.15;
    // Where the chin sits on the body (body units) and which head pixel rests on it.
    constexpr double kNeckY = -96;
    constexpr double kChinPixelX = 200;
    constexpr double kChinPixelY = 590;
    constexpr double kBeatsPerSecond = 2;
    // A face turned further than this from the viewer closes its hole.
    constexpr double kFacingCosine = 0.8;
    // An elf passing behind another hides its face while the two stand closer than this.
    constexpr double kHiddenBehindDistance = 60;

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
    const std::vector<Key> kBob { { 0, 0.3 }, { 3, 0.3 }, { 3.5, 0.7 }, { 11, 0.7 }, { 11.5, 0.5 },
        { 19, 0.5 }, { 19.5, 0.6 }, { 27, 0.6 }, { 27.5, 0.4 }, { 35, 0.4 }, { 35.5, 0.8 }, { 43, 0.8 },
        { 43.5, 0.5 }, { 51, 0.5 }, { 51.5, 0.9 }, { 59, 0.9 }, { 59.5, 0.3 }, { 63, 0.3 } };
    const std::vector<Key> kSway { { 0, 0 }, { 3, 0 }, { 3.5, 0.12 }, { 11, 0.12 }, { 11.5, 0.04 },
        { 19, 0.04 }, { 19.5, 0.08 }, { 27, 0.08 }, { 27.5, 0.03 }, { 35, 0.03 }, { 35.5, 0.07 },
        { 43, 0.07 }, { 43.5, 0.04 }, { 51, 0.04 }, { 51.5, 0.17 }, { 59, 0.17 }, { 59.5, 0.02 },
        { 63, 0.02 } };
    // Phase step from one elf to the next (a wave along the line).
    const std::vector<Key> kWave { { 0, 0 }, { 51, 0 }, { 51.5, 0.7 }, { 59, 0.7 }, { 59.5, 0 } };
    // 1 where neighbours lean against each other.
    const std::vector<Key> kAlternate { { 0, 0 }, { 35, 0 }, { 35.5, 1 }, { 43, 1 }, { 43.5, 0 } };
    const std::vector<Key> kArmUp { { 0, 0.1 }, { 3, 0.1 }, { 3.5, 0.3 }, { 11, 0.3 }, { 11.5, 0.2 },
        { 27, 0.2 }, { 27.5, 0 }, { 35, 0 }, { 35.5, 0.5 }, { 43, 0.5 }, { 43.5, 0.6 }, { 51, 0.6 },
        { 51.5, 0.35 }, { 59, 0.35 }, { 59.5, 1 }, { 63, 1 } };
    const std::vector<Key> kArmSwing { { 0, 0.1 }, { 3, 0.1 }, { 3.5, 0.4 }, { 27, 0.4 }, { 27.5, 0.1 },
        { 35, 0.1 }, { 35.5, 0.6 }, { 43, 0.6 }, { 43.5, 0.3 }, { 59, 0.3 }, { 59.5, 0.15 }, { 63, 0.15 } };
    const std::vector<Key> kStep { { 0, 0 }, { 35, 0 }, { 35.5, 16 }, { 43, 16 }, { 43.5, 0 } };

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
            for (int elf = 0; elf < kElfCount; ++elf)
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
        for (int elf = 0; elf < kElfCount; ++elf)
            turns.push_back({ elf, 19.5 + 1.5 * elf, 1.25, 1 });
        turns.push_back({ -1, 48.5, 1.5, 1 });
        turns.push_back({ 2, 52, 1.25, 1 });
        turns.push_back({ 2, 56, 1.25, 1 });
        return turns;
    }

    const std::vector<Move> kHops = makeHops();
    const std::vector<Move> kTurns = makeTurns();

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
    const Crossing kCrossings[] = { { 0, 1, 27.5, 31.5, 2, 0, 1 }, { 3, 4, 28.5, 32.5, 2, 4, 3 } };

    // Sum of the moves' shapes at time t: a hop rises and falls, a turn eases round.
    double hopHeight(int elf, double t)
    {
        double height = 0;
        for (const Move& hop : kHops) {
            if (hop.elf != -1 && hop.elf != elf) continue;
            const double u = (t - hop.start) / hop.duration;
            if (u > 0 && u < 1) height = std::max(height, hop.amount * std::sin(kPi * u));
        }
        return height;
    }

    double turnAngle(int elf, double t)
    {
        double angle = 0;
        for (const Move& turn : kTurns) {
            if (turn.elf != -1 && turn.elf != elf) continue;
            const double u = (t - turn.start) / turn.duration;
            if (u > 0 && u < 1) angle += 2 * kPi * turn.amount * smooth(u);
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
        Spot spot { kHomeX[elf], 0 };
        for (const Crossing& crossing : kCrossings) {
            if (elf != crossing.a && elf != crossing.b) continue;
            const int other = elf == crossing.a ? crossing.b : crossing.a;
            const double going = (t - crossing.go) / crossing.duration;
            const double returning = (t - crossing.back) / crossing.duration;
            const double swapped = smooth(going) - smooth(returning);
            spot.x = kHomeX[elf] + (kHomeX[other] - kHomeX[elf]) * swapped;
            spot.partner = other;
            if (going > 0 && going < 1)
                spot.depth = std::sin(kPi * going) * (elf == crossing.frontGoing ? 1 : -1);
            else if (returning > 0 && returning < 1)
                spot.depth = std::sin(kPi * returning) * (elf == crossing.frontReturning ? 1 : -1);
        }
        return spot;
    }

    // Rounds to whole hundredths (or finer) so the table prints short, exact-looking numbers.
    // (+ 0.0 turns a negative zero into zero, so the table never prints "-0".)
    double roundTo(double value, double perUnit) { return std::round(value * perUnit) / perUnit + 0.0; }

    double degrees(double radians) { return radians * 180 / kPi; }

}

cairo_matrix_t headMatrix(const Placement& placement)
{
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, placement.x + kOffsetX, placement.y);
    cairo_matrix_rotate(&matrix, placement.rotation * kPi / 180);
    cairo_matrix_scale(&matrix, placement.scale * kStretchX, placement.scale * kStretchY);
    cairo_matrix_translate(&matrix, -kHeadPivotX, -kHeadPivotY);
    return matrix;
}

std::vector<ElfPose> poseFrame(int frame)
{
    const double t = double(frame) / kFramesPerSecond;
    const double beat = t * kBeatsPerSecond;
    std::vector<ElfPose> poses;
    std::vector<Spot> spots;
    for (int elf = 0; elf < kElfCount; ++elf)
        spots.push_back(spotOf(elf, t));

    for (int elf = 0; elf < kElfCount; ++elf) {
        ElfPose pose;
        pose.elf = elf;
        const Spot& spot = spots[size_t(elf)];
        const double nearness = 1 + 0.07 * spot.depth;
        const double size = kSize[elf] * nearness;
        pose.depth = spot.depth + kBaseDepth[elf];

        const double phase
            = curve(kWave, t) * elf + curve(kAlternate, t) * kPi * (elf % 2) + (elf == 2 ? 0.3 : 0);
        const double sway = curve(kSway, t);
        const double lean = sway * std::sin(kPi * beat + phase);
        const double laggedLean = sway * std::sin(kPi * (beat - 0.35) + phase);
        const double hop = hopHeight(elf, t);
        const double hopShare = clamp01(hop / 20);
        pose.dip = curve(kBob, t) * (0.5 + 0.5 * std::cos(2 * kPi * beat)) * (1 - hopShare);

        const double step = curve(kStep, t) * std::sin(kPi * beat / 2);
        const double feetX = spot.x + step;
        const double feetY = kGroundY - hop + 7 * spot.depth;
        cairo_matrix_init_translate(&pose.body, feetX, feetY);
        cairo_matrix_rotate(&pose.body, lean);
        cairo_matrix_scale(&pose.body, size, size);

        const double turn = turnAngle(elf, t);
        const double facing = std::cos(turn);
        pose.squash = std::max(std::abs(facing), 0.3);
        pose.backView = facing < 0;
        pose.turn = turn;
        pose.hop = hop;
        pose.faceVisible = facing > kFacingCosine;
        if (spot.depth < 0 && spot.partner >= 0
            && std::abs(spot.x - spots[size_t(spot.partner)].x) < kHiddenBehindDistance)
            pose.faceVisible = false;

        const double armUp = curve(kArmUp, t) + 0.6 * hopShare;
        const double swing = curve(kArmSwing, t) * std::sin(kPi * beat + phase + 0.8);
        // Raised arms stop short of the ears, which would hide them.
        pose.armLeft = std::min(0.25 + 1.6 * armUp + swing, 2.0);
        pose.armRight = std::min(0.25 + 1.6 * armUp - swing, 2.0);
        pose.hatSwing = -1.4 * laggedLean + 0.12 * std::sin(kPi * beat + 1.1 * elf) - 0.25 * hopShare;

        const double tilt = 0.35 * lean + 0.05 * std::sin(kPi * beat * 0.5 + 1.3 * elf);
        const double neckX = 8 * std::sin(turn);
        const double neckY = kNeckY + 7 * pose.dip;
        double chinX = neckX;
        double chinY = neckY;
        cairo_matrix_transform_point(&pose.body, &chinX, &chinY);

        // The head hangs from its chin; the table stores where that puts the pivot pixel.
        const double headScale = kHeadScale * size;
        const double rotation = lean + tilt;
        cairo_matrix_t head;
        cairo_matrix_init_translate(&head, chinX, chinY);
        cairo_matrix_rotate(&head, rotation);
        cairo_matrix_scale(&head, headScale * kStretchX, headScale * kStretchY);
        cairo_matrix_translate(&head, -kChinPixelX, -kChinPixelY);
        double pivotX = kHeadPivotX;
        double pivotY = kHeadPivotY;
        cairo_matrix_transform_point(&head, &pivotX, &pivotY);

        pose.placement.part = elf;
        pose.placement.x = roundTo(pivotX - kOffsetX, 100);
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
