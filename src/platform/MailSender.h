#pragma once

#include "Result.h"

#include <chrono>
#include <string>

namespace platform {

/// An SMTP server that takes mail for delivery.
struct MailServer {
    /// "smtp://host:port" or "smtps://host:port".
    std::string url;
    /// The envelope and header sender.
    std::string from;
    std::chrono::milliseconds timeout { 10'000 };
};

struct Mail {
    std::string to;
    std::string subject;
    /// Plain text; lines are sent with CR LF.
    std::string text;
};

/// Hands one mail to the server and waits for its verdict (for tools, never the UI thread). Header
/// values with line breaks are refused before anything is sent.
Status sendMail(const MailServer& server, const Mail& mail);

}
