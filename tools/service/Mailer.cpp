/*
 * Sends the share mails waiting in the storage through libcurl's SMTP client, on one background
 * thread. The thread reads a batch, turns each mail into text, hands it to curl and records the
 * outcome in the storage, then sleeps until the poll time passes or a flag is set. The flags for
 * waking and stopping are shared with the calling threads and guarded by one mutex, which is
 * released during storage and network work.
 */
#include "Mailer.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace service {

namespace {

    int64_t now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    struct CurlDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    // Holds only a reference to the text, so the string must outlive the transfer; `sent` counts
    // the bytes curl has already taken.
    struct Upload {
        const std::string& text;
        size_t sent = 0;
    };

    // curl calls this repeatedly until it returns 0, which ends the message. With 100 bytes of
    // text and room for 64, the calls return 64, 36 and 0.
    size_t readMessage(char* buffer, size_t size, size_t count, void* user)
    {
        auto* upload = static_cast<Upload*>(user);
        const size_t room = size * count;
        const size_t left = upload->text.size() - upload->sent;
        const size_t taken = left < room ? left : room;
        std::memcpy(buffer, upload->text.data() + upload->sent, taken);
        upload->sent += taken;
        return taken;
    }

    // Works in UTC, so the offset can be the fixed +0000; 0 gives "Thu, 01 Jan 1970 00:00:00
    // +0000".
    std::string rfc5322Date(int64_t milliseconds)
    {
        const std::time_t seconds = std::time_t(milliseconds / 1000);
        std::tm utc {};
        gmtime_r(&seconds, &utc);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
        return text;
    }

}

Mailer::Mailer(Storage& storage, MailerConfig config, std::function<void(std::string_view)> log)
    : m_storage(storage)
    , m_config(std::move(config))
    , m_log(std::move(log))
{
    // A trailing slash would double up with the one `message` puts before "view".
    while (!m_config.publicUrl.empty() && m_config.publicUrl.back() == '/')
        m_config.publicUrl.pop_back();
    // curl's global setup runs once per process, however many mailers are built, and before the
    // thread makes its first handle.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Started last, when the members it uses are ready. With no server address there is no thread,
    // and the mails stay where they are.
    if (!m_config.smtpUrl.empty()) m_thread = std::thread([this] { run(); });
}

Mailer::~Mailer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void Mailer::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_all();
}

std::string Mailer::message(
    const MailerConfig& config, const Storage::PendingMail& mail, int64_t nowMilliseconds)
{
    // Both addresses passed the service's address check, so neither can carry a line break.
    const std::string link = config.publicUrl + "/view/" + mail.makeKey;
    std::string text;
    text += "Date: " + rfc5322Date(nowMilliseconds) + "\r\n";
    text += "From: Snowtrot <" + config.from + ">\r\n";
    text += "To: <" + mail.recipient + ">\r\n";
    if (!mail.sender.empty()) text += "Reply-To: <" + mail.sender + ">\r\n";
    text += "Subject: A Snowtrot dance for you\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n";
    text += "\r\n";
    text += "Five elves are dancing with familiar faces.\r\n";
    text += "Watch the dance here:\r\n";
    text += link + "\r\n";
    text += "\r\n";
    text += "Made with Snowtrot.\r\n";
    return text;
}

bool Mailer::deliver(const Storage::PendingMail& mail)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return false;
    const std::string text = message(m_config, mail, now());
    Upload upload { text };
    const std::string from = "<" + m_config.from + ">";
    const std::string to = "<" + mail.recipient + ">";
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, to.c_str()));
    if (!recipients) return false;
    curl_easy_setopt(curl.get(), CURLOPT_URL, m_config.smtpUrl.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readMessage);
    // curl keeps only the pointers to `upload` and to the recipient list, so both must live until
    // the transfer returns.
    curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        // curl's words for the failure name no address.
        m_log(std::string("mail not delivered: ") + curl_easy_strerror(result));
        return false;
    }
    return true;
}

void Mailer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        lock.unlock();
        for (const auto& mail : m_storage.pendingMails(m_config.maxAttempts, 20)) {
            {
                // Checked before each mail, so a stop waits for at most the transfer under way.
                std::lock_guard check(m_mutex);
                if (m_stopping) return;
            }
            if (deliver(mail)) {
                if (auto marked = m_storage.markDelivered(mail.id, now()); !marked)
                    m_log("mail delivered but not marked: " + marked.error());
                else
                    m_log("mail delivered");
            } else {
                (void)m_storage.markAttempted(mail.id);
            }
        }
        lock.lock();
        // A wake that came during the batch is still set here, so the wait returns at once and new
        // mails are not left until the next poll.
        m_wake.wait_for(lock, std::chrono::duration<double>(m_config.pollSeconds),
            [this] { return m_woken || m_stopping; });
        m_woken = false;
    }
}

}
