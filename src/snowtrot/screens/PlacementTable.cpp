/*
 * Turns one frame of a parsed JSON table into placements, treating the table as possibly
 * malformed. placementsAt gives nullopt if a step down to the frame's array fails; readPlacement
 * then judges each entry alone, so a bad one costs only itself. A frame with no usable entries
 * gives an empty list, not nullopt.
 */
#include "PlacementTable.h"

#include <cmath>
#include <platform/Json.h>

namespace snowtrot {

namespace {

    std::optional<Placement> readPlacement(const nlohmann::json& entry, int numParts)
    {
        if (!entry.is_array() || entry.size() != 5) return std::nullopt;
        for (const auto& value : entry) {
            // A number too large for a double reads as infinity, which no picture can be moved by.
            if (!value.is_number() || !std::isfinite(value.get<double>())) return std::nullopt;
        }
        const double part = entry[0].get<double>();
        // Checked as a double because casting an out-of-range double to int is undefined. With
        // numParts 5, 4.0 passes; 4.5 and 5 fail.
        if (part != std::floor(part) || part < 0 || part >= numParts) return std::nullopt;
        return Placement { int(part), entry[1].get<double>(), entry[2].get<double>(), entry[3].get<double>(),
            entry[4].get<double>() };
    }

}

std::optional<std::vector<Placement>> placementsAt(const nlohmann::json* table, int frame, int numParts,
    const std::function<void(const nlohmann::json& entry)>& skipped)
{
    if (!table || !table->is_object() || frame < 0) return std::nullopt;
    auto frames = table->find("frames");
    if (frames == table->end() || !frames->is_array() || size_t(frame) >= frames->size()
        || !(*frames)[size_t(frame)].is_array())
        return std::nullopt;
    std::vector<Placement> placements;
    for (const auto& entry : (*frames)[size_t(frame)]) {
        if (auto placement = readPlacement(entry, numParts))
            placements.push_back(*placement);
        else if (skipped)
            skipped(entry);
    }
    return placements;
}

}
