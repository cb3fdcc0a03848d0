#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

/// A minimal SMTP server on 127.0.0.1 at a free port that takes every mail and keeps it: enough
/// of the protocol (greeting, EHLO/HELO, MAIL, RCPT, DATA, RSET, NOOP, QUIT) for a client to
/// deliver. One connection at a time, on its own thread.
class SmtpSink {
public:
    struct Mail {
        std::string from;
        std::vector<std::string> recipients;
        /// The message as sent, headers and body, with the dot-stuffing undone.
        std::string data;
    };

    SmtpSink() = default;
    ~SmtpSink() { stop(); }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    /// Binds and starts serving; false when no port could be bound.
    bool start();
    void stop();
    int port() const { return listenPort; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(listenPort); }

    std::vector<Mail> mails() const;

private:
    void serve();
    void converse(int connection);

    int listener = -1;
    int listenPort = -1;
    std::atomic<bool> stopping { false };
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<Mail> receivedMails;
};

}
