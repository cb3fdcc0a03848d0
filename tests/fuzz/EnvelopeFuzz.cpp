// Outside bytes as the service's answers to a whole save: the actor answers, then the make answer,
// then the share answer, split at NUL bytes. The first byte picks the casting and, in its top bit,
// a transport failure for the last answer. Whatever the answers say, the save ends in exactly one
// callback, a success carries a key that its view link names, and the share hears each answer once.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <platform/scripted/ScriptedHttpClient.h>
#include <snowtrot/api/EmailSender.h>
#include <snowtrot/api/MakeManager.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/vo/VOHelper.h>
#include <string>
#include <support/Harness.h>
#include <vector>

using namespace snowtrot;

namespace {

support::Harness& harness()
{
    static support::TempDirectory settings;
    static support::Harness* made = [] {
        std::ofstream(settings.string() + "/settings.json") << nlohmann::json { { "serviceHost", "svc.test" },
            { "serviceSecret", std::string(32, 'f') } }.dump();
        AppSettings::load(settings.string());
        // Small heads keep each save's encoding cheap; the chain does not look at their size.
        for (int slot = 0; slot < 5; ++slot)
            MastersHandler::USER_MASTERS[size_t(slot)]
                = std::make_shared<platform::Bitmap>(4, 6, 0xff000000u | uint32_t(slot * 0x111111));
        return new support::Harness();
    }();
    return *made;
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    auto& h = harness();
    auto& http = h.scripted().http;

    // Castings from one head to five, with repeats, so the chain sends one to five actor saves.
    static const std::array<std::array<int, 5>, 8> castings { {
        { 0, -1, -1, -1, -1 },
        { 0, 1, -1, -1, -1 },
        { 0, 0, 1, -1, -1 },
        { 0, 1, 2, 3, 4 },
        { 4, 4, 4, 4, 4 },
        { 2, 1, 2, 1, -1 },
        { 0, 1, 2, -1, -1 },
        { 3, 2, 1, 0, -1 },
    } };
    const auto& casting = castings[data[0] & 7];
    const bool lastFailsIo = data[0] & 0x80;
    std::vector<std::vector<uint8_t>> answers(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            answers.emplace_back();
        else
            answers.back().push_back(data[i]);
    }

    VOHelper::make = std::make_shared<VOMake>(casting);
    VOHelper::make->setThumbnailData(std::make_shared<platform::Bitmap>(8, 6, 0xff204060));
    int successes = 0, failures = 0;
    std::string key, view;
    MakeManager::saveActorsAndMake(
        [&](const std::string& viewUrl, const std::string&, const std::string& makeKey) {
            ++successes;
            view = viewUrl;
            key = makeKey;
        },
        [](double ratio) {
            if (!(ratio >= 0 && ratio <= 1)) broken("progress outside 0..1");
        },
        [&] { ++failures; });

    // Answers the save's requests in turn, then one share with whatever is left.
    size_t next = 0;
    auto answerPending = [&]() -> bool {
        const auto pending = http.pending();
        if (pending.empty()) return false;
        if (next >= answers.size()) {
            http.failIo(pending.front(), "out of answers");
        } else if (lastFailsIo && next + 1 == answers.size()) {
            http.failIo(pending.front());
            ++next;
        } else {
            const auto& bytes = answers[next++];
            http.respond(pending.front(), 200, std::string(bytes.begin(), bytes.end()));
        }
        h.step();
        return true;
    };
    for (int round = 0; round < 8 && successes + failures == 0; ++round) {
        if (!answerPending()) h.step();
    }
    if (successes + failures != 1) broken("the save did not end in exactly one callback");
    h.step();
    if (successes + failures != 1) broken("a second callback after the end");
    if (successes) {
        if (key.empty() || view.find("/view/" + key) == std::string::npos)
            broken("a success without its key");
    }
    while (answerPending()) { } // answers of requests left over go nowhere

    if (next < answers.size()) {
        EmailSender share;
        int heard = 0;
        share.sendEmail(key.empty() ? "k" : key, true, "a@b.test", "c@d.test",
            [&](std::shared_ptr<pugi::xml_document> document) {
                ++heard;
                if (document) {
                    (void)protocol::hasErrorCode(*document);
                    (void)protocol::responseBody(*document).first_child().name();
                }
            });
        answerPending();
        h.step();
        if (heard != 1) broken("the share heard its answer other than once");
    }
    MakeManager::clearCallbacks();
    VOHelper::make.reset();
    return 0;
}
