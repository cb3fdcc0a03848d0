// The save chain against the reference service, started as its own program, over real HTTP on
// loopback.
#include "ServiceChain.h"

#include <platform/Codecs.h>
#include <regex>
#include <snowtrot/api/EmailSender.h>
#include <support/ServiceProcess.h>

using namespace snowtrot;
using namespace service_testing;

namespace {

// Every test gets its own service process, settings directory and traffic record. The harness is
// not built in SetUp, because a test may first change the settings or choose a device for boot.
class MakeChainTest : public ::testing::Test {
protected:
    // The service has to be running before its settings can be written, and those have to be
    // loaded before a chain sends anything.
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.failure();
        service.writeAppSettings(settings.string());
        AppSettings::load(settings.string());
        // Each head gets its own colour so that it can be recognised later by its pixels. Slot 0
        // is 0x102030 and slot 4 is 0x50a0f0; no byte overflows into the next, so the five colours
        // stay distinct.
        for (int slot = 0; slot < 5; ++slot)
            MastersHandler::USER_MASTERS[size_t(slot)] = headImage(0x102030u * uint32_t(slot + 1));
    }
    // The callbacks, the heads and the current make are static and outlive a test. Without this,
    // the next test would start with heads and a make left over from this one, and callbacks that
    // refer to finished locals would stay registered.
    void TearDown() override
    {
        MakeManager::clearCallbacks();
        for (auto& head : MastersHandler::USER_MASTERS)
            head.reset();
        VOHelper::make.reset();
    }

    // Has to be called before waitFor, settle or any chain, since the harness pointer is null
    // until then. Requests go through the recording client, which passes them on to the real one.
    void boot(support::HarnessConfig config = {})
    {
        harness = std::make_unique<support::Harness>(config);
        harness->useHttpClient(&recording);
    }
    bool waitFor(const std::function<bool()>& condition, double seconds = 20)
    {
        return harness->waitFor(condition, seconds);
    }
    /// Lets answers that should not come have their chance.
    void settle()
    {
        // The condition never holds, so this keeps the harness running for the full 0.3 seconds.
        // Tests that expect something not to happen call it before they count.
        harness->waitFor([] { return false; }, 0.3);
    }

    httplib::Result get(const std::string& url)
    {
        httplib::Client client("127.0.0.1", service.port());
        return client.Get(url.substr(url.find('/', std::string("http://").size())).c_str());
    }

    support::ServiceProcess service;
    support::TempDirectory settings;
    // The order of these members matters: recording refers to curl, and the harness is given a
    // pointer to recording. Members are destroyed in reverse, so the harness goes first and the
    // clients it uses are still there while it shuts down.
    platform::CurlHttpClient curl;
    RecordingHttpClient recording { curl };
    std::unique_ptr<support::Harness> harness;
};

}

// Follows one complete share: the requests sent, the rows the service stored, the pages it then
// serves, the render request and the log. Later parts reuse the key and the actor ids gathered in
// earlier ones.
TEST_F(MakeChainTest, FiveDistinctHeadsMakeFiveActorsThenTheMake)
{
    boot();
    ChainOutcome outcome;
    // Taken on both sides of the chain, so each command's timestamp can be checked against a range
    // instead of an exact time.
    const int64_t before = protocol::nowMilliseconds();
    startChain({ 0, 1, 2, 3, 4 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    const int64_t after = protocol::nowMilliseconds();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    // The start is reported as 0 and each answered actor adds the share of the slots it fills,
    // here one fifth, so five actors give six values.
    expectProgress(outcome.progress, { 0, 0.2, 0.4, 0.6, 0.8, 1 });

    // Five actor requests in slot order, each one head as an untouched PNG, then one make.
    ASSERT_EQ(recording.sent.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& actor = recording.sent[size_t(i)];
        EXPECT_EQ(actor.url, service.url("/api/endpoint"));
        EXPECT_EQ(actor.what, "actor/create");
        EXPECT_EQ(actor.command["channel"], "holidays");
        EXPECT_EQ(actor.command["response_format"], "xml");
        ASSERT_TRUE(actor.command["timestamp"].is_number_integer());
        const auto timestamp = actor.command["timestamp"].get<int64_t>();
        EXPECT_GE(timestamp, before);
        EXPECT_LE(timestamp, after);
        const auto& body = actor.command["commands"][0]["body"];
        // The positions are sent as strings. The JSON comparison distinguishes "202" from 202, so
        // a change of type fails here.
        EXPECT_EQ(body["properties"],
            (nlohmann::json {
                { "jaw_center_x", "202" }, { "jaw_center_y", "467" }, { "eye_line_y", "178" } }));
        EXPECT_EQ(
            body["assets"]["master"], (nlohmann::json { { "type", "asset" }, { "upload_name", "master" } }));
        ASSERT_EQ(actor.form.parts.size(), 4u) << "sig, command, v and the one file";
        const auto* master = actor.form.find("master");
        ASSERT_TRUE(master && master->fileName);
        EXPECT_EQ(*master->fileName, "master.png");
        EXPECT_EQ(master->contentType, "image/png");
        auto decoded = platform::decodePng(master->bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        // PNG is lossless, so the decoded pixels can be compared exactly. The JPEG thumbnail
        // further down is checked by its size only.
        EXPECT_TRUE(decoded->pixels() == MastersHandler::USER_MASTERS[size_t(i)]->pixels())
            << "the head changed on its way";
    }
    // The make comes last because its castings need the actor ids that the five answers bring.
    const auto& make = recording.sent[5];
    ASSERT_EQ(make.what, "make/create");
    const auto& command = make.command["commands"][0];
    EXPECT_EQ(command["finalize"], true);
    // The template id is a string while the category id is a number, and the comparison holds both
    // to their type.
    EXPECT_EQ(command["body"]["template_id"], "204908");
    EXPECT_EQ(command["body"]["category_id"], 268);
    EXPECT_EQ(command["body"]["assets"]["make_thumbnail"],
        (nlohmann::json { { "type", "asset" }, { "upload_name", "thumbnail" } }));
    // Gathered in the order sent, which is not ascending by role. Both lists are compared with the
    // database afterwards.
    std::vector<std::string> roles, actors;
    for (const auto& casting : command["body"]["castings"]) {
        roles.push_back(casting["role_id"]);
        actors.push_back(casting["actor_id"]);
    }
    EXPECT_EQ(roles, (std::vector<std::string> { "5123", "5124", "5126", "5122", "5125" }));
    // A set drops duplicates, so a size of 5 proves that no two roles share an actor.
    EXPECT_EQ(std::set<std::string>(actors.begin(), actors.end()).size(), 5u);
    const auto* thumbnail = make.form.find("thumbnail");
    ASSERT_TRUE(thumbnail && thumbnail->fileName);
    EXPECT_EQ(*thumbnail->fileName, "thumbnail.jpg");
    EXPECT_EQ(thumbnail->contentType, "image/jpeg");
    auto picture = platform::decodeJpeg(thumbnail->bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 460);
    EXPECT_EQ(picture->height(), 345);

    // The service kept what was sent, in casting order.
    EXPECT_EQ(service.rows("actors"), 5);
    // The position column has to preserve the order of the castings in the request. The next query
    // joins the actors table, because castings store an internal id while the request names the
    // public one.
    EXPECT_EQ(service.query("SELECT role_id FROM castings ORDER BY position"), roles);
    EXPECT_EQ(service.query(
                  "SELECT a.public_id FROM castings c JOIN actors a ON a.id = c.actor_id ORDER BY position"),
        actors);

    // The key and the links: an iOS device keeps the plain campaign.
    EXPECT_TRUE(std::regex_match(outcome.key, std::regex("[0-9a-f]{32}")));
    // The key that the callback received must also be kept on the shared make, from which the
    // render step works.
    EXPECT_EQ(VOHelper::make->externalMakeKey(), outcome.key);
    EXPECT_EQ(outcome.viewUrl,
        service.url("/view/" + outcome.key
            + "?utm_source=Facebook&utm_medium=Share&utm_content=snowtrot_app_5&utm_campaign=Snowtrot"));
    EXPECT_EQ(outcome.thumbnailUrl, service.url("/thumbnails/" + outcome.key + ".jpg"));

    // The share page names the thumbnail, which loads as the JPEG that was sent.
    auto page = get(outcome.viewUrl);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("src=\"" + outcome.thumbnailUrl + "\""), std::string::npos);
    auto picturePage = get(outcome.thumbnailUrl);
    ASSERT_TRUE(picturePage);
    EXPECT_EQ(picturePage->status, 200);
    EXPECT_EQ(picturePage->get_header_value("Content-Type"), "image/jpeg");
    // Equal bytes show that the service hands out the uploaded picture without encoding it again.
    EXPECT_EQ(picturePage->body, text(thumbnail->bytes));
    auto store = get(service.url("/store/start/" + outcome.key));
    ASSERT_TRUE(store);
    // The client does not follow redirects by default, so the 302 and its target can be checked
    // directly.
    EXPECT_EQ(store->status, 302);
    EXPECT_EQ(store->get_header_value("Location"), service.url("/view/" + outcome.key));
    auto actorPicture = get(service.url("/actors/" + actors[0] + ".png"));
    ASSERT_TRUE(actorPicture);
    EXPECT_EQ(actorPicture->get_header_value("Content-Type"), "image/png");
    // The first casting belongs to slot 0, whose head went out in the first request, so actors[0]
    // and sent[0] must lead to the same picture.
    EXPECT_EQ(actorPicture->body, text(recording.sent[0].form.find("master")->bytes));
    // Covers keys of the right form that no make has as well as one of the wrong form. Both must
    // end in a 404 with an HTML page, so a visitor cannot tell them apart by status.
    for (const auto& missing :
        { "/view/0123456789abcdef0123456789abcdef", "/store/start/0123456789abcdef0123456789abcdef",
            "/thumbnails/0123456789abcdef0123456789abcdef.jpg", "/view/not-a-key" }) {
        auto unknown = get(service.url(missing));
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 404) << missing;
        EXPECT_NE(unknown->body.find("<html"), std::string::npos) << missing;
    }

    // Two shares ask for one render.
    MakeManager::triggerRenderingFarm();
    // The flag is set as soon as the render is triggered, before any answer has arrived.
    EXPECT_TRUE(VOHelper::make->renderRequested());
    ASSERT_TRUE(waitFor([&] { return service.rows("render_jobs") == 1; }));
    // The second share checks the flag before it asks, so the flag has to remain set after the
    // first request reached the service. The pause afterwards gives a duplicate request time to
    // appear before the count.
    if (!VOHelper::make->renderRequested()) MakeManager::triggerRenderingFarm();
    settle();
    EXPECT_EQ(recording.of("make/render").size(), 1u);
    EXPECT_EQ(
        recording.of("make/render")[0]->command["commands"][0]["body"]["external_make_key"], outcome.key);

    // Nothing the service logged names the secret, a key or an address.
    const auto log = service.log();
    // The log names the route as "/view/:key" with the placeholder in it, which keeps the real key
    // out while the request can still be followed.
    EXPECT_NE(log.find("POST /api/endpoint 200 make/create"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /view/:key 200"), std::string::npos) << log;
    EXPECT_EQ(log.find(service.secret()), std::string::npos);
    EXPECT_EQ(log.find(outcome.key), std::string::npos);
    EXPECT_EQ(log.find(actors[0]), std::string::npos);
}

// Slots that use the same head share one actor, so a single upload fills all five castings.
TEST_F(MakeChainTest, OneHeadOnAllFiveMakesOneActor)
{
    boot();
    ChainOutcome outcome;
    startChain({ 3, 3, 3, 3, 3 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    EXPECT_EQ(outcome.successes, 1);
    // The one answer fills five of five slots, so progress goes straight from 0 to 1.
    expectProgress(outcome.progress, { 0, 1 });
    ASSERT_EQ(recording.of("actor/create").size(), 1u);
    ASSERT_EQ(recording.of("make/create").size(), 1u);
    const auto& castings = recording.of("make/create")[0]->command["commands"][0]["body"]["castings"];
    ASSERT_EQ(castings.size(), 5u);
    for (const auto& casting : castings)
        EXPECT_EQ(casting["actor_id"], castings[0]["actor_id"]);
    // The count is of cast heads, not of distinct ones.
    EXPECT_NE(outcome.viewUrl.find("utm_content=snowtrot_app_5&"), std::string::npos);
    EXPECT_EQ(service.rows("castings"), 5);
}

// Head 0 fills two slots, so the first answer brings 2/5 = 0.4 and the three others one fifth
// each. That makes four uploads for five slots. The device configuration is what changes the
// campaign at the end of the link.
TEST_F(MakeChainTest, RepeatedHeadOnAndroid)
{
    boot(support::HarnessConfig::forDevice("android-800x480"));
    ChainOutcome outcome;
    startChain({ 0, 0, 1, 2, 3 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    EXPECT_EQ(outcome.successes, 1);
    expectProgress(outcome.progress, { 0, 0.4, 0.6, 0.8, 1 });
    EXPECT_EQ(recording.of("actor/create").size(), 4u);
    const std::string ending = "&utm_campaign=SnowtrotAndroid";
    // Guards the subtraction in the next line, which would wrap around if the link were shorter
    // than the ending.
    ASSERT_GE(outcome.viewUrl.size(), ending.size());
    EXPECT_EQ(outcome.viewUrl.substr(outcome.viewUrl.size() - ending.size()), ending);
    EXPECT_NE(outcome.viewUrl.find("utm_content=snowtrot_app_5&"), std::string::npos);
    auto page = get(outcome.viewUrl);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// SetUp fills heads 0 to 4 only, so slot 7 has no image. The chain finds this when it reaches the
// third slot: two actors are already answered, which gives 0.4, and heads 2 and 3 are never sent.
TEST_F(MakeChainTest, MissingHeadImageFailsOnceWithoutAMake)
{
    boot();
    ChainOutcome outcome;
    startChain({ 0, 1, 7, 2, 3 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    expectProgress(outcome.progress, { 0, 0.2, 0.4 });
    EXPECT_EQ(recording.of("actor/create").size(), 2u);
    EXPECT_TRUE(recording.of("make/create").empty());
    EXPECT_EQ(service.rows("makes"), 0);
}

// The wrong secret has a valid length, so the request is really sent and it is the service that
// refuses it. The settings are replaced before boot, while the running service keeps its own
// secret.
TEST_F(MakeChainTest, ErrorAnswerFailsOnceAndLeavesTheKeyEmpty)
{
    // Signed with another secret, every request is refused with an error envelope.
    nlohmann::json wrong { { "serviceHost", service.host() }, { "serviceSecret", std::string(32, 'x') } };
    useSettings(settings.string(), wrong);
    boot();
    ChainOutcome outcome;
    startChain({ 0, 1, 2, 3, 4 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    // One request in all: the chain stops at the first refusal and does not try the other heads.
    EXPECT_EQ(recording.sent.size(), 1u);
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "");
    EXPECT_EQ(service.rows("actors"), 0);
    EXPECT_NE(service.log().find("refused: bad_signature"), std::string::npos);
}

// Clearing the callbacks cancels the listening and not the work: all five actors and the make
// still reach the service. The caller hears nothing more, and the key is not stored on the shared
// make either.
TEST_F(MakeChainTest, ClearedCallbacksLetTheRequestsRunSilently)
{
    boot();
    ChainOutcome outcome;
    startChain({ 0, 1, 2, 3, 4 }, outcome);
    // The opening 0 is reported inside startChain, so it is already there before the callbacks are
    // cleared. The count must stay at 1 to the end.
    ASSERT_EQ(outcome.progress.size(), 1u);
    MakeManager::clearCallbacks();
    // The outcome will not end without callbacks, so the wait has to look at the service's rows.
    ASSERT_TRUE(waitFor([&] { return service.rows("makes") == 1; }));
    settle();
    EXPECT_EQ(recording.of("actor/create").size(), 5u);
    EXPECT_EQ(recording.of("make/create").size(), 1u);
    EXPECT_EQ(outcome.progress.size(), 1u);
    EXPECT_FALSE(outcome.ended());
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "");
}

// Two chains overlap, and both makes are created. Late answers of the cancelled chain must neither
// advance the new chain's progress nor supply actors for its castings.
TEST_F(MakeChainTest, NewChainCountsOnlyItsOwnAnswers)
{
    boot();
    ChainOutcome cancelled;
    startChain({ 0, 1, 2, 3, 4 }, cancelled);
    MakeManager::clearCallbacks();
    // The cancelled chain's first actor is still on its way when the new chain starts.
    ChainOutcome fresh;
    startChain({ 4, 4, 4, 4, 4 }, fresh);
    // Waiting for two makes lets the cancelled chain finish as well, so its late answers have had
    // their chance to interfere before anything is checked.
    ASSERT_TRUE(waitFor([&] { return fresh.ended() && service.rows("makes") == 2; }));
    settle();
    EXPECT_EQ(fresh.successes, 1);
    EXPECT_EQ(fresh.failures, 0);
    expectProgress(fresh.progress, { 0, 1 });
    EXPECT_FALSE(cancelled.ended());
    EXPECT_EQ(cancelled.progress.size(), 1u);

    // The new make is cast with its own one actor, made from head 4, and its key is its own.
    auto makes = recording.of("make/create");
    ASSERT_EQ(makes.size(), 2u);
    // Five actors from the cancelled chain and one from the new one.
    EXPECT_EQ(recording.of("actor/create").size(), 6u);
    const nlohmann::json* freshCastings = nullptr;
    for (const auto* make : makes) {
        const auto& castings = make->command["commands"][0]["body"]["castings"];
        // The two makes may arrive in either order, so the new one is recognised by its castings:
        // all its slots use head 4, hence the first two name the same actor, while the cancelled
        // chain has different heads there.
        if (castings[0]["actor_id"] == castings[1]["actor_id"]) freshCastings = &castings;
    }
    ASSERT_TRUE(freshCastings);
    const std::string actor = (*freshCastings)[0]["actor_id"];
    auto png = get(service.url("/actors/" + actor + ".png"));
    ASSERT_TRUE(png);
    auto decoded = platform::decodePng(std::vector<uint8_t>(png->body.begin(), png->body.end()));
    ASSERT_TRUE(decoded);
    // The picture proves that the actor was made from head 4 of the new chain and is not one of
    // the others' answers.
    EXPECT_TRUE(decoded->pixels() == MastersHandler::USER_MASTERS[4]->pixels());
    // Looks the make up by the key the caller received, which ties that key to the new make and
    // not to the cancelled one.
    EXPECT_EQ(service.query("SELECT a.public_id FROM makes m JOIN castings c ON c.make_id = m.id JOIN actors "
                            "a ON a.id = c.actor_id "
                            "WHERE m.make_key = '"
                  + fresh.key + "' AND c.position = 0"),
        (std::vector<std::string> { actor }));
}

// A cast of -1 in every slot leaves nothing to make. The refusal comes at once, inside the call,
// which is why the failure is checked without waiting. Not even the opening progress value is
// reported, and no request is sent.
TEST_F(MakeChainTest, RefusesAMakeWithNoCastHead)
{
    boot();
    ChainOutcome outcome;
    startChain({ -1, -1, -1, -1, -1 }, outcome);
    EXPECT_EQ(outcome.failures, 1);
    // With no make object at all the call must also fail just once, and it has to cope with the
    // empty success and progress callbacks.
    VOHelper::make.reset();
    int failures = 0;
    MakeManager::saveActorsAndMake({}, {}, [&failures] { ++failures; });
    EXPECT_EQ(failures, 1);
    settle();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_TRUE(recording.sent.empty());
}

// The answer reports on each address separately, while a single flag says whether the share went
// through. A make has to exist first, because the share names its key.
TEST_F(MakeChainTest, EmailShareIsCheckedAddressByAddressAndQueued)
{
    boot();
    ChainOutcome outcome;
    startChain({ 0, 1, 2, 3, 4 }, outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.ended(); }));
    ASSERT_EQ(outcome.successes, 1);

    EmailSender sender;
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        const char* success;
        const char* ownerValid;
        std::vector<std::string> recipientsValid;
        int outbox; // rows after the case
    };
    // One bad address stops the whole share, so the good one beside it is not queued either. With
    // six recipients every address is valid and the share is still refused, so it is their number
    // that counts. With nothing typed the answer lists no recipients at all. The accepted row
    // comes last because the outbox keeps its rows from case to case: it adds one per recipient, 0
    // + 2 = 2.
    const Case cases[] = {
        { "a bad recipient", "elf@north.test", "santa@pole.test,not an address", "false", "true",
            { "true", "false" }, 0 },
        { "a bad sender", "no-at-sign", "santa@pole.test", "false", "false", { "true" }, 0 },
        { "nothing typed", "", "", "false", "false", {}, 0 },
        { "six recipients", "elf@north.test", "a@b.test,c@d.test,e@f.test,g@h.test,i@j.test,k@l.test",
            "false", "true", { "true", "true", "true", "true", "true", "true" }, 0 },
        { "all good", "elf@north.test", "santa@pole.test,rudolph@stable.test", "true", "true",
            { "true", "true" }, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<pugi::xml_document> answer;
        bool answered = false;
        // The callback writes to locals of this round, so the wait below has to see the answer
        // before the round ends.
        sender.sendEmail(outcome.key, true, c.from, c.to, [&](std::shared_ptr<pugi::xml_document> document) {
            answer = std::move(document);
            answered = true;
        });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        ASSERT_TRUE(answer);
        auto body = protocol::responseBody(*answer);
        EXPECT_STREQ(body.child("success").text().as_string(), c.success);
        EXPECT_STREQ(body.child("owner_email").attribute("valid").as_string(), c.ownerValid);
        std::vector<std::string> valid;
        for (auto recipient : body.children("recipients"))
            valid.push_back(recipient.attribute("valid").as_string());
        EXPECT_EQ(valid, c.recipientsValid);
        EXPECT_EQ(service.rows("outbox"), c.outbox);
    }
    // The last recorded share is that of the accepted row. The recipients travel as the one
    // comma-separated string that was typed, not as a list.
    const auto& share = recording.of("make/share").back()->command["commands"][0];
    EXPECT_EQ(share["subscribe"], true);
    EXPECT_EQ(share["make_key"], outcome.key);
    EXPECT_EQ(share["recipients"], "santa@pole.test,rudolph@stable.test");
    EXPECT_EQ(service.log().find("santa@pole.test"), std::string::npos) << "an address in the log";

    // An unknown make is refused with an error envelope.
    std::shared_ptr<pugi::xml_document> refused;
    bool answered = false;
    sender.sendEmail(std::string(32, '0'), false, "elf@north.test", "santa@pole.test",
        [&](std::shared_ptr<pugi::xml_document> document) {
            refused = std::move(document);
            answered = true;
        });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(refused);
    // A refusal reaches the same callback as an ordinary document, so a caller has to look for the
    // error code before reading the body. The outbox must still hold only the two earlier rows.
    EXPECT_TRUE(protocol::hasErrorCode(*refused));
    EXPECT_EQ(service.rows("outbox"), 2);
}
