/*
 * Sends one plain-text mail over SMTP and blocks until the server has taken it or the transfer has
 * failed. sendMail checks the fields and puts headers and body into one Payload, which libcurl
 * then pulls through readPayload while curl_easy_perform runs. The Payload and the recipient list
 * must stay alive until that call returns.
 */
#include "CurlHandles.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <platform/MailSender.h>

namespace platform {

namespace {

    using curl::hasLineBreak;

    struct Payload {
        std::string bytes;
        size_t sent = 0;
    };

    // Hands out the next piece that fits. Once everything is sent it returns 0, which libcurl
    // takes as the end of the mail.
    size_t readPayload(char* buffer, size_t size, size_t count, void* user)
    {
        auto* payload = static_cast<Payload*>(user);
        const size_t room = size * count;
        const size_t left = payload->bytes.size() - payload->sent;
        const size_t now = std::min(room, left);
        std::memcpy(buffer, payload->bytes.data() + payload->sent, now);
        payload->sent += now;
        return now;
    }

}

Status sendMail(const MailServer& server, const Mail& mail)
{
    // A line break in one of these would end its header line and let the rest stand as a header of
    // its own.
    if (hasLineBreak(server.from) || hasLineBreak(mail.to) || hasLineBreak(mail.subject))
        return Error { "a mail header with a line break" };
    const std::string prefix = server.url.substr(0, 8);
    if (prefix.rfind("smtp://", 0) != 0 && prefix.rfind("smtps://", 0) != 0)
        return Error { "not an SMTP address" };
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    curl::EasyHandle easy(curl_easy_init());
    if (!easy) return Error { "no mail transfer" };
    Payload payload;
    payload.bytes = "To: <" + mail.to + ">\r\nFrom: <" + server.from + ">\r\nSubject: " + mail.subject
        + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    // Gives every line a CRLF ending: "a\nb" and "a\r\nb" both become "a\r\nb\r\n". An empty text
    // still yields one empty line.
    for (size_t start = 0; start <= mail.text.size();) {
        auto end = mail.text.find('\n', start);
        std::string line
            = mail.text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        payload.bytes += line + "\r\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    curl_slist* rawList = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    curl::HeaderList recipients(rawList);
    if (!recipients) return Error { "no recipient list" };
    const std::string from = "<" + server.from + ">";
    curl_easy_setopt(easy.get(), CURLOPT_URL, server.url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(easy.get(), CURLOPT_READDATA, &payload);
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, long(server.timeout.count()));
    const CURLcode result = curl_easy_perform(easy.get());
    if (result != CURLE_OK) return Error { std::string("mail not taken: ") + curl_easy_strerror(result) };
    return {};
}

}
