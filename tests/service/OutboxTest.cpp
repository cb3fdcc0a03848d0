// Accepted mails are delivered through an SMTP server when one is given.
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <platform/Codecs.h>
#include <poll.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/ServiceProcess.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace protocol = snowtrot::protocol;
using nlohmann::json;

namespace {

/// Takes mail on a loopback port the way an SMTP server does, and keeps each message.
class FakeSmtpServer {
public:
    // Binds with port 0, since the address is zeroed and sin_port is never set, so the system
    // picks a free port and getsockname reads it back. If a step fails the port stays -1, which
    // the test asserts on before using it. The thread starts last, after the port is written, so
    // port() needs no lock.
    FakeSmtpServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener, 8) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            listenPort = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~FakeSmtpServer()
    {
        // The flag must be set before the join, since serve() and talk() leave their loops by it.
        // The listener is closed only after the join, because the thread polls it until then.
        stopping = true;
        thread.join();
        ::close(listener);
    }
    int port() const { return listenPort; }
    // Hands out a copy made under the lock, so the caller can read it while the server thread
    // appends more.
    std::vector<std::string> messages()
    {
        std::lock_guard lock(mutex);
        return received;
    }

private:
    // Talks to one client at a time on this thread; another client waits in the listen backlog.
    // The 50 ms poll comes before accept because a blocking accept would never see the stop flag,
    // and the destructor would hang in join.
    void serve()
    {
        while (!stopping) {
            pollfd wait { listener, POLLIN, 0 };
            if (::poll(&wait, 1, 50) <= 0) continue;
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            talk(connection);
            ::close(connection);
        }
    }
    // Greets first, as SMTP servers do, then gathers bytes into whole lines and answers each
    // command. It returns on QUIT, on a closed connection or when the server stops; serve() closes
    // the socket.
    void talk(int connection)
    {
        // The negation makes the discarded result quiet: GCC still warns about an ignored write
        // when it is only cast to void.
        auto say = [&](const std::string& line) { (void)!::write(connection, line.data(), line.size()); };
        say("220 fake ESMTP\r\n");
        std::string buffer, message, envelope;
        bool inData = false;
        char chunk[4096];
        while (!stopping) {
            pollfd wait { connection, POLLIN, 0 };
            if (::poll(&wait, 1, 50) <= 0) continue;
            const auto got = ::read(connection, chunk, sizeof chunk);
            // Zero means the client closed the connection, a negative value an error.
            if (got <= 0) return;
            buffer.append(chunk, size_t(got));
            size_t end;
            // A read may hold several lines or end inside one. After "RCPT TO:<a>\r\nDA" one line
            // is handled and "DA" stays in the buffer for the next read.
            while ((end = buffer.find("\r\n")) != std::string::npos) {
                const std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                // Within a message each line is text up to a lone dot, so a body line starting
                // with QUIT is not taken for a command.
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        std::lock_guard lock(mutex);
                        // Stored before the 250 reply, so once the client learns its mail was
                        // accepted, messages() already has it.
                        received.push_back(envelope + message);
                        message.clear();
                        say("250 queued\r\n");
                    } else {
                        message += line + "\n";
                    }
                } else if (line.rfind("DATA", 0) == 0) {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line.rfind("QUIT", 0) == 0) {
                    say("221 bye\r\n");
                    return;
                } else {
                    // The RCPT lines are kept so that the test can see whom the mail was addressed
                    // to, apart from its headers. EHLO and MAIL also get the bare 250, which
                    // announces no extensions.
                    if (line.rfind("RCPT", 0) == 0) envelope += line + "\n";
                    say("250 ok\r\n");
                }
            }
        }
    }

    int listener = -1;
    int listenPort = -1;
    // Atomic because the destructor sets it on one thread while the server thread reads it.
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::vector<std::string> received;
    std::thread thread;
};

// Signs and sends one command with its files. The JSON is dumped once, so the signature covers the
// very text that goes into the body, and the same boundary goes into body and content type. The
// HTTP status is not looked at; without any response the result is an empty string, which the
// callers' checks reject.
std::string post(httplib::Client& client, const std::string& secret, const json& command,
    const std::vector<protocol::FilePart>& parts = {})
{
    const std::string text = command.dump();
    const std::string boundary = protocol::drawBoundary();
    auto body = protocol::writeBody(boundary, protocol::signature(secret, text, parts), text, parts);
    auto result = client.Post(
        "/api/endpoint", std::string(body.begin(), body.end()), protocol::contentType(boundary).c_str());
    return result ? result->body : std::string();
}

json envelopeWith(json command)
{
    auto envelope = protocol::envelope(protocol::nowMilliseconds());
    envelope["commands"].push_back(std::move(command));
    return envelope;
}

}

TEST(Outbox, DeliversAcceptedMailsThroughSmtp)
{
    // Created before the service, which needs the port on its command line, and therefore also
    // destroyed after it.
    FakeSmtpServer smtp;
    ASSERT_GT(smtp.port(), 0);
    support::ServiceProcess service({ "--smtp-url", "smtp://127.0.0.1:" + std::to_string(smtp.port()),
        "--smtp-from", "dances@snowtrot.test" });
    ASSERT_TRUE(service.start()) << service.failure();
    httplib::Client client("127.0.0.1", service.port());

    platform::Bitmap head(400, 600, 0x00000000);
    head.fillRect({ 150, 150, 100, 300 }, 0xffaa7755);
    // The upload_name in the JSON and the name of the file part must both be "master", as this
    // ties the asset to its picture.
    auto actorAnswer = post(client, service.secret(),
        envelopeWith({ { "type", "actor" }, { "action", "create" },
            { "body",
                { { "assets", { { "master", { { "type", "asset" }, { "upload_name", "master" } } } } },
                    { "properties",
                        { { "jaw_center_x", "202" }, { "jaw_center_y", "467" },
                            { "eye_line_y", "178" } } } } } }),
        { { "master", "master.png", "image/png", *platform::encodePng(head) } });
    pugi::xml_document actor;
    ASSERT_TRUE(actor.load_string(actorAnswer.c_str())) << actorAnswer;
    const std::string actorId = actor.select_node("//actor").node().attribute("id").value();
    ASSERT_FALSE(actorId.empty()) << actorAnswer;

    auto makeAnswer = post(client, service.secret(),
        envelopeWith({ { "type", "make" }, { "action", "create" }, { "finalize", true },
            { "body",
                { { "template_id", "204904" }, { "category_id", 268 },
                    { "castings", { { { "role_id", "5112" }, { "actor_id", actorId } } } },
                    { "assets",
                        { { "make_thumbnail",
                            { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } }),
        { { "thumbnail", "thumbnail.jpg", "image/jpeg",
            *platform::encodeJpeg(platform::Bitmap(460, 345, 0xff102030), 90) } });
    pugi::xml_document make;
    ASSERT_TRUE(make.load_string(makeAnswer.c_str())) << makeAnswer;
    const std::string key = make.select_node("//make").node().attribute("key").value();
    ASSERT_FALSE(key.empty()) << makeAnswer;

    // One command with two addresses in one comma-separated string, from which two separate mails
    // are expected.
    auto shareAnswer = post(client, service.secret(),
        envelopeWith({ { "type", "make" }, { "action", "share" }, { "subscribe", false }, { "make_key", key },
            { "sender_email", "elf@north.test" }, { "recipients", "santa@pole.test,rudolph@stable.test" } }));
    ASSERT_NE(shareAnswer.find("<success>true</success>"), std::string::npos) << shareAnswer;

    // The share answer does not mean the mails have gone out, so this waits for them, up to 200
    // times 25 ms, or 5 seconds, and stops as soon as two are there.
    for (int i = 0; i < 200 && smtp.messages().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    auto messages = smtp.messages();
    // Must be fatal, since the checks below index both messages.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("RCPT TO:<santa@pole.test>"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("RCPT TO:<rudolph@stable.test>"), std::string::npos) << messages[1];
    for (const auto& message : messages) {
        EXPECT_NE(message.find(service.url("/view/" + key)), std::string::npos) << message;
        EXPECT_NE(message.find("From: <dances@snowtrot.test>"), std::string::npos) << message;
        EXPECT_NE(message.find("elf@north.test made a holiday dance"), std::string::npos) << message;
    }
    // The fake server has a message before the service can record its delivery, so the table may
    // lag behind and gets up to 2 seconds more.
    for (int i = 0; i < 100
         && service.query("SELECT count(*) FROM outbox WHERE delivered_at IS NOT NULL")
             != std::vector<std::string> { "2" };
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service.query("SELECT count(*) FROM outbox WHERE delivered_at IS NOT NULL"),
        std::vector<std::string> { "2" });
    // The log has to tell of the delivery without naming the recipient's address.
    const auto log = service.log();
    EXPECT_NE(log.find("delivered"), std::string::npos) << log;
    EXPECT_EQ(log.find("santa@pole.test"), std::string::npos) << log;
}
