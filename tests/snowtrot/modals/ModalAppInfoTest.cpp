/*
 * Drives the info modal and the network error modal on a scripted device and checks what leaves
 * them: opened links, sounds, analytics and events sent to the application. The link tests write a
 * settings.json into a temporary folder and load it, since the links take their hosts from
 * AppSettings, then open the modal through the manager and tap its buttons by name. The layout
 * tests add a modal straight to the root instead, so that only the modal's own geometry counts.
 * The harness keeps its records from tap to tap, so a test reads the last entry, clears the list
 * or compares it whole.
 */
#include "ModalTestBed.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/DynamicStrings.h>
#include <snowtrot/modals/ModalAppInfo.h>
#include <snowtrot/modals/ModalNetworkError.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using testing_modals::SeenEvent;

namespace {

/// Packaged settings naming the two hosts of the links.
struct LinkSettings {
    // A member is built before the constructor body runs, so the folder exists when the settings
    // are written into it, and it lasts as long as this object.
    support::TempDirectory folder;
    LinkSettings()
    {
        // The stream is a temporary that is destroyed at the semicolon, which flushes and closes
        // the file before load() reads it.
        std::ofstream(folder.file("settings.json"))
            << R"({"webSiteHost": "www.maker.test", "helpCentreHost": "help.maker.test"})";
        AppSettings::load(folder.string());
    }
};

}

TEST(ModalAppInfoTest, EachLinkOpensWithThePlatformsSourceTagAndTheModalStays)
{
    // Each expected link ends in the source tag of its platform. The holidays and terms links also
    // carry a fixed utm_source of their own, so on iOS they name SnowtrotAndroid first and
    // Snowtrot last; that doubling is expected here. The platform field only labels the trace, the
    // manufacturer string decides the tag.
    struct Case {
        const char* platform;
        const char* manufacturer;
        const char* button;
        const char* action;
        const char* url;
    } cases[] = {
        { "iOS", "iOS Apple", "info-privacy", "ProvacyPolicy",
            "http://www.maker.test/about/"
            "privacy?utm_medium=App&utm_campaign=PrivacyPolicy&utm_source=Snowtrot" },
        { "iOS", "iOS Apple", "info-create-more", "ContinueToQuibbo",
            "http://www.maker.test/holidays?utm_source=SnowtrotAndroid&utm_medium=App&utm_campaign=InfoScreen"
            "&utm_source=Snowtrot" },
        { "iOS", "iOS Apple", "info-faq", "FAQ",
            "https://help.maker.test/hc/en-us/categories/200008515?utm_source=Snowtrot" },
        { "iOS", "iOS Apple", "info-terms", "TermsOfService",
            "http://www.maker.test/about/terms_of_service?utm_source=SnowtrotAndroid&utm_medium=App"
            "&utm_campaign=TOS&utm_source=Snowtrot" },
        { "Android", "Android Linux", "info-faq", "FAQ",
            "https://help.maker.test/hc/en-us/categories/200008515?utm_source=SnowtrotAndroid" },
        { "Android", "Android Linux", "info-create-more", "ContinueToQuibbo",
            "http://www.maker.test/holidays?utm_source=SnowtrotAndroid&utm_medium=App&utm_campaign=InfoScreen"
            "&utm_source=SnowtrotAndroid" },
        { "Android", "Android Linux", "info-privacy", "ProvacyPolicy",
            "http://www.maker.test/about/privacy?utm_medium=App&utm_campaign=PrivacyPolicy"
            "&utm_source=SnowtrotAndroid" },
    };
    testing_modals::ModalTestBed bed;
    LinkSettings settings;
    auto manager = bed.addModalLayer();
    manager->openModal(ModalManager::MODAL_APP_INFO);
    // The entrance is over after half a second, so the buttons stand in their final places before
    // the first tap.
    bed.harness.advance(0.6);
    auto info = std::dynamic_pointer_cast<ModalAppInfo>(manager->modalFor(ModalManager::MODAL_APP_INFO));
    ASSERT_TRUE(info);
    EXPECT_EQ(bed.harness.analyticsViews().back(), "InfoOverlay");

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.button);
        // The tag is shared static state and is set between taps while the modal stays open, so
        // the link has to be put together at the moment of the tap, not when the modal is built.
        AppConstants::utmSourceTag = AppConstants::sourceTagFor(c.manufacturer);
        // Cleared for each case, so that the size check below counts the hits of this one tap.
        bed.harness.scripted().analytics.clearHits();
        ASSERT_TRUE(bed.harness.tap(c.button));
        ASSERT_FALSE(bed.harness.urlsOpened().empty());
        EXPECT_EQ(bed.harness.urlsOpened().back(), c.url);
        EXPECT_EQ(bed.harness.soundsPlayed().back(), "Add_Elf");
        ASSERT_EQ(bed.harness.analyticsHits().size(), 1u);
        const auto& hit = bed.harness.analyticsHits()[0];
        EXPECT_EQ(hit.category, "InfoScreen");
        EXPECT_EQ(hit.action, c.action);
        EXPECT_EQ(hit.label, std::nullopt);
        EXPECT_EQ(hit.value, std::nullopt);
        EXPECT_EQ(info->parent(), manager.get()) << "the modal stays open";
    }
    // Checked before the close button is tapped: the seven link taps sent nothing, so the single
    // event compared below can only come from the close.
    EXPECT_TRUE(bed.events.empty());

    ASSERT_TRUE(bed.harness.tap("info-close"));
    EXPECT_EQ(bed.events, (std::vector<SeenEvent> { { "closeModal", -1, "Question_Mark_Button_Reverse" } }));
}

TEST(ModalAppInfoTest, ALinkWithoutItsHostStaysClosedAndIsLogged)
{
    std::vector<std::string> logged;
    platform::setLogSink([&logged](platform::LogLevel, std::string_view line) { logged.emplace_back(line); });
    testing_modals::ModalTestBed bed;
    // Only the help centre's host is packaged: the web site's three links have none.
    support::TempDirectory folder;
    std::ofstream(folder.file("settings.json")) << R"({"helpCentreHost": "help.maker.test"})";
    AppSettings::load(folder.string());
    auto manager = bed.addModalLayer();
    manager->openModal(ModalManager::MODAL_APP_INFO);
    bed.harness.advance(0.6);
    // A tap must still reach its button here; only the opening of the link is held back. The list
    // of opened links stays empty through all three rounds.
    for (const char* button : { "info-create-more", "info-privacy", "info-terms" }) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(bed.harness.tap(button));
        EXPECT_TRUE(bed.harness.urlsOpened().empty());
    }
    // One line for each of the three taps. Counting by phrase leaves room for unrelated lines that
    // reach the same sink.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                  [](const std::string& line) { return line.find("stays closed") != std::string::npos; }),
        3);
    // The help centre's host is present, so this link opens although the other three did not: a
    // missing host affects only its own links.
    ASSERT_TRUE(bed.harness.tap("info-faq"));
    ASSERT_EQ(bed.harness.urlsOpened().size(), 1u);
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the link starts with this text.
    EXPECT_EQ(bed.harness.urlsOpened()[0].rfind("https://help.maker.test/hc/", 0), 0u);
    // The sink holds a reference to the local vector, so it is replaced before the vector goes out
    // of scope.
    platform::setLogSink({});
}

TEST(DynamicStrings, TheHostOfALink)
{
    const std::pair<const char*, const char*> cases[] = { { "http:///holidays?a=b", "" },
        { "https:///hc/en-us", "" }, { "http://www.maker.test/about", "www.maker.test" },
        { "http://www.maker.test", "www.maker.test" }, { "http://127.0.0.1:8080/view/k", "127.0.0.1" },
        { "http://user@:80/x", "" }, { "holidays/only/a/path", "" } };
    for (const auto& [link, host] : cases)
        EXPECT_EQ(DynamicStrings::hostOf(link), host) << link;
}

TEST(ModalAppInfoTest, ThePanelIsCentredAndTheButtonsSitOnIt)
{
    testing_modals::ModalTestBed bed;
    auto info = std::make_shared<ModalAppInfo>();
    bed.root->addChild(info);
    info->animateIn();
    bed.harness.advance(0.5);
    // The middle of the 568 x 320 design area; positions are in design units, not screen pixels.
    const double cx = 284, cy = 160;
    EXPECT_DOUBLE_EQ(info->panel->x(), cx);
    EXPECT_DOUBLE_EQ(info->panel->y(), cy);
    // The close button sits on the panel's top right corner, 5 units down, and is derived from the
    // texture's size, so it follows a panel of another size.
    EXPECT_DOUBLE_EQ(info->closeBtn->x(), cx + info->panel->width() / 2);
    EXPECT_DOUBLE_EQ(info->closeBtn->y(), cy - info->panel->height() / 2 + 5);
    struct Place {
        std::shared_ptr<scene::Image> button;
        double x, y;
    } places[] = { { info->createMoreBtn, cx, cy + 60 }, { info->faqBtn, cx + 57, cy + 94 },
        { info->privacyPolicyBtn, cx + 38, cy + 141 }, { info->termsOfServiceBtn, cx + 104, cy + 141 } };
    for (const auto& place : places) {
        SCOPED_TRACE(place.button->name());
        EXPECT_DOUBLE_EQ(place.button->x(), place.x);
        EXPECT_DOUBLE_EQ(place.button->y(), place.y);
        // A pivot at half the texture's width makes x the middle of the button, so the places
        // above are centres, not left edges.
        EXPECT_DOUBLE_EQ(place.button->pivotX(), place.button->texture()->width() / 2);
    }

    // Away, it hears no touches.
    info->animateOut();
    // Once the exit is over, the modal is put back by hand at x 0 and full alpha. Otherwise the
    // tap would miss it, and the empty event list would show only that the button was out of
    // reach.
    bed.harness.advance(0.6);
    bed.root->addChild(info);
    info->setX(0);
    info->setAlpha(1);
    ASSERT_TRUE(bed.harness.tap(*info->closeBtn));
    EXPECT_TRUE(bed.events.empty());
}

TEST(ModalNetworkErrorTest, BothButtonsLeadHomeAfterTheErrorSound)
{
    testing_modals::ModalTestBed bed;
    std::vector<std::string> sounds;
    // Notes the latest sound at the moment the event arrives. Were the event sent before the
    // sound, the entry would be the earlier "Error" and not "Back_Arrow".
    bed.root->addEventListener(Root::EVENT_OPEN_HOME_SCREEN,
        [&](scene::Event&) { sounds.push_back(bed.harness.soundsPlayed().back()); });
    auto error = std::make_shared<ModalNetworkError>();
    bed.root->addChild(error);
    error->animateIn();
    bed.harness.advance(0.5);
    EXPECT_EQ(bed.harness.soundsPlayed().back(), "Error");
    EXPECT_EQ(bed.harness.analyticsViews().back(), "AlertOverlay");

    const double cx = 284, cy = 160;
    EXPECT_DOUBLE_EQ(error->box->x(), cx);
    EXPECT_DOUBLE_EQ(error->box->y(), cy);
    EXPECT_DOUBLE_EQ(error->title->x(), cx);
    EXPECT_DOUBLE_EQ(error->title->y(), cy - 30);
    EXPECT_DOUBLE_EQ(error->closeBtn->x(), cx + error->box->width() / 2);
    EXPECT_DOUBLE_EQ(error->closeBtn->y(), cy - error->box->height() / 2 + 5);
    EXPECT_DOUBLE_EQ(error->closeDarkBtn->x(), cx);
    EXPECT_DOUBLE_EQ(error->closeDarkBtn->y(), cy + 20);

    ASSERT_TRUE(bed.harness.tap(*error->closeBtn));
    ASSERT_TRUE(bed.harness.tap(*error->closeDarkBtn));
    // A third entry in the list would show that the title also leads home.
    ASSERT_TRUE(bed.harness.tap(*error->title)); // the message is no button
    EXPECT_EQ(sounds, (std::vector<std::string> { "Back_Arrow", "Back_Arrow" }));
}
