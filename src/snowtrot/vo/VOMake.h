#pragma once

#include <array>
#include <formats/MakeTemplates.h>
#include <memory>
#include <optional>
#include <platform/Bitmap.h>
#include <string>
#include <vector>

namespace snowtrot {

/// The web service's record of one casting: the cast heads in elf order, the template and roles
/// for that many heads, and once saved the service's key and the make's two links.
class VOMake final {
public:
    static constexpr const char* TEMPLATE_ID_CAST_1 = formats::MAKE_TEMPLATES[0].id;
    static constexpr const char* TEMPLATE_ID_CAST_2 = formats::MAKE_TEMPLATES[1].id;
    static constexpr const char* TEMPLATE_ID_CAST_3 = formats::MAKE_TEMPLATES[2].id;
    static constexpr const char* TEMPLATE_ID_CAST_4 = formats::MAKE_TEMPLATES[3].id;
    static constexpr const char* TEMPLATE_ID_CAST_5 = formats::MAKE_TEMPLATES[4].id;
    static const std::vector<std::string> ROLES_IDS_CAST_1;
    static const std::vector<std::string> ROLES_IDS_CAST_2;
    static const std::vector<std::string> ROLES_IDS_CAST_3;
    static const std::vector<std::string> ROLES_IDS_CAST_4;
    static const std::vector<std::string> ROLES_IDS_CAST_5;

    /// From the five-slot casting: the empty elves are left out.
    explicit VOMake(const std::array<int, 5>& casting);
    /// The cast heads of a five-slot casting in elf order, the empty elves left out.
    static std::vector<int> castSlotsOf(const std::array<int, 5>& casting);

    const std::vector<int>& casting() const { return castSlots; }
    int numRoles() const { return roleCount; }
    /// Unset when no head is cast.
    const std::optional<std::string>& templateId() const { return castTemplate; }
    const std::optional<std::vector<std::string>>& roleIds() const { return roleList; }

    const std::string& externalMakeKey() const { return makeKey; }
    void setExternalMakeKey(std::string key) { makeKey = std::move(key); }
    const std::string& viewUrl() const { return viewLink; }
    void setViewUrl(std::string url) { viewLink = std::move(url); }
    const std::string& thumbnailUrl() const { return thumbnailLink; }
    void setThumbnailUrl(std::string url) { thumbnailLink = std::move(url); }
    const std::shared_ptr<platform::Bitmap>& thumbnailData() const { return thumbnailPicture; }
    void setThumbnailData(std::shared_ptr<platform::Bitmap> thumbnail)
    {
        thumbnailPicture = std::move(thumbnail);
    }
    bool renderRequested() const { return renderAsked; }
    void setRenderRequested(bool requested) { renderAsked = requested; }

    /// Drops the thumbnail, the casting and the roles; the key and the links stay.
    void disposeVO();
    /// One line for the log.
    std::string toString() const;

private:
    std::vector<int> castSlots;
    int roleCount = 0;
    std::optional<std::string> castTemplate;
    std::optional<std::vector<std::string>> roleList;
    std::string makeKey;
    std::string viewLink;
    std::string thumbnailLink;
    std::shared_ptr<platform::Bitmap> thumbnailPicture;
    bool renderAsked = false;
};

/// The role that a cast head plays in the saved make.
struct CastPair {
    std::string roleId;
    std::string actorId;
};

}
