/*
 * Checks that `VOMake` turns five slots of head numbers into a packed cast list, a template id and
 * role ids, and that disposing of it clears the cast but not its results. The number of filled
 * slots alone picks the template and the roles.
 */
#include <gtest/gtest.h>
#include <snowtrot/vo/VOMake.h>

using namespace snowtrot;

TEST(VOMake, CastingTemplateAndRolesByTheNumberOfCastHeads)
{
    struct Case {
        std::array<int, 5> casting;
        std::vector<int> cast;
        const char* templateId;
        std::vector<std::string> roles;
    };
    // A slot of -1 is empty and is skipped; the rest keep their order and their duplicates. So 3,
    // -1, 3, 0, -1 becomes 3, 3, 0, and three heads select template 204906 with three roles. Head
    // 0 counts as cast.
    const Case cases[] = {
        { { 3, -1, 3, 0, -1 }, { 3, 3, 0 }, "204906", { "5116", "5115", "5117" } },
        { { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 }, "204908", { "5123", "5124", "5126", "5122", "5125" } },
        { { -1, -1, -1, -1, 9 }, { 9 }, "204904", { "5112" } },
        { { 5, -1, -1, -1, 5 }, { 5, 5 }, "204905", { "5114", "5113" } },
        { { 1, 2, -1, 3, 4 }, { 1, 2, 3, 4 }, "204907", { "5118", "5120", "5119", "5121" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        VOMake make(c.casting);
        EXPECT_EQ(make.casting(), c.cast);
        EXPECT_EQ(make.numRoles(), int(c.cast.size()));
        EXPECT_EQ(make.templateId(), c.templateId);
        EXPECT_EQ(make.roleIds(), c.roles);
        EXPECT_EQ(make.externalMakeKey(), "");
        EXPECT_FALSE(make.renderRequested());
    }

    // With nobody cast there is no role list at all, unlike the empty list that remains after
    // disposal.
    VOMake empty({ -1, -1, -1, -1, -1 });
    EXPECT_EQ(empty.numRoles(), 0);
    EXPECT_FALSE(empty.templateId());
    EXPECT_FALSE(empty.roleIds());
}

TEST(VOMake, DisposeDropsTheCastingAndKeepsKeyAndLinks)
{
    VOMake make({ 0, 1, 2, 3, 4 });
    make.setExternalMakeKey("abc");
    make.setViewUrl("http://example.test/v/abc");
    make.setThumbnailData(std::make_shared<platform::Bitmap>(460, 345));
    make.setRenderRequested(true);
    make.disposeVO();
    EXPECT_EQ(make.numRoles(), 0);
    EXPECT_TRUE(make.casting().empty());
    EXPECT_TRUE(make.roleIds()->empty());
    EXPECT_FALSE(make.thumbnailData());
    // The template id is stored and not worked out again from the emptied cast, so it still names
    // the five-head template.
    EXPECT_EQ(make.templateId(), "204908");
    EXPECT_EQ(make.externalMakeKey(), "abc");
    EXPECT_EQ(make.viewUrl(), "http://example.test/v/abc");
    EXPECT_TRUE(make.renderRequested());
    EXPECT_EQ(make.toString(), "template id #204908 - casting:  - roleIds:  - externalMakeKey: abc");
}
