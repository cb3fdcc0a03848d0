/*
 * Sends the share command for a make and hands the answer to the callback of the latest send.
 * Complete and error events share one handler, so the callback has to inspect the document itself.
 */
#include "EmailSender.h"

namespace snowtrot {

EmailSender::EmailSender()
{
    auto answer = [this](scene::Event& event) {
        const auto& answered = static_cast<const QBServiceEvent&>(event);
        // Called through a copy because the callback may start another send, which replaces
        // answerHandler while it runs.
        auto callback = answerHandler;
        if (!callback) return;
        const auto* document = answered.get<std::shared_ptr<pugi::xml_document>>("xml");
        callback(document ? *document : nullptr);
    };
    addEventListener(QBServiceEvent::ACTOR_SAVE_COMPLETE, answer);
    addEventListener(QBServiceEvent::ACTOR_SAVE_ERROR, answer);
}

void EmailSender::sendEmail(const std::string& externalMakeKey, bool subscribe, const std::string& sender,
    const std::string& recipients, Callback callback)
{
    answerHandler = std::move(callback);
    auto command = protocol::envelope(protocol::nowMilliseconds());
    command["commands"].push_back({
        { "type", "make" },
        { "action", "share" },
        { "subscribe", subscribe },
        { "make_key", externalMakeKey },
        { "sender_email", sender },
        { "recipients", recipients },
    });
    send(std::move(command));
}

}
