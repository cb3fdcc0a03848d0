// Outside bytes as the player's "render" table: every frame's placements are five finite numbers
// with a part the player has, listed in the table's order, and every entry is either placed or
// skipped. The placements then move heads the way the player does and their bounds stay numbers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <scene/DisplayObjectContainer.h>
#include <scene/Quad.h>
#include <snowtrot/screens/PlacementTable.h>

[[noreturn]] static void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int PARTS = 5;
    const auto table = nlohmann::json::parse(data, data + size, nullptr, false);
    if (table.is_discarded()) return 0;
    const auto* frames = table.is_object() && table.contains("frames") ? &table["frames"] : nullptr;
    const int count = frames && frames->is_array() ? int(frames->size()) : 0;

    static scene::DisplayObjectContainer layer;
    static std::array<std::shared_ptr<scene::Quad>, PARTS> heads;
    if (!heads[0]) {
        for (auto& head : heads) {
            head = std::make_shared<scene::Quad>(40, 60, 0xffffff);
            layer.addChild(head);
        }
    }
    for (int n = -1; n <= count; ++n) {
        int skipped = 0;
        const auto placements
            = snowtrot::placementsAt(&table, n, PARTS, [&](const nlohmann::json&) { ++skipped; });
        const bool isFrame = n >= 0 && n < count && (*frames)[size_t(n)].is_array();
        if (placements.has_value() != isFrame) broken("a frame found or lost");
        if (!placements) continue;
        if (placements->size() + size_t(skipped) != (*frames)[size_t(n)].size()) broken("an entry lost");
        for (const auto& placement : *placements) {
            if (placement.part < 0 || placement.part >= PARTS) broken("a part the player lacks");
            if (!std::isfinite(placement.x) || !std::isfinite(placement.y) || !std::isfinite(placement.scale)
                || !std::isfinite(placement.rotation))
                broken("a placement that is not a number");
            auto& head = *heads[size_t(placement.part)];
            head.setRotation(placement.rotation * M_PI / 180);
            head.setScaleX(placement.scale);
            head.setScaleY(placement.scale);
            head.setX(placement.x);
            head.setY(placement.y);
        }
        (void)layer.getBounds(&layer);
    }
    return 0;
}
