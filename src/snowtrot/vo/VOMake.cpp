/*
 * Turns a casting of up to five heads into the data of one make: the filled slots, and the
 * template and roles chosen by how many there are. The constructor does all the choosing;
 * `disposeVO` later empties the lists.
 */
#include "VOMake.h"

#include <platform/Log.h>
#include <type_traits>

namespace snowtrot {

namespace {

    std::vector<std::string> rolesOf(int heads)
    {
        const auto& roles = formats::MAKE_TEMPLATES[size_t(heads - 1)].roles;
        return { roles.begin(), roles.end() };
    }

}

const std::vector<std::string> VOMake::ROLES_IDS_CAST_1 = rolesOf(1);
const std::vector<std::string> VOMake::ROLES_IDS_CAST_2 = rolesOf(2);
const std::vector<std::string> VOMake::ROLES_IDS_CAST_3 = rolesOf(3);
const std::vector<std::string> VOMake::ROLES_IDS_CAST_4 = rolesOf(4);
const std::vector<std::string> VOMake::ROLES_IDS_CAST_5 = rolesOf(5);

namespace {

    template <typename List> std::string joined(const List& items)
    {
        std::string text;
        for (const auto& item : items) {
            if (!text.empty()) text += ',';
            // An int appended directly would be added as a single character code, not as its
            // digits.
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, int>)
                text += std::to_string(item);
            else
                text += item;
        }
        return text;
    }

}

std::vector<int> VOMake::castSlotsOf(const std::array<int, 5>& casting)
{
    std::vector<int> slots;
    for (int head : casting) {
        // Negative entries are empty slots; order and repeats are kept, so {2, -1, 0, -1, 2} gives
        // {2, 0, 2}.
        if (head > -1) slots.push_back(head);
    }
    return slots;
}

VOMake::VOMake(const std::array<int, 5>& casting)
    : castSlots(castSlotsOf(casting))
{
    roleCount = int(castSlots.size());
    static const char* const templates[] { TEMPLATE_ID_CAST_1, TEMPLATE_ID_CAST_2, TEMPLATE_ID_CAST_3,
        TEMPLATE_ID_CAST_4, TEMPLATE_ID_CAST_5 };
    static const std::vector<std::string>* const roles[] { &ROLES_IDS_CAST_1, &ROLES_IDS_CAST_2,
        &ROLES_IDS_CAST_3, &ROLES_IDS_CAST_4, &ROLES_IDS_CAST_5 };
    // Without heads the template and roles stay unset, which `toString` and `disposeVO` allow for.
    if (roleCount < 1) {
        platform::logWarning("invalid [VOMake], expect errors...");
        return;
    }
    castTemplate = templates[roleCount - 1];
    // A copy, so clearing it in `disposeVO` leaves the shared constant intact. Three heads take
    // index 2, the three-role list.
    roleList = *roles[roleCount - 1];
    platform::logDebug("created [VOMake] " + toString());
}

// The template id and make key are kept, so `toString` still prints them afterwards.
void VOMake::disposeVO()
{
    thumbnailPicture.reset();
    castSlots.clear();
    if (roleList) roleList->clear();
    roleCount = 0;
}

std::string VOMake::toString() const
{
    return "template id #" + castTemplate.value_or("") + " - casting: " + joined(castSlots)
        + " - roleIds: " + (roleList ? joined(*roleList) : "") + " - externalMakeKey: " + makeKey;
}

}
