/*
 * Plays a small mail server on the loopback address and keeps the mails it is sent. start() opens
 * the socket and then a thread that serves one connection at a time, answering each command line
 * by its first four letters. A mail builds up over MAIL, RCPT and DATA and joins the shared list
 * under the mutex, from which mails() hands out a copy. The waits in the thread are short polls,
 * so it soon notices when stop() raises the flag.
 */
#include "SmtpSink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace support {

namespace {

    bool sendLine(int connection, const std::string& line)
    {
        const std::string text = line + "\r\n";
        size_t sent = 0;
        while (sent < text.size()) {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error instead of a signal that would end the test program.
            const ssize_t n = ::send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    std::string upper(std::string text)
    {
        for (auto& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    /// What stands between the angle brackets of "MAIL FROM:<...>" or "RCPT TO:<...>".
    std::string address(const std::string& line)
    {
        const auto open = line.find('<'), close = line.find('>');
        if (open == std::string::npos || close == std::string::npos || close < open) return {};
        // "MAIL FROM:<ann> SIZE=5" gives "ann". The empty sender "<>" gives an empty string, as
        // does a line without brackets.
        return line.substr(open + 1, close - open - 1);
    }

}

bool SmtpSink::start()
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below then reads the chosen number back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        // Marks the socket as closed, so that a later stop() does not close the same number again.
        listener = -1;
        return false;
    }
    listenPort = ntohs(address.sin_port);
    // The thread comes last, when the socket is already listening, so a client may connect as soon
    // as this returns.
    thread = std::thread([this] { serve(); });
    return true;
}

void SmtpSink::stop()
{
    // The order matters: the flag ends the loops, the join waits for the thread, and only then may
    // the socket it polls be closed.
    stopping = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
    listener = -1;
}

std::vector<SmtpSink::Mail> SmtpSink::mails() const
{
    std::lock_guard lock(mutex);
    return receivedMails;
}

void SmtpSink::serve()
{
    while (!stopping) {
        // The 50 ms limit is how long an idle thread can take to see the flag.
        pollfd waiting { listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        // Further clients wait in the listen queue until this conversation is over.
        converse(connection);
        ::close(connection);
    }
}

void SmtpSink::converse(int connection)
{
    // Kept across calls of readLine, since one read may bring several lines; what follows the
    // first stays for the next call.
    std::string buffer;
    // One line without its CR LF; false when the peer went or the sink stops.
    auto readLine = [&](std::string& line) {
        while (true) {
            // The whole buffer is searched each time, so a CR and LF that arrive in separate reads
            // are still found.
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            if (stopping) return false;
            pollfd waiting { connection, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
        }
    };

    if (!sendLine(connection, "220 sink.test ESMTP ready")) return;
    Mail mail;
    std::string line;
    while (readLine(line)) {
        // Lines shorter than four characters are fine for substr, and lower case commands match as
        // well.
        const std::string verb = upper(line.substr(0, 4));
        if (verb == "EHLO") {
            // The hyphen after the code says another line follows; the space in the next one marks
            // the last.
            sendLine(connection, "250-sink.test");
            sendLine(connection, "250 8BITMIME");
        } else if (verb == "HELO" || verb == "NOOP") {
            sendLine(connection, "250 ok");
        } else if (verb == "MAIL") {
            // A new sender starts a new mail, so recipients of an earlier one on this connection
            // do not carry over.
            mail = {};
            mail.from = address(line);
            sendLine(connection, "250 ok");
        } else if (verb == "RCPT") {
            mail.recipients.push_back(address(line));
            sendLine(connection, "250 ok");
        } else if (verb == "RSET") {
            mail = {};
            sendLine(connection, "250 ok");
        } else if (verb == "DATA") {
            sendLine(connection, "354 end with a dot");
            std::string data;
            while (readLine(line) && line != ".") {
                // SMTP senders double a leading dot so that a text line is not taken for the end;
                // "..x" becomes ".x" again.
                if (line.starts_with(".")) line.erase(0, 1);
                data += line + "\r\n";
            }
            mail.data = data;
            {
                std::lock_guard lock(mutex);
                // Stored before the reply goes out, so a client that has seen "250 queued" can
                // count on mails() containing it.
                receivedMails.push_back(mail);
            }
            sendLine(connection, "250 queued");
        } else if (verb == "QUIT") {
            sendLine(connection, "221 bye");
            return;
        } else {
            // An unknown command is refused but the conversation goes on, so a client may try
            // something and fall back.
            sendLine(connection, "502 not here");
        }
    }
}

}
