#pragma once

#include <array>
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
    static constexpr const char* TEMPLATE_ID_CAST_1 = "204904";
    static constexpr const char* TEMPLATE_ID_CAST_2 = "204905";
    static constexpr const char* TEMPLATE_ID_CAST_3 = "204906";
    static constexpr const char* TEMPLATE_ID_CAST_4 = "204907";
    static constexpr const char* TEMPLATE_ID_CAST_5 = "204908";
    static const std::vector<std::string> ROLES_IDS_CAST_1;
    static const std::vector<std::string> ROLES_IDS_CAST_2;
    static const std::vector<std::string> ROLES_IDS_CAST_3;
    static const std::vector<std::string> ROLES_IDS_CAST_4;
    static const std::vector<std::string> ROLES_IDS_CAST_5;

    /// From the five-slot casting: the empty elves are left out.
    explicit VOMake(const std::array<int, 5>& casting);

    const std::vector<int>& casting() const { return m_casting; }
    int numRoles() const { return m_numRoles; }
    /// Unset when no head is cast.
    const std::optional<std::string>& templateId() const { return m_templateId; }
    const std::optional<std::vector<std::string>>& roleIds() const { return m_roleIds; }

    const std::string& externalMakeKey() const { return m_externalMakeKey; }
    void setExternalMakeKey(std::string key) { m_externalMakeKey = std::move(key); }
    const std::string& viewUrl() const { return m_viewUrl; }
    void setViewUrl(std::string url) { m_viewUrl = std::move(url); }
    const std::string& thumbnailUrl() const { return m_thumbnailUrl; }
    void setThumbnailUrl(std::string url) { m_thumbnailUrl = std::move(url); }
    const std::shared_ptr<platform::Bitmap>& thumbnailData() const { return m_thumbnailData; }
    void setThumbnailData(std::shared_ptr<platform::Bitmap> thumbnail)
    {
        m_thumbnailData = std::move(thumbnail);
    }
    bool renderRequested() const { return m_renderRequested; }
    void setRenderRequested(bool requested) { m_renderRequested = requested; }

    /// Drops the thumbnail, the casting and the roles; the key and the links stay.
    void disposeVO();
    /// One line for the log.
    std::string toString() const;

private:
    std::vector<int> m_casting;
    int m_numRoles = 0;
    std::optional<std::string> m_templateId;
    std::optional<std::vector<std::string>> m_roleIds;
    std::string m_externalMakeKey;
    std::string m_viewUrl;
    std::string m_thumbnailUrl;
    std::shared_ptr<platform::Bitmap> m_thumbnailData;
    bool m_renderRequested = false;
};

/// The role that a cast head plays in the saved make.
struct CastPair {
    std::string roleId;
    std::string actorId;
};

}
