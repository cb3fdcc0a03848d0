/*
 * Builds one box of the strip from a row of a fixed table and opens that row's web page on
 * request. The constructor lays the children out around the box's own origin, and later only the
 * head's texture changes, through `cast`. `getLink` gets its address by way of
 * `webSiteAddressWithTag`, where an empty string means there is nothing to open.
 */
#include "CarouselBox.h"

#include <cmath>
#include <numbers>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

// The box's index picks the row. Each link already holds a "?", so the source tag joins it with
// "&".
const std::array<CarouselBox::Thumb, 4> CarouselBox::THUMBS = { {
    { "box-title-frost-run", "box-fg-frost-run",
        "/holidays/people/select/frost_run?utm_medium=App&utm_campaign=EndScreenFR", 0, -2, 0.13, 0 },
    { "box-title-bell-waltz", "box-fg-bell-waltz",
        "/holidays/people/select/bell_waltz?utm_medium=App&utm_campaign=EndScreenBW", 4.2, -9, 0.127, -12 },
    { "box-title-tinsel-beat", "box-fg-tinsel-beat",
        "/holidays/people/select/tinsel_beat?utm_medium=App&utm_campaign=EndScreenTB", 2, -11, 0.128, 0 },
    { "box-title-chimney-drop", "box-fg-chimney-drop",
        "/holidays/people/select/chimney_drop?utm_medium=App&utm_campaign=EndScreenCD", 25, 21, 0.078, -6 },
} };

std::string webSiteAddressWithTag(const std::string& pathAndQuery)
{
    const std::string host = AppSettings::get(AppSettings::WEB_SITE_HOST);
    if (host.empty()) {
        platform::logWarning("no web site host is set; the link " + pathAndQuery + " stays closed");
        return {};
    }
    const char* joint = pathAndQuery.find('?') == std::string::npos ? "?" : "&";
    return "http://" + host + pathAndQuery + joint + AppConstants::utmSourceTag;
}

CarouselBox::CarouselBox(int index, std::shared_ptr<scene::Texture> head)
    : thumbIndex(index)
{
    // `at` throws for an index outside 0 to 3, so no box exists without a row and the later
    // lookups stay in range.
    const Thumb& row = THUMBS.at(size_t(index));
    setName(std::string("carousel-box-") + std::to_string(index));

    background = std::make_shared<scene::Quad>(BOX_WIDTH, BOX_HEIGHT, 0xC3C3C3);
    background->setPosition(-BOX_WIDTH / 2, -BOX_HEIGHT / 2);
    titleImage = centredImage(row.title, 0, 64);

    // The image keeps the size of a whole head whatever texture it starts with, so that a head cast
    // later shows at the row's scale even when the store had none to give at first.
    if (!head) head = CommonObjects::getEmptyTexture();
    headImage = std::make_shared<scene::Image>(head);
    const double unscaledWidth = headImage->width(), unscaledHeight = headImage->height();
    headImage->setPivot(unscaledWidth / 2, unscaledHeight / 2);
    // The texture's own width cancels out: in row 0, textures 200 and 2 wide both show at 0.13 *
    // HEAD_WIDTH.
    headImage->setScaleX(row.headScale * MastersHandler::HEAD_WIDTH / unscaledWidth);
    headImage->setScaleY(row.headScale * MastersHandler::HEAD_HEIGHT / unscaledHeight);
    // The table holds degrees and the rotation is set in radians: -12 becomes about -0.209.
    headImage->setRotation(row.headRotation * std::numbers::pi / 180);
    headImage->setPosition(row.headX, row.headY);
    headImage->setName("carousel-head");

    foregroundImage = centredImage(row.foreground, 0, 0);

    // Drawn fully transparent but still hit, so the title and the button below answer too.
    const double areaWidth = BOX_WIDTH + 20, areaHeight = BOX_HEIGHT + 80;
    // At 166 x 190 and centred, it reaches 95 below the origin, past the centres of the title (64)
    // and the go button (84); the background ends at 55.
    hitArea = std::make_shared<scene::Quad>(areaWidth, areaHeight);
    for (int corner = 0; corner < 4; ++corner)
        hitArea->setVertexAlpha(corner, 0);
    hitArea->setPosition(-areaWidth / 2, -areaHeight / 2);

    goImage = centredImage("small-go-btn", 0, 84);

    // Later children draw on top: the foreground must follow the head to frame it, and the touch
    // area must follow the pictures it answers for.
    for (const std::shared_ptr<scene::DisplayObject>& child :
        { std::shared_ptr<scene::DisplayObject>(background),
            std::shared_ptr<scene::DisplayObject>(titleImage),
            std::shared_ptr<scene::DisplayObject>(headImage),
            std::shared_ptr<scene::DisplayObject>(foregroundImage),
            std::shared_ptr<scene::DisplayObject>(hitArea), std::shared_ptr<scene::DisplayObject>(goImage) })
        addChild(child);
}

void CarouselBox::cast(std::shared_ptr<scene::Texture> texture)
{
    // The size is not readjusted here, because the pivot and scales were worked out from the first
    // texture.
    headImage->setTexture(texture ? std::move(texture) : CommonObjects::getEmptyTexture());
}

std::string CarouselBox::linkAddress() const
{
    return webSiteAddressWithTag(THUMBS.at(size_t(thumbIndex)).link);
}

void CarouselBox::getLink()
{
    // Tracked before the address is known, so a tap counts even when no page opens.
    AppTracker::trackEvent(AppTracker::CATEGORY_END_SCREEN, AppTracker::ACTION_CONTINUE_TO_QUIBBO,
        THUMBS.at(size_t(thumbIndex)).title);
    const std::string address = linkAddress();
    if (!address.empty()) platform::services().runtime->openUrl(address);
}

}
