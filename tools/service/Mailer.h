#pragma once

#include "Storage.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace service {

struct MailerConfig {
    /// The SMTP server, as "smtp://HOST:PORT" (or "smtps://..."); empty keeps mails in the outbox.
    std::string smtpUrl;
    /// The envelope and header sender of every mail; the user's address goes in Reply-To.
    std::string from = "snowtrot@localhost";
    /// The address the share links start with, without a trailing slash.
    std::string publicUrl;
    int maxAttempts = 5;
    /// Seconds between looks at the outbox when nothing wakes the mailer.
    double pollSeconds = 2;
};

/// Delivers accepted share mails from the outbox over SMTP, on a thread of its own, one mail per
/// recipient with the make's share link. A failed delivery stays in the outbox and is tried again
/// up to `maxAttempts` times. Log lines carry neither addresses nor keys.
class Mailer {
public:
    Mailer(Storage& storage, MailerConfig config, std::function<void(std::string_view)> log);
    ~Mailer();
    Mailer(const Mailer&) = delete;
    Mailer& operator=(const Mailer&) = delete;

    /// Looks at the outbox now rather than at the next poll.
    void wake();

    /// The text of one mail, headers and body, lines ended by CR LF.
    static std::string message(
        const MailerConfig& config, const Storage::PendingMail& mail, int64_t nowMilliseconds);

private:
    void run();
    bool deliver(const Storage::PendingMail& mail);

    Storage& m_storage;
    MailerConfig m_config;
    std::function<void(std::string_view)> m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}
