// Sharing a dance: the upload screen, the share-ready modal with its Facebook paths, the e-mail
// form and the two success modals, on the scripted device and against the reference service.
#include "AppFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/Codecs.h>
#include <platform/desktop/CurlHttpClient.h>
#include <platform/desktop/DesktopTextInput.h>
#include <scene/Button.h>
#include <scene/Renderer.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalEmailForm.h>
#include <snowtrot/modals/ModalEmailSuccess.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/modals/ModalShareReady.h>
#include <snowtrot/screens/ScreenUploading.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/ProgressBar.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/stageText/NativeText.h>
#include <snowtrot/vo/VOHelper.h>
#include <support/ServiceProcess.h>
#include <support/SmtpSink.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using platform::ScriptedHttpClient;

namespace {

std::string text(const std::vector<uint8_t>& bytes) { return { bytes.begin(), bytes.end() }; }

/// The first command of a recorded request, read back from its multipart body.
nlohmann::json commandOf(const ScriptedHttpClient::Recorded& recorded)
{
    // Each failed step returns a null value. whatOf turns that into an empty string, so a request
    // that carries no command matches none of the names the tests look for.
    auto type = recorded.header("Content-Type");
    if (!type) return {};
    auto boundary = protocol::boundaryFromContentType(*type);
    if (!boundary) return {};
    auto form = protocol::parseMultipart(*boundary, recorded.request.body);
    if (!form) return {};
    const auto* command = form->find("command");
    if (!command) return {};
    // With exceptions switched off, broken JSON yields a discarded value, which is not an object
    // and so leaves through the check below.
    auto envelope = nlohmann::json::parse(text(command->bytes), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("commands") || envelope["commands"].empty()) return {};
    return envelope["commands"][0];
}

// Joins the two fields into one name, such as "make/share". An object without either field gives
// "/", and anything that is not an object gives an empty string.
std::string whatOf(const nlohmann::json& command)
{
    if (!command.is_object()) return {};
    return command.value("type", "") + "/" + command.value("action", "");
}

// Wraps a body in the envelope of a single command response. The text goes in unescaped, so
// callers can pass markup, and it has to be well formed already.
std::string answerWithBody(const std::string& body)
{
    return "<response><command_responses><command_response><body>" + body
        + "</body></command_response></command_responses></response>";
}

/// The built assets with a settings file beside them.
class Install {
public:
    explicit Install(const std::string& built)
    {
        // Links every built entry except the settings file. A test can then write its own
        // settings.json here as a new file, without reaching the built one through a link.
        for (const auto& entry : std::filesystem::directory_iterator(built)) {
            if (entry.path().filename() == "settings.json") continue;
            std::filesystem::create_symlink(
                entry.path(), std::filesystem::path(folder.string()) / entry.path().filename());
        }
    }
    std::string path() const { return folder.string(); }

private:
    support::TempDirectory folder { "snowtrot-install" };
};

class SharingTest : public e2e::AppTest {
protected:
    /// The app with five saved heads cast and a current make ready to share, as the player leaves it.
    void launchCast(support::HarnessConfig config = {})
    {
        // A directory chosen by the caller is kept as it is; the test against the real service
        // brings one with the service's own settings in it.
        if (config.installDirectory.empty()) {
            // A service host and a secret, so that requests go out to the scripted client.
            install.emplace(SNOWTROT_TEST_ASSET_DIR);
            // The temporary stream closes at the end of this statement, so the file is complete on
            // disk before the app is launched.
            std::ofstream(install->path() + "/settings.json")
                << R"({"serviceHost": "service.test", "serviceProtocol": "http",
                    "serviceSecret": "0123456789abcdefghijklmnopqrstuv"})";
            config.installDirectory = install->path();
        }
        // Saves the heads and the casting through launch's second argument. The setting lists the
        // five slots in order, separated by percent signs, and the app is then expected to come up
        // on the casting screen instead of the home screen.
        launch(config, [] {
            for (int slot = 0; slot < 5; ++slot) {
                // Each head gets its own grey: slot 0 is 0xFF202020 and slot 4 is 0xFFA0A0A0.
                ASSERT_TRUE(CacheManager::putInCacheEncodedImage(MastersHandler::fileName(slot),
                    platform::Bitmap(400, 600, 0xFF000000 | uint32_t(slot + 1) * 0x202020)));
            }
            ASSERT_TRUE(SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, "0%1%2%3%4"));
        });
        harness->advance(1.0);
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(activeName(), "CastingScreen");
        // Replaces whatever make was current. It has no external key yet, so sharing it starts an
        // upload unless the test sets a key first.
        VOHelper::make = std::make_shared<VOMake>(AppConstants::casting);
        VOHelper::make->setThumbnailData(std::make_shared<platform::Bitmap>(460, 345, 0xFF306090));
    }

    ModalManager& layer() const { return *root()->getModalManager(); }
    /// The modal of an id once it is on screen, else none.
    std::shared_ptr<Modal> shown(int id) const
    {
        // All three conditions matter: the modal has been built, it is attached to this layer, and
        // it is the current one. A modal that was built earlier but is closed, or is no longer the
        // current one, counts as not shown.
        auto modal = layer().modalFor(id);
        return modal && modal->parent() == &layer() && layer().currentModalIndex == id ? modal : nullptr;
    }
    template <typename T> std::shared_ptr<T> modal(int id) const
    {
        // Unlike shown(), this does not ask whether the modal is on screen. The result is null
        // when the modal is of another type.
        return std::dynamic_pointer_cast<T>(layer().modalFor(id));
    }
    bool tapChild(const scene::DisplayObject& parent, const std::string& name)
    {
        // Only containers have named children. For any other object, or an unknown name, the
        // result is false and no touch is sent.
        auto* container = dynamic_cast<const scene::DisplayObjectContainer*>(&parent);
        auto child = container ? container->getChildByName(name) : nullptr;
        return child && harness->tap(*child);
    }
    /// A touch that begins and ends on a modal's child.
    bool tapIn(int id, const std::string& name)
    {
        // Refuses to tap unless the modal is the one on screen, so a false result means either
        // that the modal is not shown or that the child could not be tapped.
        auto shownModal = shown(id);
        return shownModal && tapChild(*shownModal, name);
    }
    void keepScreenshot(const std::string& name)
    {
        // Pictures are kept only when the environment names a folder, and the outcome of saving
        // does not affect the test.
        if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR"))
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
    }

    ScriptedHttpClient& http() { return harness->scripted().http; }
    platform::ScriptedSocialNetwork& social() { return harness->scripted().social; }
    platform::ScriptedTextInput& keyboard() { return harness->scripted().textInput; }

    /// Stands in for the service: actors and the make are saved; e-mails get `shareAnswer`.
    void answerAsService(
        std::function<std::optional<ScriptedHttpClient::Answer>(const nlohmann::json&)> share = {})
    {
        // The responder stays in the client after this method returns, so it holds its own copy of
        // share.
        http().setResponder(
            [share](const platform::HttpRequest& request) -> std::optional<ScriptedHttpClient::Answer> {
                // commandOf reads recorded requests, so the incoming one is wrapped in a record to
                // go through the same parsing.
                ScriptedHttpClient::Recorded recorded;
                recorded.request = request;
                const auto command = commandOf(recorded);
                const auto what = whatOf(command);
                std::string body;
                // Every head gets the same actor id. The make's answer ends its download URL in
                // "k3y", and that last segment is what the tests read back as the external make
                // key. Any other command, including a share when no callback was given, gets an
                // empty body. A share callback may return no answer at all, which leaves the
                // request pending.
                if (what == "actor/create")
                    body = answerWithBody("<actor id=\"actor-1\"/>");
                else if (what == "make/create")
                    body = answerWithBody(
                        "<make><end_card_promos><download_promo_url>http://dances.test/store/start/"
                        "k3y</download_promo_url></end_card_promos><assets><make_thumbnail><asset "
                        "url=\"http://dances.test/t.jpg\"/></make_thumbnail></assets></make>");
                else if (what == "make/share" && share)
                    return share(command);
                else
                    body = answerWithBody("");
                ScriptedHttpClient::Answer answer;
                answer.body.assign(body.begin(), body.end());
                return answer;
            });
    }

    std::vector<nlohmann::json> commands(const std::string& what)
    {
        std::vector<nlohmann::json> found;
        // Goes through everything recorded by the current harness, answered or not, so counts
        // cover the time since launch and not just the last step of a test.
        for (const auto& recorded : http().requests()) {
            auto command = commandOf(recorded);
            if (whatOf(command) == what) found.push_back(command);
        }
        return found;
    }

    /// Shares from the casting screen and waits for the share-ready modal to be in place.
    void shareUntilReady()
    {
        dispatchFromScreen(VideoEndCard_SHARE);
        // Waits up to five virtual seconds. The condition turns true as soon as the modal is
        // attached and current, when it may still be moving, so the time added below lets it
        // settle before anything is tapped.
        ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 5));
        harness->advance(1.5);
    }

    /// The e-mail form from the share-ready modal, with its inputs enabled.
    std::shared_ptr<ModalEmailForm> openEmailForm()
    {
        // Callers give the make an external key beforehand, so that the upload screen passes
        // without waiting for the service.
        shareUntilReady();
        EXPECT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
        EXPECT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_FORM) != nullptr; }, 3));
        harness->advance(1.5);
        // May be null when an earlier step failed; callers assert on the result before they use
        // it.
        auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
        EXPECT_TRUE(form && form->inputsEnabled());
        return form;
    }

    void typeInto(NativeText& field, const std::string& typed)
    {
        // The scripted keyboard types into whichever field has the focus, so the focus has to come
        // first.
        field.assignFocus();
        ASSERT_TRUE(keyboard().type(typed));
    }

    // Dispatched from the active screen, this event opens the upload screen.
    static constexpr const char* VideoEndCard_SHARE = "shareVideo";
    // Filled by launchCast, or by a test that needs its own settings. Tests that launch several
    // times empty it between rounds.
    std::optional<Install> install;
};

}

TEST_F(SharingTest, ASavedMakeSharesAgainWithNoRequestAndAFullBarAfterTheStartDelay)
{
    launchCast();
    // With a key already present there is nothing left to upload, which is why no responder is
    // installed and the request list has to stay empty.
    VOHelper::make->setExternalMakeKey("k3y");
    dispatchFromScreen(VideoEndCard_SHARE);
    ASSERT_EQ(activeName(), "UploadingScreen");
    auto bar = std::dynamic_pointer_cast<ProgressBar>(
        std::static_pointer_cast<scene::DisplayObjectContainer>(root()->activeScreen())
            ->getChildByName("progressBar"));
    ASSERT_TRUE(bar);
    // At 0.25 seconds the start delay still runs and the bar shows its minimum. The next step
    // brings the time to 0.35 seconds, when the bar has to be full and the modal open, so the
    // delay ends between the two.
    harness->advance(0.25);
    EXPECT_NEAR(bar->onWindow()->width, ProgressBar::barWidth * ProgressBar::MIN_RATIO, 1e-6);
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    harness->advance(0.1);
    EXPECT_NEAR(bar->onWindow()->width, ProgressBar::barWidth, 1e-6);
    EXPECT_TRUE(shown(ModalManager::MODAL_SHARE_READY));
    EXPECT_TRUE(http().requests().empty());
    harness->advance(1.5);
    keepScreenshot("share-ready");
    const auto views = harness->analyticsViews();
    EXPECT_NE(std::find(views.begin(), views.end(), "ShareVideo"), views.end());
    EXPECT_NE(std::find(views.begin(), views.end(), "ShareOverlay"), views.end());
}

TEST_F(SharingTest, TheUploadFillsTheMakeAndOpensShareReady)
{
    launchCast();
    // Installed before the event, so that every request of the upload finds an answer.
    answerAsService();
    dispatchFromScreen(VideoEndCard_SHARE);
    harness->advance(0.15);
    keepScreenshot("upload-screen");
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 5));
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "k3y");
    EXPECT_EQ(VOHelper::make->thumbnailUrl(), "http://dances.test/t.jpg");
    // rfind with position 0 matches only at the start, so this checks the beginning of the URL and
    // leaves its remaining parameters open.
    EXPECT_EQ(VOHelper::make->viewUrl().rfind("http://dances.test/view/k3y?utm_source=Facebook", 0), 0u);
    // One actor for each of the five cast heads, then a single make that uses them.
    EXPECT_EQ(commands("actor/create").size(), 5u);
    EXPECT_EQ(commands("make/create").size(), 1u);
    EXPECT_TRUE(commands("make/render").empty()) << "the upload alone asks for no render";
}

TEST_F(SharingTest, CancelReturnsToTheMainScreenAndNothingOpensFromThatUpload)
{
    struct Case {
        const char* name;
        double cancelAfter;
        size_t requestsAtLeast;
    };
    // The delay before the upload lies between the two times: at 0.1 seconds nothing has been
    // sent, at 0.5 seconds at least one request waits for its answer.
    const Case cases[] = { { "before the start", 0.1, 0 }, { "while saving", 0.5, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launchCast();
        // No responder is installed yet, so whatever the upload sends stays pending and the cancel
        // arrives in the middle of saving.
        dispatchFromScreen(VideoEndCard_SHARE);
        harness->advance(c.cancelAfter);
        auto screen = std::dynamic_pointer_cast<ScreenUploading>(root()->activeScreen());
        ASSERT_TRUE(screen);
        EXPECT_GE(http().requests().size(), c.requestsAtLeast);
        ASSERT_TRUE(harness->tap(*screen->btnCancel));
        EXPECT_EQ(activeName(), "CastingScreen");
        // The service answers everything from now on: the chain goes on without anyone hearing it.
        answerAsService();
        // The new responder serves only requests made from now on; those already waiting are
        // answered by hand.
        for (auto id : http().pending())
            http().respond(id, 200, answerWithBody("<actor id=\"actor-1\"/>"));
        harness->advance(3);
        if (c.requestsAtLeast == 0) {
            EXPECT_TRUE(http().requests().empty()) << "a cancelled start began an upload";
        }
        // Three seconds of answers later neither outcome of an upload may have appeared, and the
        // make still has no key.
        EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
        EXPECT_FALSE(shown(ModalManager::MODAL_NETWORK_ERROR));
        EXPECT_EQ(VOHelper::make->externalMakeKey(), "");
        const auto& hits = harness->analyticsHits();
        EXPECT_TRUE(std::any_of(
            hits.begin(), hits.end(), [](const auto& hit) { return hit.action == "UserCancel"; }));
        // The current make is class-wide and would outlive the harness, so it is dropped by hand
        // before the next case. The harness goes next, and the install folder it was started from
        // goes last.
        VOHelper::make.reset();
        harness.reset();
        install.reset();
    }
}

TEST_F(SharingTest, AFailingServiceOpensTheNetworkErrorModal)
{
    launchCast();
    // Every request fails in transport, so the very first one of the upload already ends it.
    http().setResponder([](const platform::HttpRequest&) {
        ScriptedHttpClient::Answer answer;
        answer.kind = ScriptedHttpClient::Answer::Kind::IoError;
        answer.reason = "connection refused";
        return std::optional(answer);
    });
    dispatchFromScreen(VideoEndCard_SHARE);
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_NETWORK_ERROR) != nullptr; }, 5));
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    const auto& hits = harness->analyticsHits();
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(),
        [](const auto& hit) { return hit.category == "ShareUpload" && hit.action == "Fail"; }));
    // Gives the modal time to come to rest before its button is tapped.
    harness->advance(1.0);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_NETWORK_ERROR, "network-error-ok"));
    EXPECT_EQ(activeName(), "CastingScreen");
}

TEST_F(SharingTest, FacebookPathsFromTheShareReadyModal)
{
    // What happens after the Facebook button is tapped. The first three are outcomes of the feed
    // dialog; the last two end at the login, and they differ in whether the player is told of the
    // failure.
    enum class Then { Finish, Cancel, Fail, LoginFailsLoudly, LoginFailsQuietly };
    struct Case {
        const char* name;
        bool loggedIn;
        Then then;
        int opens; // the modal shown afterwards; -1 the share-ready modal stays
        // A failed login never gets as far as a dialog, so those cases expect none.
        int feedDialogs;
    };
    const Case cases[] = {
        { "logged out logs in, then posts", false, Then::Finish, ModalManager::MODAL_FB_POST_SUCCESS, 1 },
        { "logged in posts at once", true, Then::Finish, ModalManager::MODAL_FB_POST_SUCCESS, 1 },
        { "a cancelled post comes back", true, Then::Cancel, ModalManager::MODAL_SHARE_READY, 1 },
        { "a failed post", true, Then::Fail, ModalManager::MODAL_NETWORK_ERROR, 1 },
        { "a login failure to tell", false, Then::LoginFailsLoudly, ModalManager::MODAL_NETWORK_ERROR, 0 },
        { "a quiet login failure", false, Then::LoginFailsQuietly, ModalManager::MODAL_SHARE_READY, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launchCast();
        // Fills the make as a finished upload would, so sharing sends no upload and the link of
        // the post is known in advance.
        VOHelper::make->setExternalMakeKey("k3y");
        VOHelper::make->setViewUrl("http://dances.test/view/k3y");
        VOHelper::make->setThumbnailUrl("http://dances.test/t.jpg");
        social().setLoggedIn(c.loggedIn);
        // Drops the calls made during launch, so that the last call seen after the tap is the one
        // the tap caused.
        social().clearCalls();
        shareUntilReady();
        if (std::string(c.name) == "logged in posts at once") keepScreenshot("share-ready-facebook");
        auto ready = shown(ModalManager::MODAL_SHARE_READY);
        ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-facebook"));
        // When logged out, the tap only asks for a login. The test then plays the network's
        // answer, and a completed login has to open the feed dialog without another tap.
        if (!c.loggedIn) {
            ASSERT_FALSE(social().calls().empty());
            EXPECT_EQ(social().calls().back().kind, platform::ScriptedSocialNetwork::Call::Kind::Login);
            if (c.then == Then::LoginFailsLoudly)
                social().failLogin(true);
            else if (c.then == Then::LoginFailsQuietly)
                social().failLogin(false);
            else
                social().completeLogin();
        }
        // Counted before any outcome is sent: one dialog whether the player was logged in or had
        // to log in first. The link must be the make's own view URL.
        int dialogs = 0;
        for (const auto& call : social().calls()) {
            if (call.kind != platform::ScriptedSocialNetwork::Call::Kind::ShowFeedDialog) continue;
            ++dialogs;
            EXPECT_EQ(call.post.link, "http://dances.test/view/k3y");
        }
        EXPECT_EQ(dialogs, c.feedDialogs);
        // Login failures send nothing here, because no dialog is open to be finished, cancelled or
        // failed.
        if (c.then == Then::Finish) social().feedDialogFinished.emit({});
        if (c.then == Then::Cancel) social().feedDialogCancelled.emit({});
        if (c.then == Then::Fail) social().feedDialogFailed.emit({});
        harness->advance(1.6);
        EXPECT_TRUE(shown(c.opens)) << "modal " << c.opens << " is not shown";
        if (c.opens == ModalManager::MODAL_FB_POST_SUCCESS) {
            keepScreenshot("facebook-success");
            // Only a finished post asks for the render, and only once. A cancelled or failed post
            // and a failed login leave the make unrendered.
            EXPECT_EQ(commands("make/render").size(), 1u);
            EXPECT_TRUE(VOHelper::make->renderRequested());
            ASSERT_TRUE(tapIn(ModalManager::MODAL_FB_POST_SUCCESS, "fb-success-ok"));
            EXPECT_EQ(activeName(), "VideoPlayerScreen");
        } else {
            EXPECT_TRUE(commands("make/render").empty());
        }
        VOHelper::make.reset();
        harness.reset();
        install.reset();
    }
}

TEST_F(SharingTest, WithoutTheSocialNetworkOnlyTheEmailButtonShowsCentred)
{
    launchCast();
    // The modal asks when it is built, at its first opening.
    social().setSupported(false);
    VOHelper::make->setExternalMakeKey("k3y");
    shareUntilReady();
    auto ready = modal<ModalShareReady>(ModalManager::MODAL_SHARE_READY);
    ASSERT_TRUE(ready);
    // Without the network the button is not made at all, instead of being made and hidden, so
    // neither the member nor a child of that name exists.
    EXPECT_FALSE(ready->btnFacebook);
    EXPECT_EQ(harness->find("share-ready-facebook"), nullptr);
    EXPECT_DOUBLE_EQ(ready->btnEmail->x(), ready->box->x());
    EXPECT_DOUBLE_EQ(ready->btnEmail->y(), ready->box->y() + 10);
    EXPECT_DOUBLE_EQ(ready->btnEmail->scaleX(), 1);
    keepScreenshot("share-ready-email-only");
}

TEST_F(SharingTest, RecipientsInFieldsZeroTwoAndFourAreSentInOrderWithoutGaps)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    // The service accepts whatever is sent, so that the success modal can follow.
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        const std::string body = answerWithBody("<success>true</success>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    // Typed with capitals on purpose, to show that the field lower-cases what it receives.
    typeInto(form->senderField(), "Elf@North.TEST");
    typeInto(form->recipientField(0), "santa@pole.test");
    typeInto(form->recipientField(2), "Rudolph@Stable.test");
    // Straight to field 4: the focus leaves field 2 without the one-pass gap closing reaching 4.
    form->recipientField(4).assignFocus();
    ASSERT_TRUE(keyboard().type("mrs.claus@pole.test"));
    // On iOS every change lower-cases.
    EXPECT_EQ(form->senderField().text(), "elf@north.test");
    keepScreenshot("email-form");
    // The form's own fields, whatever the gap closing moved: the non-empty texts in field order.
    std::vector<std::string> typed;
    // Closing gaps may have moved a text to an earlier field, so the test reads the texts in field
    // order and does not rely on positions 0, 2 and 4.
    for (int i = 0; i < ModalEmailForm::NUM_RECIPIENTS; ++i) {
        if (!form->recipientField(i).text().empty()) typed.push_back(form->recipientField(i).text());
    }
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.2);
    const auto shares = commands("make/share");
    ASSERT_EQ(shares.size(), 1u);
    // The request joins the addresses with a bare comma, while the success modal further down
    // shows them with a comma and a space.
    EXPECT_EQ(shares[0]["recipients"], "santa@pole.test,rudolph@stable.test,mrs.claus@pole.test");
    EXPECT_EQ(typed,
        (std::vector<std::string> { "santa@pole.test", "rudolph@stable.test", "mrs.claus@pole.test" }));
    EXPECT_EQ(shares[0]["sender_email"], "elf@north.test");
    EXPECT_EQ(shares[0]["make_key"], "k3y");
    EXPECT_EQ(shares[0]["subscribe"], true);
    EXPECT_EQ(AppConstants::latestEmailAddresses,
        (std::vector<std::string> { "santa@pole.test", "rudolph@stable.test", "mrs.claus@pole.test" }));
    const auto& hits = harness->analyticsHits();
    auto send = std::find_if(hits.begin(), hits.end(), [](const auto& hit) { return hit.action == "Send"; });
    ASSERT_NE(send, hits.end());
    EXPECT_EQ(send->category, "Email");
    // The label carries the state of the newsletter box and the value the number of recipients, so
    // the event tells how the form was used without naming anyone.
    EXPECT_EQ(send->label, "true");
    EXPECT_EQ(send->value, 3);
    // Addresses are personal data and must not reach analytics. Every text part of every hit is
    // searched for the at sign; the label is optional and is looked at only when present.
    for (const auto& hit : hits) {
        for (const auto* part : { &hit.screen, &hit.category, &hit.action })
            EXPECT_EQ(part->find('@'), std::string::npos) << "an address in analytics";
        if (hit.label) {
            EXPECT_EQ(hit.label->find('@'), std::string::npos) << "an address in analytics";
        }
    }
    // Two of the three recipients are at pole.test, so finding that domain in a log line would
    // show a leaked address.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("pole.test"), std::string::npos) << "an address in the log: " << line;

    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_SUCCESS) != nullptr; }, 3));
    harness->advance(1.5);
    keepScreenshot("email-success");
    auto success = modal<ModalEmailSuccess>(ModalManager::MODAL_EMAIL_SUCCESS);
    EXPECT_EQ(success->recipients->text(), "santa@pole.test, rudolph@stable.test, mrs.claus@pole.test");
    EXPECT_EQ(commands("make/render").size(), 1u);
    EXPECT_FALSE(form->inputsEnabled()) << "the native fields stay over the next modal";
    // Read just before the close button is tapped, so that the check is for exactly one more
    // event, whatever was counted earlier.
    const int rated = harness->scripted().ratingPrompt.significantEvents();
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_SUCCESS, "email-success-close"));
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    EXPECT_EQ(harness->scripted().ratingPrompt.significantEvents(), rated + 1);
}

TEST_F(SharingTest, TheKeyboardLiftsTheFormAndHidingItClosesEachGapByOnePlace)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    // Native fields are placed in screen pixels and the form in design units, so expectations pass
    // from one to the other through this scale.
    const double s = AppConstants::scaleToScreen;

    // A keyboard reaching nearly to the top: the sender field stops at the top edge.
    form->senderField().assignFocus();
    // The keyboard's top is at pixel 10, far above the fields. The lift is limited to the sender
    // field's own distance from the top: with a height of 320 units at scale 2 that is (160 - 15 -
    // 81) * 2 = 128 pixels, so the form rises by 64 units.
    keyboard().showKeyboard({ 0, 10, 1136, 630 });
    EXPECT_DOUBLE_EQ(form->senderField().y(), 0);
    EXPECT_DOUBLE_EQ(form->y(), -std::floor((AppConstants::screenHeight() / 2 - 15 - 81) * s) / s);
    keyboard().hideKeyboard();
    EXPECT_EQ(form->y(), 0);

    // Fields 0 and 1 stay empty, so this text has a gap of two places before it.
    auto& field = form->recipientField(2);
    field.assignFocus();
    field.setText("santa@pole.test");
    // Measured before the keyboard appears, because showing it moves the field. The keyboard is
    // then placed so that its top lies 70 pixels above the field's bottom and its lower edge at
    // pixel 640.
    const double baseY = field.y(), bottom = field.y() + field.height();
    keyboard().showKeyboard({ 0, bottom - 70, 1136, 640 - (bottom - 70) });
    // The field's bottom lay 70 pixels below the keyboard's top: everything moves up by that.
    EXPECT_DOUBLE_EQ(field.y(), baseY - 70);
    EXPECT_DOUBLE_EQ(form->senderField().y(), (AppConstants::screenHeight() / 2 - 15 - 81) * s - 70);
    // The same 70 pixels expressed in design units; at scale 2 the form moves up by 35.
    EXPECT_DOUBLE_EQ(form->y(), -70 / s);
    keyboard().hideKeyboard();
    EXPECT_EQ(form->y(), 0);
    EXPECT_DOUBLE_EQ(field.y(), baseY);
    EXPECT_EQ(form->recipientField(0).text(), "");
    // Hiding the keyboard closes gaps in one pass, which moves a text by a single place: from
    // field 2 to field 1, while field 0 stays empty.
    EXPECT_EQ(form->recipientField(1).text(), "santa@pole.test");
    EXPECT_EQ(form->recipientField(2).text(), "");
}

TEST_F(SharingTest, TheServicesVerdictMarksTheRejectedFieldsRed)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    // The service turns down the sender and the second recipient but accepts the first. Its answer
    // lists only two recipients, so the last field has no verdict of its own.
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        const std::string body = answerWithBody(
            "<success>false</success><owner_email valid=\"false\">elf@north.test</owner_email>"
            "<recipients valid=\"true\">santa@pole.test</recipients>"
            "<recipients valid=\"false\">grinch@cave.test</recipients>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    // Texts are set directly, with no keyboard involved. The empty fields 2 and 3 keep the address
    // in field 4 away from the places the answer covers.
    form->senderField().setText("elf@north.test");
    form->recipientField(0).setText("santa@pole.test");
    form->recipientField(1).setText("grinch@cave.test");
    form->recipientField(2).setText("");
    form->recipientField(3).setText("");
    form->recipientField(4).setText("kept@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.5);
    // A rejection is not a transport failure: the form stays open with its error texts, and no
    // other modal takes its place.
    EXPECT_TRUE(shown(ModalManager::MODAL_EMAIL_FORM));
    EXPECT_TRUE(form->senderError->visible());
    EXPECT_TRUE(form->recipientsError->visible());
    EXPECT_EQ(form->senderField().input().color(), ModalEmailForm::ERROR_COLOR);
    // The accepted field keeps its normal black text; only rejected ones take the error colour.
    EXPECT_EQ(form->recipientField(0).input().color(), 0x000000u);
    EXPECT_EQ(form->recipientField(1).input().color(), ModalEmailForm::ERROR_COLOR);
    EXPECT_EQ(form->recipientField(4).text(), "kept@pole.test") << "fields past the answer keep their texts";
    keepScreenshot("email-form-rejected");

    // A local check failure blocks the send.
    const size_t sent = commands("make/share").size();
    form->recipientField(1).setText("not an address");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.2);
    EXPECT_EQ(commands("make/share").size(), sent);
    EXPECT_EQ(form->recipientField(1).input().color(), ModalEmailForm::ERROR_COLOR);
}

TEST_F(SharingTest, ATransportFailureOfTheSendOpensTheNetworkErrorModal)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        // The request gets no answer from the service at all. There is no verdict to show in the
        // form, so the network error modal replaces it.
        answer.kind = ScriptedHttpClient::Answer::Kind::IoError;
        return std::optional(answer);
    });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    form->recipientField(0).setText("santa@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_NETWORK_ERROR) != nullptr; }, 3));
    // Native fields lie over the app's picture, so they have to go when another modal opens.
    EXPECT_FALSE(form->inputsEnabled());
    harness->advance(1.0);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_NETWORK_ERROR, "network-error-close"));
    EXPECT_EQ(activeName(), "CastingScreen");
}

TEST_F(SharingTest, AFacebookPostThenAnEmailShareAskForOneRender)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        const std::string body = answerWithBody("<success>true</success>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    // Logged in beforehand, so the tap on the Facebook button opens the feed dialog directly.
    social().setLoggedIn(true);
    shareUntilReady();
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-facebook"));
    // The finished post asks for the make's render. This is the one request that the count at the
    // end expects.
    social().feedDialogFinished.emit({});
    harness->advance(1.5);
    const int rated = harness->scripted().ratingPrompt.significantEvents();
    ASSERT_TRUE(tapIn(ModalManager::MODAL_FB_POST_SUCCESS, "fb-success-close"));
    harness->advance(0.5);
    ASSERT_EQ(activeName(), "VideoPlayerScreen");
    EXPECT_EQ(harness->scripted().ratingPrompt.significantEvents(), rated + 1);
    // The make still has its key, so sharing it a second time goes straight to the share-ready
    // modal with no new upload.
    root()->activeScreen()->dispatchEventWith(VideoEndCard_SHARE, true);
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 5));
    harness->advance(1.5);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_FORM) != nullptr; }, 3));
    harness->advance(1.0);
    auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
    form->recipientField(0).setText("santa@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_SUCCESS) != nullptr; }, 3));
    harness->advance(0.5);
    // Two successful shares of one make, but a single render: the second success must see that the
    // render was already asked for.
    EXPECT_EQ(commands("make/render").size(), 1u);
    EXPECT_EQ(commands("make/share").size(), 1u);
}

TEST_F(SharingTest, AnAcceptedMailIsDeliveredByTheServiceWithTheShareLink)
{
    // Receives the mail in place of a real mail server. It is started first because the service is
    // given its address on the command line.
    support::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    support::ServiceProcess service({ "--smtp-url", sink.url(), "--smtp-from", "dances@snowtrot.test" });
    ASSERT_TRUE(service.start()) << service.failure();
    // Made here, not in launchCast, so that the service can write its own settings into the
    // folder. launchCast leaves a directory that is already set alone.
    install.emplace(SNOWTROT_TEST_ASSET_DIR);
    service.writeAppSettings(install->path());
    support::HarnessConfig config;
    config.installDirectory = install->path();
    launchCast(config);
    platform::CurlHttpClient curl;
    // From here on requests leave through a real HTTP client and reach the service process instead
    // of the scripted one.
    harness->useHttpClient(&curl);

    dispatchFromScreen(VideoEndCard_SHARE);
    // The upload starts after its delay; the answers come in real time.
    harness->advance(0.4);
    // Waits in real time, up to 30 seconds, because another process has to answer. Stepping
    // virtual time alone would run out before it does.
    ASSERT_TRUE(harness->waitFor([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 30))
        << service.log();
    const std::string key = VOHelper::make->externalMakeKey();
    // The service makes the key, so only its length can be checked here. The value itself is
    // compared later, in the mailed link.
    ASSERT_EQ(key.size(), 32u);
    harness->advance(1.5);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
    harness->advance(1.5);
    auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
    ASSERT_TRUE(form && form->inputsEnabled());
    typeInto(form->senderField(), "elf@north.test");
    typeInto(form->recipientField(0), "santa@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    // Looks only at the current index, which can change before the modal is in place; the shown()
    // check follows after another second.
    ASSERT_TRUE(
        harness->waitFor([&] { return layer().currentModalIndex == ModalManager::MODAL_EMAIL_SUCCESS; }, 20))
        << service.log();
    harness->advance(1.0);
    EXPECT_TRUE(shown(ModalManager::MODAL_EMAIL_SUCCESS));

    // The success modal says that the service accepted the mail, not that it was delivered, so the
    // delivery gets a wait of its own.
    ASSERT_TRUE(harness->waitFor([&] { return !sink.mails().empty(); }, 20)) << service.log();
    const auto mail = sink.mails().front();
    EXPECT_EQ(mail.from, "dances@snowtrot.test");
    EXPECT_EQ(mail.recipients, (std::vector<std::string> { "santa@pole.test" }));
    // The mail has to link to the view page of exactly the make that was uploaded.
    EXPECT_NE(mail.data.find(service.url("/view/" + key)), std::string::npos) << mail.data;
    ASSERT_TRUE(harness->waitFor([&] { return service.rows("render_jobs") == 1; }, 10));
    EXPECT_TRUE(harness->waitFor(
        [&] {
            // The query returns one row holding 1 once the delivery time is set. With several
            // rows, or none, the comparison fails and the wait goes on.
            return service.query("SELECT delivered_at IS NOT NULL FROM outbox")
                == std::vector<std::string> { "1" };
        },
        10));
    EXPECT_EQ(service.log().find("pole.test"), std::string::npos) << "an address in the service's log";
}

TEST_F(SharingTest, TheUploadingModalIsAStillBoxThatTouchesPassBy)
{
    launchCast();
    // Opened directly on the modal layer, so no upload runs behind it that could replace it during
    // the test.
    layer().openModal(ModalManager::MODAL_UPLOADING);
    harness->advance(1.0);
    auto uploading = shown(ModalManager::MODAL_UPLOADING);
    ASSERT_TRUE(uploading);
    keepScreenshot("uploading-modal");
    auto box
        = std::static_pointer_cast<scene::DisplayObjectContainer>(uploading)->getChildByName("uploading-box");
    auto title = std::static_pointer_cast<scene::DisplayObjectContainer>(uploading)->getChildByName(
        "uploading-title");
    ASSERT_TRUE(box && title);
    EXPECT_DOUBLE_EQ(box->x(), AppConstants::screenWidth() / 2);
    EXPECT_DOUBLE_EQ(title->y(), box->y() - box->height() / 2.4);
    // A button would answer a tap with a sound, so an unchanged count, together with the modal
    // still being shown, means that the tap did nothing.
    const size_t sounds = harness->soundsPlayed().size();
    // A point 20 units inside the box's top-left corner.
    harness->tap(harness->designBounds(*box).x + 20, harness->designBounds(*box).y + 20);
    harness->advance(0.5);
    EXPECT_TRUE(shown(ModalManager::MODAL_UPLOADING));
    EXPECT_EQ(harness->soundsPlayed().size(), sounds);
}

TEST_F(SharingTest, OnTheDesktopTheWindowsKeyboardTypesIntoTheFormDrawnOverTheFrame)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    // The desktop's text input in place of the scripted one, before the form makes its fields.
    platform::DesktopTextInput desktop(&harness->fonts());
    // A copy of the harness's services with only the text input exchanged, so everything else
    // stays scripted.
    platform::Services bundle = harness->services();
    bundle.textInput = &desktop;
    platform::setServices(bundle);
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        const std::string body = answerWithBody("<success>true</success>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    shareUntilReady();
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
    harness->advance(1.5);
    auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
    ASSERT_TRUE(form && form->inputsEnabled());

    const auto senderArea = form->senderField().input().viewport();
    // The viewport is in window pixels, as are the pointer's coordinates; a press inside it gives
    // the sender field the focus.
    ASSERT_TRUE(desktop.handlePointerDown(senderArea.x + 10, senderArea.y + senderArea.height / 2));
    ASSERT_TRUE(desktop.handleTextInput("Elf@North.test"));
    ASSERT_TRUE(desktop.handleKeyDown(platform::KEY_ENTER));
    EXPECT_EQ(desktop.focusedField(), &form->recipientField(0).input())
        << "Return moves to the first recipient";
    ASSERT_TRUE(desktop.handleTextInput("santa@pole.test"));
    ASSERT_TRUE(desktop.handleKeyDown(platform::KEY_ENTER));
    EXPECT_EQ(desktop.focusedField(), &form->recipientField(1).input());
    // Read after the focus has moved on, and still lower-cased as on the scripted keyboard.
    EXPECT_EQ(form->senderField().text(), "elf@north.test");

    // The window draws the six fields over the app's picture.
    const auto overlays = desktop.overlays();
    // One sender field and five recipient fields.
    EXPECT_EQ(overlays.size(), 6u);
    // The app's own picture lacks the native fields, so they are drawn over it here, at whole
    // pixels, in the way the window would show them.
    platform::Bitmap picture = harness->renderer().drawToBitmap();
    for (const auto& overlay : overlays)
        picture.draw(overlay.picture,
            platform::Matrix::translation(std::round(overlay.viewport.x), std::round(overlay.viewport.y)));
    if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR")) {
        auto png = platform::encodePng(picture);
        ASSERT_TRUE(png.ok());
        std::ofstream(std::string(folder) + "/email-form-desktop.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }

    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.2);
    const auto shares = commands("make/share");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["sender_email"], "elf@north.test");
    EXPECT_EQ(shares[0]["recipients"], "santa@pole.test");
    harness->advance(1.0);
    EXPECT_TRUE(desktop.overlays().empty()) << "the fields stay over the success modal";
    // The desktop input is local to this test, so the shared services must stop pointing to it
    // before it is destroyed.
    platform::setServices(harness->services());
}

TEST_F(SharingTest, AnUploadLeftByTheBackKeyStillOpensShareReadyOverTheMainScreen)
{
    launchCast();
    dispatchFromScreen(VideoEndCard_SHARE);
    // Past the start delay and with no responder installed, so the first requests are out and
    // waiting.
    harness->advance(0.5);
    ASSERT_FALSE(http().pending().empty()) << "the upload has begun";
    EXPECT_TRUE(harness->pressBack());
    EXPECT_EQ(activeName(), "CastingScreen");
    // Set before the waiting requests are answered, so that those which follow from these answers
    // are served as well.
    answerAsService();
    for (auto id : http().pending())
        http().respond(id, 200, answerWithBody("<actor id=\"actor-1\"/>"));
    // The back key leaves the screen without cancelling the upload. Unlike after the cancel
    // button, the finished upload still opens its modal, here over the casting screen.
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 5));
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "k3y");
}

TEST_F(SharingTest, TheNewsletterBoxAndTheCloseButtonOfTheForm)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    // Returning no answer keeps the share pending, so no success modal takes the form away while
    // its buttons are being tested.
    answerAsService([](const nlohmann::json&) { return std::optional<ScriptedHttpClient::Answer>(); });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->isChecked());
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-checkbox"));
    EXPECT_FALSE(form->isChecked());
    // The tick is still there but fully transparent, so the child can be found in both states.
    EXPECT_DOUBLE_EQ(form->checkboxCheck->alpha(), 0);
    EXPECT_EQ(harness->soundsPlayed().back(), "Add_Elf");
    form->recipientField(0).setText("santa@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.1);
    const auto shares = commands("make/share");
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["subscribe"], false);
    const auto& hits = harness->analyticsHits();
    auto send = std::find_if(hits.begin(), hits.end(), [](const auto& hit) { return hit.action == "Send"; });
    ASSERT_NE(send, hits.end());
    // The cleared newsletter box and the single recipient, as sent with the Send event.
    EXPECT_EQ(send->label, "false");
    EXPECT_EQ(send->value, 1);

    // Closes the form while its share is still unanswered. The way back leads to the share-ready
    // modal.
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-close"));
    EXPECT_EQ(harness->soundsPlayed().back(), "Back_Arrow");
    EXPECT_EQ(harness->analyticsHits().back().category, "Email");
    EXPECT_EQ(harness->analyticsHits().back().action, "Close");
    EXPECT_FALSE(form->inputsEnabled()) << "the native fields leave with the form";
    harness->advance(1.2);
    EXPECT_TRUE(shown(ModalManager::MODAL_SHARE_READY));
    // Texts and the box survive closing and reopening.
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
    harness->advance(1.5);
    // The test still holds the same form object, and both the address and the cleared box have to
    // be as they were left.
    EXPECT_EQ(form->recipientField(0).text(), "santa@pole.test");
    EXPECT_FALSE(form->isChecked());
    EXPECT_TRUE(form->inputsEnabled());
}

TEST_F(SharingTest, ChangesAndTheReturnKeyActOnIosButNotOnAndroid)
{
    struct Case {
        const char* name;
        const char* manufacturer;
        bool android;
    };
    // The manufacturer text is what makes the app behave as on one platform or the other.
    const Case cases[] = { { "iOS", "iOS Apple", false }, { "Android", "Android Linux", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::HarnessConfig config;
        config.manufacturer = c.manufacturer;
        launchCast(config);
        VOHelper::make->setExternalMakeKey("k3y");
        auto form = openEmailForm();
        ASSERT_TRUE(form);
        auto& first = form->recipientField(0);
        first.assignFocus();
        // The domain has no dot, so the check of the form rejects the address and marks the field.
        ASSERT_TRUE(keyboard().type("santa@pole"));
        EXPECT_FALSE(form->checkAllFields());
        EXPECT_EQ(first.input().color(), ModalEmailForm::ERROR_COLOR);
        // Typing the address whole: on iOS the change clears the mark at once.
        ASSERT_TRUE(keyboard().type(".test"));
        EXPECT_EQ(first.input().color(), c.android ? ModalEmailForm::ERROR_COLOR : 0x000000u);
        // On Android the mark and the error text stay after the correction, because there a change
        // of text does not act on the form.
        EXPECT_EQ(form->recipientsError->visible(), c.android);
        ASSERT_TRUE(keyboard().pressKey(platform::KEY_ENTER));
        // Return moves on to the next recipient on iOS and leaves the focus where it is on
        // Android.
        EXPECT_EQ(keyboard().focusedField(), c.android ? &first.input() : &form->recipientField(1).input());
        VOHelper::make.reset();
        harness.reset();
        install.reset();
    }
}

namespace {

// Takes the name of a device profile, so the same layout checks run on each screen size listed
// below.
class EmailFormFit : public SharingTest, public ::testing::WithParamInterface<const char*> { };

}

TEST_P(EmailFormFit, TheCloseButtonIsOnScreenAndEveryRowInsideTheBox)
{
    launchCast(support::HarnessConfig::forDevice(GetParam()));
    VOHelper::make->setExternalMakeKey("k3y");
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    keepScreenshot(std::string("email-form-") + GetParam());
    // A missing child is reported as a failure and gives an empty rectangle, so the checks after
    // it can still run.
    auto bounds = [&](const char* name) {
        auto child = form->getChildByName(name);
        EXPECT_TRUE(child) << name;
        return child ? harness->designBounds(*child) : platform::Rectangle {};
    };
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    const auto close = bounds("email-close");
    EXPECT_GE(close.x, 0);
    EXPECT_GE(close.y, 0);
    EXPECT_LE(close.right(), width);
    EXPECT_LE(close.bottom(), height);

    // The box picture's frame lies 7 units inside its edges (the margin and the border).
    const auto box = bounds("email-box");
    // Seven units off each side, so the width and height shrink by 14.
    const platform::Rectangle inside { box.x + 7, box.y + 7, box.width - 14, box.height - 14 };
    for (const char* row : { "email-title", "email-label-from", "email-label-to", "email-send",
             "email-checkbox", "email-checkbox-check", "email-checkbox-caption" }) {
        SCOPED_TRACE(row);
        const auto part = bounds(row);
        EXPECT_GE(part.x, inside.x);
        EXPECT_GE(part.y, inside.y);
        EXPECT_LE(part.right(), inside.right());
        EXPECT_LE(part.bottom(), inside.bottom());
    }
    EXPECT_LE(box.bottom(), height);

    // Seen on screen: just under the newsletter row lies the box's pale face, not the dark backdrop.
    const auto shot = harness->screenshot();
    const auto caption = bounds("email-checkbox-caption");
    // Two samples, one under the checkbox and one under the middle of the caption, each 2 units
    // below the caption's lower edge. If the box ended too early, the dark backdrop would show
    // there.
    for (double x : { bounds("email-checkbox").x + 10, caption.x + caption.width / 2 }) {
        const auto device = harness->toDevice({ x, caption.bottom() + 2 });
        const uint32_t pixel = shot.getPixel32(int(device.x), int(device.y));
        SCOPED_TRACE(x);
        // The smallest of the three colour channels has to be at least 0xC0, so the pixel is pale
        // in all of them. A strong colour with a single bright channel would fail.
        EXPECT_GE(std::min({ (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF }), 0xC0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, EmailFormFit,
    ::testing::Values("iphone5-ios7", "iphone5-ios8", "iphone4-ios7", "ipad1", "ipad-ios8", "android-800x480",
        "android-1280x720", "desktop-480x320"),
    [](const ::testing::TestParamInfo<const char*>& test) {
        std::string name = test.param;
        // Hyphens are not allowed in GoogleTest names, so "iphone5-ios7" becomes "iphone5_ios7".
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(SharingTest, ALateUploadOpensNothingOverANewDanceAndTheNewMakeSharesItsOwnKey)
{
    launchCast();
    // The service answers later, by hand; each make gets a key of its own.
    int makes = 0;
    // Answers only what is waiting at the moment. An upload is a chain in which answers lead to
    // new requests, so callers step the harness and call this again until the chain ends. The
    // first make to be created gets key-1, the second key-2.
    auto answerPending = [&] {
        for (const auto& recorded : http().requests()) {
            if (recorded.state != ScriptedHttpClient::Recorded::State::Pending) continue;
            const auto what = whatOf(commandOf(recorded));
            std::string body = answerWithBody("<actor id=\"actor-1\"/>");
            if (what == "make/create")
                body = answerWithBody(
                    "<make><end_card_promos><download_promo_url>http://dances.test/store/start/"
                    "key-"
                    + std::to_string(++makes)
                    + "</download_promo_url></end_card_promos><assets><make_thumbnail><asset "
                      "url=\"http://dances.test/t.jpg\"/></make_thumbnail></assets></make>");
            else if (what == "make/share")
                body = answerWithBody("<success>true</success>");
            http().respond(recorded.id, 200, body);
        }
    };
    // Keeps hold of the first make, because starting a new dance replaces the current one.
    const auto shared = VOHelper::make;
    dispatchFromScreen(VideoEndCard_SHARE);
    harness->advance(0.5);
    ASSERT_FALSE(http().pending().empty()) << "the upload has begun";
    // Leaves the upload screen with the upload still running, as the upload is not cancelled by
    // the back key.
    ASSERT_TRUE(harness->pressBack());
    ASSERT_EQ(activeName(), "CastingScreen");
    dispatchFromScreen("eventOpenVideoPlayer");
    harness->advance(0.5);
    ASSERT_EQ(activeName(), "VideoPlayerScreen");
    ASSERT_NE(VOHelper::make, shared);
    const auto dance = VOHelper::make;
    // The new make needs a thumbnail of its own, as launchCast gave one to the first.
    dance->setThumbnailData(std::make_shared<platform::Bitmap>(460, 345, 0xFF306090));

    // The old upload ends: its make has its key, and nothing opens over the new dance.
    for (int round = 0; round < 10 && !http().pending().empty(); ++round) {
        // One link of the chain for each round. The limit of ten rounds ends the loop even if
        // requests keep coming.
        answerPending();
        harness->advance(0.1);
    }
    harness->advance(1.0);
    // The old upload finished and wrote its key to the make it was started for, not to the one
    // that is current now.
    EXPECT_EQ(shared->externalMakeKey(), "key-1");
    EXPECT_EQ(dance->externalMakeKey(), "");
    EXPECT_FALSE(shown(ModalManager::MODAL_SHARE_READY));
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
        [](const std::string& line) { return line.find("no longer the current one") != std::string::npos; }));

    // Sharing the new dance uploads it and mails its own key.
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        const std::string body = answerWithBody("<success>true</success>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    // With no responder, requests wait again for answerPending, which then gives the second make
    // key-2.
    http().setResponder({});
    dispatchFromScreen(VideoEndCard_SHARE);
    harness->advance(0.5);
    for (int round = 0; round < 10 && !shown(ModalManager::MODAL_SHARE_READY); ++round) {
        answerPending();
        harness->advance(0.2);
    }
    ASSERT_TRUE(shown(ModalManager::MODAL_SHARE_READY));
    EXPECT_EQ(dance->externalMakeKey(), "key-2");
    harness->advance(1.5);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_SHARE_READY, "share-ready-email"));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_EMAIL_FORM) != nullptr; }, 3));
    harness->advance(1.5);
    auto form = modal<ModalEmailForm>(ModalManager::MODAL_EMAIL_FORM);
    form->recipientField(0).setText("santa@pole.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    // Read right after the tap, with no step between: the request is recorded as soon as it is
    // sent.
    const auto shares = commands("make/share");
    ASSERT_EQ(shares.size(), 1u);
    // The mail belongs to the new dance, so it must carry its key and not the one that the late
    // upload brought in.
    EXPECT_EQ(shares[0]["make_key"], "key-2");
}

TEST_F(SharingTest, AnEmailAnswerAfterTheFormClosedAsksForTheRenderOnceAndOpensNothing)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    // Held so that the render flag can be checked on this very make at the end.
    const auto make = VOHelper::make;
    // Shares are left pending, to be answered once the form is closed.
    answerAsService([](const nlohmann::json&) { return std::optional<ScriptedHttpClient::Answer>(); });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    form->recipientField(0).setText("santa@pole.test");
    // The form stays open while a share is pending, so a second tap sends a second request. Both
    // will succeed, which puts the rule of one render per make to the test.
    for (int send = 0; send < 2; ++send)
        ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    ASSERT_EQ(http().pending().size(), 2u);
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-close"));
    ASSERT_TRUE(harness->stepUntil([&] { return shown(ModalManager::MODAL_SHARE_READY) != nullptr; }, 3));

    for (auto id : http().pending())
        http().respond(id, 200, answerWithBody("<success>true</success>"));
    harness->advance(1.0);
    // The form is closed when the answers come, so their success may not open its modal over the
    // share-ready one.
    EXPECT_TRUE(shown(ModalManager::MODAL_SHARE_READY)) << "the late answer opened a modal";
    EXPECT_FALSE(shown(ModalManager::MODAL_EMAIL_SUCCESS));
    const auto renders = commands("make/render");
    // Two successes, one render request. The share was accepted even though the form had gone, so
    // the render must still be asked for.
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0]["body"]["external_make_key"], "k3y");
    EXPECT_TRUE(make->renderRequested());
}

TEST_F(SharingTest, AValidSenderWithNoRecipientMarksTheFirstRecipient)
{
    launchCast();
    VOHelper::make->setExternalMakeKey("k3y");
    answerAsService([](const nlohmann::json&) {
        ScriptedHttpClient::Answer answer;
        // The sender is accepted and no recipient is listed at all, so there is no rejected
        // address that could be marked.
        const std::string body = answerWithBody(
            "<success>false</success><owner_email valid=\"true\">elf@north.test</owner_email>");
        answer.body.assign(body.begin(), body.end());
        return std::optional(answer);
    });
    auto form = openEmailForm();
    ASSERT_TRUE(form);
    form->senderField().setText("elf@north.test");
    ASSERT_TRUE(tapIn(ModalManager::MODAL_EMAIL_FORM, "email-send"));
    harness->advance(0.5);
    EXPECT_TRUE(shown(ModalManager::MODAL_EMAIL_FORM));
    EXPECT_FALSE(form->senderError->visible());
    EXPECT_EQ(form->senderField().input().color(), 0x000000u);
    EXPECT_TRUE(form->recipientsError->visible());
    // The first recipient field stands for the missing address; the other empty fields stay
    // unmarked.
    EXPECT_EQ(form->recipientField(0).input().color(), ModalEmailForm::ERROR_COLOR);
    EXPECT_EQ(form->recipientField(1).input().color(), 0x000000u);
}
