#pragma once

#include <functional>
#include <optional>
#include <platform/JsonFwd.h>
#include <vector>

namespace snowtrot {

/// One head placement of the "render" table: [part, x, y, scale, rotation] in video pixels and
/// degrees.
struct Placement {
    int part;
    double x;
    double y;
    double scale;
    double rotation;
};

/// The placements of one frame of the table ({"frames": [[placement, ...], ...]}), in the order
/// listed; none when the table has no such frame. Entries that are not five finite numbers with a
/// whole part number below `numParts` are left out and handed to `skipped`.
std::optional<std::vector<Placement>> placementsAt(const nlohmann::json* table, int frame, int numParts,
    const std::function<void(const nlohmann::json& entry)>& skipped = {});

}
