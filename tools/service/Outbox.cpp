#include "Outbox.h"

#include <chrono>

namespace service {

Outbox::Outbox(Storage& storage, platform::MailServer server, std::string publicUrl,
    std::function<void(std::string_view)> log)
    : m_storage(storage)
    , m_server(std::move(server))
    , m_publicUrl(std::move(publicUrl))
    , m_log(std::move(log))
{
    m_thread = std::thread([this] { run(); });
}

Outbox::~Outbox()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake.notify_all();
    m_thread.join();
}

void Outbox::notify()
{
    {
        std::lock_guard lock(m_mutex);
        notified = true;
    }
    wake.notify_all();
}

void Outbox::run()
{
    using namespace std::chrono;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            wake.wait_for(lock, seconds(5), [this] { return m_stopping || notified; });
            if (m_stopping) return;
            notified = false;
        }
        auto pending = m_storage.pendingMails(20, MAX_ATTEMPTS);
        if (!pending) {
            m_log("outbox: " + pending.error());
            continue;
        }
        for (const auto& mail : *pending) {
            const std::string link = m_publicUrl + "/view/" + mail.makeKey;
            auto sent = platform::sendMail(m_server,
                { mail.recipient, "A dance of five elves for you",
                    mail.sender + " made a holiday dance and wants you to see it:\n\n" + link
                        + "\n\nMade with Snowtrot.\n" });
            const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
            // The log says what happened to a mail, never to whom.
            if (sent) {
                m_storage.markDelivered(mail.id, now);
                m_log("mail " + std::to_string(mail.id) + " delivered");
            } else {
                m_storage.markAttempted(mail.id);
                m_log("mail " + std::to_string(mail.id) + " not delivered: " + sent.error());
            }
        }
    }
}

}
