#pragma once

#include <array>
#include <span>
#include <string_view>

// The dance's templates, one for each number of heads, and the roles the heads are cast in: the
// app sends them with every make and the service accepts only these. One source for both.
namespace formats {

struct MakeTemplate {
    const char* id;
    /// In casting order: the first head goes to the first role.
    std::span<const char* const> roles;
};

namespace roles {
    inline constexpr const char* ONE[] = { "5112" };
    inline constexpr const char* TWO[] = { "5114", "5113" };
    inline constexpr const char* THREE[] = { "5116", "5115", "5117" };
    inline constexpr const char* FOUR[] = { "5118", "5120", "5119", "5121" };
    inline constexpr const char* FIVE[] = { "5123", "5124", "5126", "5122", "5125" };
}

/// Entry n - 1 is the template of a make of n heads.
inline constexpr std::array<MakeTemplate, 5> MAKE_TEMPLATES { {
    { "204904", roles::ONE },
    { "204905", roles::TWO },
    { "204906", roles::THREE },
    { "204907", roles::FOUR },
    { "204908", roles::FIVE },
} };

/// The template of that id; null for any other.
constexpr const MakeTemplate* findMakeTemplate(std::string_view id)
{
    for (const auto& entry : MAKE_TEMPLATES)
        if (id == entry.id) return &entry;
    return nullptr;
}

}
