#pragma once

#include "Storage.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <platform/MailSender.h>
#include <string>
#include <string_view>
#include <thread>

namespace service {

/// Delivers the queued mails to an SMTP server from a thread of its own, a few at a time; a mail
/// the server does not take is tried again later, up to a limit.
class Outbox {
public:
    static constexpr int MAX_ATTEMPTS = 5;

    Outbox(Storage& storage, platform::MailServer server, std::string publicUrl,
        std::function<void(std::string_view)> log);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    /// Wakes the delivery thread (new mails were queued).
    void notify();

private:
    void run();

    Storage& m_storage;
    platform::MailServer m_server;
    std::string m_publicUrl;
    std::function<void(std::string_view)> m_log;
    std::mutex m_mutex;
    std::condition_variable wake;
    bool m_stopping = false;
    bool notified = false;
    std::thread m_thread;
};

}
