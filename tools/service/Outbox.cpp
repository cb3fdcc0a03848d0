/*
 * Sends queued mails from one background thread that lives as long as the object. The thread
 * sleeps until it is notified, stopped or five seconds have passed, then reads up to 20 pending
 * mails from the storage, sends each one and writes the outcome back. The two flags it shares with
 * other threads change only under the mutex.
 */
#include "Outbox.h"

#include <chrono>

namespace service {

Outbox::Outbox(Storage& storage, platform::MailServer server, std::string publicUrl,
    std::function<void(std::string_view)> log)
    : store(storage)
    , mailServer(std::move(server))
    , siteUrl(std::move(publicUrl))
    , logLine(std::move(log))
{
    // Started in the body, after the other members that run uses have been built.
    thread = std::thread([this] { run(); });
}

Outbox::~Outbox()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void Outbox::notify()
{
    {
        std::lock_guard lock(mutex);
        notified = true;
    }
    wake.notify_all();
}

void Outbox::run()
{
    using namespace std::chrono;
    while (true) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, seconds(5), [this] { return stopping || notified; });
            if (stopping) return;
            // Cleared before the queue is read, so a notify that comes during the sending makes
            // the next wait return at once.
            notified = false;
        }
        auto pending = store.pendingMails(20, MAX_ATTEMPTS);
        if (!pending) {
            logLine("outbox: " + pending.error());
            continue;
        }
        for (const auto& mail : *pending) {
            const std::string link = siteUrl + "/view/" + mail.makeKey;
            auto sent = platform::sendMail(mailServer,
                { mail.recipient, "A dance of five elves for you",
                    mail.sender + " made a holiday dance and wants you to see it:\n\n" + link
                        + "\n\nMade with Snowtrot.\n" });
            const int64_t now = epochMillis();
            // The log says what happened to a mail, never to whom.
            if (sent) {
                store.markDelivered(mail.id, now);
                logLine("mail " + std::to_string(mail.id) + " delivered");
            } else {
                store.markAttempted(mail.id);
                logLine("mail " + std::to_string(mail.id) + " not delivered: " + sent.error());
            }
        }
    }
}

}
