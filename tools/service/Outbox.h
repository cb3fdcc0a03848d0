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

    Storage& store;
    platform::MailServer mailServer;
    std::string siteUrl;
    std::function<void(std::string_view)> logLine;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool notified = false;
    std::thread thread;
};

}
