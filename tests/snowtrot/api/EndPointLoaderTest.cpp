/*
 * Checks byte for byte the request that EndPointLoader builds, and the notices that end it, with a
 * scripted HTTP client in place of the network. A test writes settings, calls savePartViaEndPoint,
 * then inspects or answers the recorded request and steps the harness, because notices are
 * delivered on a step and not inside the send. The expected body and signature are put together
 * here without the loader's help. Further tests cover which answers can be parsed, the service
 * event and the QBServices singleton.
 */
#include "ServiceTestSupport.h"

#include <gtest/gtest.h>
#include <platform/Log.h>
#include <snowtrot/api/core/EndPointLoader.h>
#include <snowtrot/api/core/QBServiceEvent.h>
#include <snowtrot/api/core/QBServices.h>
#include <support/Harness.h>

using namespace snowtrot;
using service_testing::md5;
using service_testing::text;

namespace {

// Has to be 32 characters long, as a shorter secret stops the send before any request is made. The
// quote and the backslash need escaping in JSON, so a matching signature also shows that the
// settings give the secret back unchanged.
constexpr const char* SECRET = "k3\"y\\ with spaces & 32 chars!!!~";

class EndPointLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(std::string(SECRET).size(), 32u);
        service_testing::useSettings(settings.string(),
            { { "serviceHost", "api.example.test:8080" }, { "serviceProtocol", "http" },
                { "serviceSecret", SECRET } });
    }
    // One test installs a sink that writes to its own local vector. Removing it here, which
    // happens even after a fatal assertion, keeps later log lines from reaching a vector that is
    // gone.
    void TearDown() override { platform::setLogSink({}); }

    const platform::ScriptedHttpClient::Recorded& sent() { return harness.scripted().http.last(); }
    std::string boundaryOf(const platform::ScriptedHttpClient::Recorded& request)
    {
        auto type = request.header("Content-Type").value_or("");
        const std::string prefix = "multipart/form-data; boundary=";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. A missing or different header gives an empty boundary, which the length
        // check then reports.
        return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : "";
    }

    support::TempDirectory settings;
    support::Harness harness;
};

/// The body as the wire rules give it, written out here by hand.
std::string expectedBody(const std::string& boundary, const std::string& sig, const std::string& json,
    const std::vector<protocol::FilePart>& parts)
{
    // The order on the wire is fixed: sig, command, v, then the files as given. The signature
    // sorts by name instead, so a part called avatar is signed first but sent after v.
    std::string body
        = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"sig\"\r\n\r\n" + sig + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\n" + json + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n1\r\n";
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name
            + "\"; filename=\"" + part.fileName + "\"\r\nContent-Type: " + part.mimeType + "\r\n\r\n"
            + text(part.byteArray) + "\r\n";
    }
    // The last part has already ended with a line break, so the closing delimiter starts on a line
    // of its own, also when there are no files.
    return body + "--" + boundary + "--\r\n";
}

}

TEST_F(EndPointLoaderTest, RequestBytesAndSignature)
{
    // The zero byte, the 0xff and the line break inside the data would expose any handling of a
    // part as text.
    const std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', 0, 0xff, '\r', '\n' };
    const std::vector<uint8_t> jpeg { 0xff, 0xd8, 0xff, 0xe0, 0, 1, 2 };
    const nlohmann::json command = {
        { "response_format", "xml" }, { "timestamp", int64_t(1386000000123) },
        { "commands",
            { { { "type", "make" }, { "action", "render" }, { "body", { { "external_make_key", "K" } } } } } }
    };
    // Gives a copy of the command a channel of its own, which the loader must overwrite whether it
    // is a string or a number.
    auto withChannel = [&](nlohmann::json channel) {
        auto copy = command;
        copy["channel"] = std::move(channel);
        return copy;
    };
    struct Case {
        const char* name;
        nlohmann::json command;
        std::optional<std::vector<protocol::FilePart>> parts; // none: the argument left out
        std::vector<std::string> signedOrder; // the entries' names as they must sort
    };
    const Case cases[] = {
        { "no parts given", command, std::nullopt, { "command", "v1" } },
        { "an empty parts list", command, std::vector<protocol::FilePart> {}, { "command", "v1" } },
        { "master", command, std::vector<protocol::FilePart> { { "master", "master.png", "image/png", png } },
            { "command", "master", "v1" } },
        { "thumbnail", command,
            std::vector<protocol::FilePart> { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } },
            { "command", "thumbnail", "v1" } },
        { "a part that sorts first", command,
            std::vector<protocol::FilePart> { { "avatar", "a.png", "image/png", png } },
            { "avatar", "command", "v1" } },
        { "an empty file", command,
            std::vector<protocol::FilePart> { { "master", "master.png", "image/png", {} } },
            { "command", "master", "v1" } },
        { "another channel", withChannel("christmas"), std::nullopt, { "command", "v1" } },
        { "a channel of another type", withChannel(42), std::nullopt, { "command", "v1" } },
    };
    // Kept over all the cases, since one loader serves them all and must still draw a new boundary
    // for each request.
    std::set<std::string> boundaries;
    EndPointLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.parts)
            loader.savePartViaEndPoint(c.command, *c.parts);
        else
            loader.savePartViaEndPoint(c.command);
        const auto& request = sent();
        EXPECT_EQ(request.request.method, platform::HttpMethod::Post);
        EXPECT_EQ(request.request.url, "http://api.example.test:8080/api/endpoint");

        const std::string boundary = boundaryOf(request);
        // With 50 characters out of 62 possible ones, two equal draws by chance can be ruled out,
        // so a repeat means the boundary was reused.
        ASSERT_EQ(boundary.size(), 50u);
        EXPECT_EQ(
            boundary.find_first_not_of("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            std::string::npos);
        EXPECT_TRUE(boundaries.insert(boundary).second) << "a boundary drawn twice";

        // The command as sent is the one given with the channel forced; compact JSON.
        auto expectedCommand = c.command;
        expectedCommand["channel"] = "holidays";
        // dump() without an indent adds no white space, and nlohmann::json keeps object keys
        // sorted, so adding the channel late does not change the text. The commands used here hold
        // no spaces themselves, which is what makes the next check meaningful.
        const std::string json = expectedCommand.dump();
        EXPECT_EQ(json.find_first_of(" \n"), std::string::npos);

        const auto parts = c.parts.value_or(std::vector<protocol::FilePart> {});
        // An entry is a name joined directly to its value: v and 1 make v1, and command is
        // followed by its JSON. A file contributes the MD5 of its bytes, not the bytes. In the
        // avatar case the signed text is therefore avatar, the file's MD5, command, the JSON and
        // v1.
        std::map<std::string, std::string> entries { { "command", "command" + json }, { "v1", "v1" } };
        for (const auto& part : parts)
            entries[part.name] = part.name + md5(text(part.byteArray));
        std::string signedText;
        // at() throws if a case lists a name that has no entry, so a slip in the table cannot pass
        // unnoticed.
        for (const auto& name : c.signedOrder)
            signedText += entries.at(name);
        // The secret goes in front with no separator, and sig is not part of what is signed.
        const std::string sig = md5(SECRET + signedText);

        EXPECT_EQ(request.bodyText(), expectedBody(boundary, sig, json, parts));
    }
}

TEST_F(EndPointLoaderTest, AddressFollowsTheSettingsAndForceSSL)
{
    struct Case {
        const char* protocolSetting;
        bool forceSSL;
        const char* url;
    };
    // forceSSL raises http to https and leaves the port in serviceHost alone. The empty setting
    // stands for a key that is left out, and then http is used.
    const Case cases[] = {
        { "http", false, "http://api.example.test:8080/api/endpoint" },
        { "http", true, "https://api.example.test:8080/api/endpoint" },
        { "https", false, "https://api.example.test:8080/api/endpoint" },
        { "", false, "http://api.example.test:8080/api/endpoint" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.protocolSetting) + (c.forceSSL ? " forced" : ""));
        nlohmann::json values { { "serviceHost", "api.example.test:8080" }, { "serviceSecret", SECRET } };
        if (*c.protocolSetting) values["serviceProtocol"] = c.protocolSetting;
        // Rewrites the settings in the same folder for every row, before the loader is made and
        // the address is asked for.
        service_testing::useSettings(settings.string(), values);
        EXPECT_EQ(QBServices::getEndPointUrl(c.forceSSL), c.url);
        EndPointLoader loader(c.forceSSL);
        loader.savePartViaEndPoint(nlohmann::json::object());
        EXPECT_EQ(sent().request.url, c.url);
    }
}

TEST_F(EndPointLoaderTest, NoticesEndEachRequestOnceAndAfterTheSend)
{
    std::vector<std::string> heard;
    EndPointLoader loader;
    // All four kinds of notice go into one list, so the test sees their order as well as their
    // number. A notice carries bytes or a reason, and the unused one adds nothing to the text.
    for (const char* type : { EndPointLoader::COMPLETE, EndPointLoader::HTTP_STATUS, EndPointLoader::IO_ERROR,
             EndPointLoader::SECURITY_ERROR }) {
        loader.addEventListener(type, [&heard](scene::Event& event) {
            auto notice = event.dataAs<EndPointLoader::Notice>();
            heard.push_back(event.type() + " #" + std::to_string(notice.request) + " " + text(notice.bytes)
                + notice.reason);
        });
    }
    auto& http = harness.scripted().http;
    const auto first = loader.savePartViaEndPoint(nlohmann::json::object());
    const auto second = loader.savePartViaEndPoint(nlohmann::json::object());
    const auto third = loader.savePartViaEndPoint(nlohmann::json::object());
    EXPECT_TRUE(heard.empty());
    const auto pending = http.pending();
    ASSERT_EQ(pending.size(), 3u) << "a new send leaves the earlier ones in flight";
    // Answered out of turn on purpose: the second request first, then the first, then the third.
    http.respond(pending[1], 500, "<html>");
    http.failIo(pending[0], "refused");
    http.failSecurity(pending[2], "bad certificate");
    harness.step();
    // Within one step the notices follow the order of sending, not of answering. A status of 500
    // is no failure at this level: the request gives httpStatus and then complete with its body.
    // The two that failed have no status to tell.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "ioError #" + std::to_string(first) + " refused",
            "httpStatus #" + std::to_string(second) + " ", "complete #" + std::to_string(second) + " <html>",
            "securityError #" + std::to_string(third) + " bad certificate" }));
    harness.step();
    EXPECT_EQ(heard.size(), 4u);
    // The failure of the third request came later and has not cleared the bytes of the last
    // completed answer.
    EXPECT_EQ(text(loader.data()), "<html>");
}

TEST_F(EndPointLoaderTest, NothingAPeerSendsThrowsPastTheRequest)
{
    EndPointLoader loader;
    std::vector<std::string> heard;
    loader.addEventListener(EndPointLoader::IO_ERROR, [&heard](scene::Event& event) {
        heard.push_back("ioError #" + std::to_string(event.dataAs<EndPointLoader::Notice>().request));
    });
    loader.addEventListener(EndPointLoader::COMPLETE, [&heard](scene::Event& event) {
        heard.push_back("complete #" + std::to_string(event.dataAs<EndPointLoader::Notice>().request));
        // The exception must not leave the step; the loader has to turn it into an ioError for the
        // same request.
        throw std::runtime_error("a listener choked on the answer");
    });
    auto& http = harness.scripted().http;

    // A value echoed from an earlier answer that is not UTF-8 cannot be written as JSON.
    uint64_t refused = 0;
    // The byte 0xff never occurs in UTF-8, so nlohmann::json throws when it writes this command.
    // The send still returns a number, and the failure is told under that number on the next step.
    EXPECT_NO_THROW(refused = loader.savePartViaEndPoint({ { "actor_id", "a\xff" } }));
    EXPECT_TRUE(http.requests().empty());
    harness.step();
    EXPECT_EQ(heard, (std::vector<std::string> { "ioError #" + std::to_string(refused) }));

    heard.clear();
    const auto answered = loader.savePartViaEndPoint(nlohmann::json::object());
    ASSERT_EQ(http.pending().size(), 1u);
    EXPECT_NO_THROW({
        http.respond(http.pending()[0], 200, "<response/>");
        harness.step();
    });
    // Both notices carry one number. A listener that throws on complete thus hears of the same
    // request twice, first as complete and then as ioError.
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "complete #" + std::to_string(answered), "ioError #" + std::to_string(answered) }));
}

TEST(AnswerText, OnlyUtf8IsRead)
{
    struct Case {
        const char* name;
        std::string answer;
        bool read;
    };
    // Each refused row breaks one rule of UTF-8 or XML. The bytes c0 af spell a slash in two bytes
    // where one is enough, ed a0 80 gives the surrogate D800, and f4 90 80 80 gives 110000, one
    // past the last code point 10FFFF. The cut sequence has two of its three bytes and stands
    // after a complete root, so the tail is checked too. A reference to D800 is plain ASCII yet
    // refused.
    const Case cases[] = {
        { "plain", "<r><a id=\"x1\">text</a></r>", true },
        { "two, three and four bytes", "<r a=\"\xc3\xa9\">\xe2\x82\xac \xf0\x9f\x8e\x84</r>", true },
        { "a stray byte in an attribute",
            "<r><a id=\"\xff"
            "1\"/></r>",
            false },
        { "a stray byte in text", "<r>k\xfe</r>", false },
        { "an overlong slash", "<r>\xc0\xaf</r>", false },
        { "an encoded surrogate", "<r>\xed\xa0\x80</r>", false },
        { "past the last plane", "<r>\xf4\x90\x80\x80</r>", false },
        { "a cut sequence at the end", "<r/>\xe2\x82", false },
        { "a surrogate by reference", "<r><a id=\"&#xD800;\"/></r>", false },
        { "a character by reference", "<r>&#x20AC;</r>", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span bytes(reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size());
        // An unreadable answer comes back as a null document and not as an exception.
        EXPECT_EQ(protocol::parseAnswer(bytes) != nullptr, c.read);
    }
}

TEST_F(EndPointLoaderTest, MissingSecretOrHostFailsLaterWithoutSendingOrNamingTheSecret)
{
    std::vector<std::string> logged;
    // Each line is copied into a string, as the view need not outlive the call.
    platform::setLogSink([&logged](platform::LogLevel, std::string_view line) { logged.emplace_back(line); });
    struct Case {
        const char* name;
        nlohmann::json settings;
    };
    // In the third row 31 letters and a line break make 32 characters, so the length alone would
    // let it pass and the character itself has to be refused.
    const Case cases[] = {
        { "no secret", { { "serviceHost", "h.test" } } },
        { "a short secret", { { "serviceHost", "h.test" }, { "serviceSecret", "short-secret" } } },
        { "a secret with a line break",
            { { "serviceHost", "h.test" }, { "serviceSecret", std::string(31, 'a') + "\n" } } },
        { "no host", { { "serviceSecret", SECRET } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_testing::useSettings(settings.string(), c.settings);
        EndPointLoader loader;
        int failures = 0;
        loader.addEventListener(EndPointLoader::IO_ERROR, [&failures](scene::Event&) { ++failures; });
        loader.savePartViaEndPoint(nlohmann::json::object());
        EXPECT_EQ(failures, 0) << "reported inside the send";
        // The notice waits for a step, just as it does for a request that was really sent.
        harness.step();
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(harness.scripted().http.requests().empty());
    }
    // Both secrets are looked for, because the row without a host uses the full one.
    for (const auto& line : logged) {
        EXPECT_EQ(line.find("short-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(SECRET), std::string::npos) << line;
    }
}

TEST(QBServiceEvent, FlagsDataCopyAndText)
{
    QBServiceEvent plain("userLoginResponse");
    EXPECT_TRUE(plain.bubbles());
    EXPECT_FALSE(plain.cancelable());
    EXPECT_TRUE(plain.data().empty());

    // Both flags are the reverse of the defaults seen above, so a clone that fell back to the
    // defaults would be caught.
    QBServiceEvent error(
        QBServiceEvent::ACTOR_SAVE_ERROR, { { "event", std::string("timeout") } }, false, true);
    auto copy = error.clone();
    EXPECT_EQ(copy->type(), "actorSaveError");
    EXPECT_FALSE(copy->bubbles());
    EXPECT_TRUE(copy->cancelable());
    ASSERT_TRUE(copy->get<std::string>("event"));
    EXPECT_EQ(*copy->get<std::string>("event"), "timeout");
    // The text lists the keys of the data without their values: event appears, timeout does not.
    EXPECT_EQ(copy->toString(),
        "[APIEvents type=\"actorSaveError\" bubbles=false cancelable=true eventPhase=0 data={event}]");

    // Written out against literal strings in the same order, so a changed or swapped constant
    // shows up as a difference.
    const std::vector<std::string> declared { QBServiceEvent::CONTEXT_XML_LOADED,
        QBServiceEvent::CONTEXT_MINIMAL_ASSETS_LOADED, QBServiceEvent::CONTEXT_MINIMAL_ASSETS_PROGRESS,
        QBServiceEvent::CONTEXT_LAZY_ASSETS_LOADED, QBServiceEvent::CONTEXT_LAZY_ASSETS_PROGRESS,
        QBServiceEvent::LOAD_CONTEXT_ERROR, QBServiceEvent::CONTEXT_MORE_HEADS_LOADED,
        QBServiceEvent::CONTEXT_FEATURE_PROGRESS, QBServiceEvent::CONTEXT_FEATURE_INIT,
        QBServiceEvent::CASTING_CLIENT_ASSETS_LOADED, QBServiceEvent::CASTING_CLIENT_ASSETS_PROGRESS,
        QBServiceEvent::USER_LOGIN_ERROR, QBServiceEvent::USER_LOGIN_RESPONSE };
    EXPECT_EQ(declared,
        (std::vector<std::string> { "contextXmlLoaded", "contextMinimalAssetsLoaded",
            "contextMinimalAssetsProgress", "contextLazyAssetsLoaded", "contextLazyAssetsProgress",
            "loadContextError", "contextMoreHeadsLoaded", "contextFeatureProgress", "contextFeatureInit",
            "castingClientAssetsLoaded", "castingClientAssetsProgress", "userLoginError",
            "userLoginResponse" }));
}

TEST(QBServices, IsASingleton)
{
    QBServices::getInstance();
    try {
        QBServices second;
        FAIL() << "a second instance was made";
    } catch (const std::logic_error& error) {
        // The message says Services, although the class is called QBServices.
        EXPECT_STREQ(error.what(), "Services is a Singleton");
    }
}
