// The service on the open internet: clients with a share link or nothing at all, and clients with
// the app's secret, each trying to make it do too much. Every case is bounded in time and bytes;
// the figures printed are the ones the service's notes compare.
#include <Server.h>
#include <SqliteStorage.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <poll.h>
#include <random>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/ServiceProcess.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace protocol = snowtrot::protocol;
using nlohmann::json;

namespace {

// A finished request whose signature is already in the body, so posting the same object twice
// sends the same bytes; the replay of a share relies on that.
struct Signed {
    std::string contentType;
    std::string body;
};

Signed sign(const std::string& secret, const json& command, const std::vector<protocol::FilePart>& parts = {})
{
    // Dumped once: the signature is made over this very string, and a second dump of a changed
    // command would not match it.
    const std::string text = command.dump();
    const std::string boundary = protocol::drawBoundary();
    const auto body = protocol::writeBody(boundary, protocol::signature(secret, text, parts), text, parts);
    return { protocol::contentType(boundary), std::string(body.begin(), body.end()) };
}

/// A head of noise, so that it does not compress: about a megabyte stored.
std::vector<uint8_t> noisyHead()
{
    platform::Bitmap head(400, 600, 0);
    // A fixed seed gives the same image on each run, so sizes and byte ranges can be compared
    // between runs.
    std::mt19937 engine(7);
    for (int y = 0; y < 600; ++y) {
        // 400 x 600 pixels of 4 bytes are 960,000 bytes before encoding. The OR sets the lowest
        // bit of each pixel's top byte, which can therefore never be zero.
        for (int x = 0; x < 400; ++x)
            head.setPixel32(x, y, engine() | 0x01000000u);
    }
    return *platform::encodePng(head);
}

// Flat colours, so it compresses to little and fits below the 100,000-byte cap that one of the
// tests sets.
std::vector<uint8_t> smallHead()
{
    platform::Bitmap head(400, 600, 0);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    return *platform::encodePng(head);
}

// The default is the largest size the service takes for this template; the table of thumbnails
// tries one pixel more.
std::vector<uint8_t> thumbnail(int width = 460, int height = 345)
{
    return *platform::encodeJpeg(platform::Bitmap(width, height, 0xff406080), 85);
}

/// A small JPEG whose frame header claims another size.
std::vector<uint8_t> claimingSize(int width, int height)
{
    auto jpeg = thumbnail(16, 16);
    // Starts behind the two-byte start marker and goes from segment to segment. The bound keeps at
    // + 8, the last byte written below, inside the file.
    for (size_t at = 2; at + 9 < jpeg.size();) {
        // 0xc0 and 0xc2 mark the frame headers of baseline and progressive JPEGs. After the marker
        // come two bytes of length and one of precision, then the height and the width, high byte
        // first: 7000 is written as 0x1b 0x58.
        if (jpeg[at + 1] == 0xc0 || jpeg[at + 1] == 0xc2) {
            jpeg[at + 5] = uint8_t(height >> 8);
            jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8);
            jpeg[at + 8] = uint8_t(width);
            return jpeg;
        }
        // A segment's length counts its own two bytes but not the two of the marker. With a length
        // of 16 the next segment starts 18 bytes further on.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    // No frame header was found; the test asserts that this did not happen, as an empty file would
    // be refused for another reason.
    return {};
}

// The default argument is evaluated at each call, so each command is stamped with the time it was
// made.
json stampedActorCommand(int64_t timestamp = protocol::nowMilliseconds())
{
    return protocol::actorCreateCommand(timestamp, "202", "467", "178");
}

// The category is taken as JSON and not as an int, so that tests can pass a fraction, a negative
// number or one too large for an int.
json makeCommand(const std::string& actor, const json& category = 1)
{
    auto command = protocol::envelope(protocol::nowMilliseconds());
    // json::array is spelled out so that a single casting is still a list; plain nested braces can
    // be read as an object or collapse into their one element.
    command["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
        { "body",
            { { "template_id", "204904" }, { "category_id", category },
                { "castings", json::array({ { { "role_id", "5112" }, { "actor_id", actor } } }) },
                { "assets",
                    { { "make_thumbnail",
                        { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
    return command;
}

json shareCommand(const std::string& key, const std::string& sender, const std::string& recipients,
    int64_t timestamp = protocol::nowMilliseconds())
{
    auto command = protocol::envelope(timestamp);
    command["commands"].push_back({ { "type", "make" }, { "action", "share" }, { "make_key", key },
        { "sender_email", sender }, { "recipients", recipients }, { "subscribe", false } });
    return command;
}

/// The service's peak resident memory so far, in MB.
double peakMegabytes(pid_t pid)
{
    // Linux gives the peak as a line such as "VmHWM:    20480 kB"; the 6 characters of the label
    // are cut off, stod skips the blanks, and 20480 / 1024 gives 20. The figure never falls while
    // the process lives. Returns 0 if the file or the line is missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

/// A plain socket to the service, for what an HTTP client library would not send.
class Raw {
public:
    // Does not throw when the connection fails: the outcome is kept for connected(), and a later
    // send() then returns false.
    explicit Raw(int port)
        : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        isConnected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Raw() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return isConnected; }
    /// False once the service closed its side.
    bool send(std::string_view bytes)
    {
        // The kernel may take fewer bytes than offered, so the rest is sent again until none is
        // left.
        while (!bytes.empty()) {
            // Without MSG_NOSIGNAL, writing to a connection the service has closed would raise
            // SIGPIPE and end the whole test program.
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(size_t(sent));
        }
        return true;
    }
    /// What arrives until the service closes or `millis` pass.
    std::string read(int millis, size_t limit = 1 << 20)
    {
        std::string text;
        // One deadline for the whole read and not one per piece, so a service that sends a little
        // at a time can't stretch it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (text.size() < limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd entry { fd, POLLIN, 0 };
            // The check on `left` comes first because poll() takes a negative timeout as "wait for
            // ever".
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0) break;
            char buffer[16384];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means that the service closed its side, a negative value that the connection
            // broke; either way what came before is returned.
            if (got <= 0) break;
            text.append(buffer, size_t(got));
        }
        return text;
    }

private:
    int fd;
    bool isConnected = false;
};

int statusOf(const std::string& answer)
{
    // The prefix is 9 characters long, so "HTTP/1.1 413 ..." gives 413. An empty or foreign answer
    // gives 0, which matches no status a test expects.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

class HostileClientTest : public ::testing::Test {
protected:
    // Called by each test and not from SetUp(), because the tests start the service with different
    // arguments. It must come before the helpers below, which use `service` and `client`.
    void start(std::vector<std::string> arguments = {})
    {
        service = std::make_unique<support::ServiceProcess>(std::move(arguments));
        ASSERT_TRUE(service->start()) << service->failure();
        client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
        client->set_read_timeout(5);
    }

    httplib::Result post(const Signed& request)
    {
        return client->Post(protocol::ENDPOINT_PATH, request.body, request.contentType.c_str());
    }

    /// The answer's body element, or none when refused.
    std::optional<std::string> saved(const Signed& request, const char* element, const char* attribute)
    {
        auto answer = post(request);
        // No answer, another status, an unreadable document, an error code inside a 200 and a
        // missing attribute all come out as "none", so a test that needs the reason has to use
        // post() itself.
        if (!answer || answer->status != 200) return std::nullopt;
        auto document = protocol::parseAnswer(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(answer->body.data()), answer->body.size()));
        if (!document || protocol::hasErrorCode(*document)) return std::nullopt;
        std::string value = protocol::responseBody(*document).child(element).attribute(attribute).as_string();
        return value.empty() ? std::nullopt : std::optional(value);
    }
    std::optional<std::string> saveActor(std::vector<uint8_t> png = smallHead())
    {
        return saved(sign(service->secret(), stampedActorCommand(),
                         { { "master", "master.png", "image/png", std::move(png) } }),
            "actor", "id");
    }
    std::optional<std::string> saveMake(const std::string& actor, std::vector<uint8_t> jpeg = thumbnail())
    {
        return saved(sign(service->secret(), makeCommand(actor),
                         { { "thumbnail", "thumbnail.jpg", "image/jpeg", std::move(jpeg) } }),
            "make", "key");
    }

    std::unique_ptr<support::ServiceProcess> service;
    std::unique_ptr<httplib::Client> client;
};

}

TEST_F(HostileClientTest, StoredFilesAnswerOneRangeOrAFewApartAndRefuseTheRest)
{
    start();
    const auto png = noisyHead();
    // saveActor() gets a copy, as `png` is needed below to compare the answers with.
    const auto actor = saveActor(png);
    ASSERT_TRUE(actor);
    const std::string path = "/actors/" + *actor + ".png";
    const std::string size = std::to_string(png.size());
    auto whole = client->Get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, std::string(png.begin(), png.end()));

    // Both ends are included, as in an HTTP range, hence the + 1: bytes(0, 99) is 100 bytes.
    auto bytes = [&](size_t from, size_t to) {
        return std::string(png.begin() + long(from), png.begin() + long(to) + 1);
    };
    // One "0-" and 99 more: if each were answered, the reply would hold a hundred copies of the
    // file.
    std::string manyOverlapping = "bytes=0-";
    for (int i = 0; i < 99; ++i)
        manyOverlapping += ",0-";
    struct Case {
        const char* name;
        std::string range;
        int status;
        std::string contentRange;
        std::vector<std::string> pieces; // the body, or the parts of a multipart body
    };
    // A range running past the end is cut to the file, but one that starts at the end is refused,
    // as the last byte is size - 1. The two separate ranges are asked for as 20-29, 0-9 and
    // expected back in file order. Their Content-Range is left empty here, which skips that check,
    // because in a multipart answer it stands with each part.
    const Case cases[] = {
        { "the first hundred bytes", "bytes=0-99", 206, "bytes 0-99/" + size, { bytes(0, 99) } },
        { "the last ten", "bytes=-10", 206,
            "bytes " + std::to_string(png.size() - 10) + "-" + std::to_string(png.size() - 1) + "/" + size,
            { bytes(png.size() - 10, png.size() - 1) } },
        { "to the end, past it", "bytes=1000-99999999", 206,
            "bytes 1000-" + std::to_string(png.size() - 1) + "/" + size, { bytes(1000, png.size() - 1) } },
        { "two apart", "bytes=20-29, 0-9", 206, "", { bytes(0, 9), bytes(20, 29) } },
        { "a hundred overlapping", manyOverlapping, 416, "bytes */" + size, {} },
        { "two overlapping", "bytes=0-9,5-14", 416, "bytes */" + size, {} },
        { "past the end", "bytes=" + size + "-", 416, "bytes */" + size, {} },
        { "not a range", "bytes=ten-twenty", 416, "bytes */" + size, {} },
        { "another unit", "pages=1-2", 416, "bytes */" + size, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = client->Get(path, { { "Range", c.range } });
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (!c.contentRange.empty()) {
            EXPECT_EQ(answer->get_header_value("Content-Range"), c.contentRange);
        }
        if (c.pieces.size() == 1) {
            EXPECT_EQ(answer->body, c.pieces[0]);
        } else if (c.pieces.empty()) {
            // A refusal has to be small: with about a megabyte stored, a body below 1000 bytes
            // can't be the file.
            EXPECT_LT(answer->body.size(), 1000u);
        } else {
            EXPECT_NE(
                answer->get_header_value("Content-Type").find("multipart/byteranges"), std::string::npos);
            // Each search starts where the last piece was found, so a piece in the wrong order is
            // missed. After a miss the search starts at npos and the remaining pieces fail as
            // well.
            size_t at = 0;
            for (const auto& piece : c.pieces) {
                at = answer->body.find(piece, at);
                EXPECT_NE(at, std::string::npos) << "a piece missing or out of order";
            }
            EXPECT_LT(answer->body.size(), 1000u);
        }
    }
    std::printf(
        "probe ranges: 100 overlapping ranges of a %zu-byte file answered %zu bytes; service peak %.0f MB\n",
        png.size(), client->Get(path, { { "Range", manyOverlapping } })->body.size(),
        peakMegabytes(service->pid()));
}

TEST_F(HostileClientTest, BodiesAreCappedHoweverFramedAndNeverInflated)
{
    start({ "--max-body", "100000" });
    const std::string path = protocol::ENDPOINT_PATH;
    // A well-formed actor of 3 MB, sent in chunks: refused once the cap is passed, nothing kept.
    auto big = sign(service->secret(), stampedActorCommand(),
        { { "master", "master.png", "image/png", std::vector<uint8_t>(3 << 20, 'x') } });
    Raw chunked(service->port());
    ASSERT_TRUE(chunked.connected());
    ASSERT_TRUE(chunked.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + big.contentType
        + "\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Each chunk is preceded by its size in hexadecimal, so a full piece of 16384 bytes is
    // announced as "4000".
    for (size_t at = 0; at < big.body.size(); at += 16384) {
        const std::string piece = big.body.substr(at, 16384);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        // The service may refuse and close while the body is still on its way, so a failed send is
        // no error here; what counts is the answer read afterwards.
        if (!chunked.send(size + piece + "\r\n")) break;
    }
    chunked.send("0\r\n\r\n");
    const std::string refused = chunked.read(3000);
    EXPECT_EQ(statusOf(refused), 413);
    EXPECT_NE(refused.find("too_large"), std::string::npos);
    EXPECT_EQ(service->rows("actors"), 0);
    EXPECT_EQ(service->blobCount(), 0);

    // A length far over the cap is refused before a byte of the body is read.
    Raw announced(service->port());
    // Announces 300 MB and sends none of it, so an answer within two seconds can only rest on the
    // head.
    ASSERT_TRUE(announced.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + big.contentType
        + "\r\nContent-Length: 314572800\r\n\r\n"));
    EXPECT_EQ(statusOf(announced.read(2000)), 413);

    // A compressed body is refused before it is read, let alone inflated.
    Raw compressed(service->port());
    ASSERT_TRUE(compressed.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + big.contentType
        + "\r\nContent-Encoding: gzip\r\nContent-Length: 20\r\n\r\n\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"
          "0123456789"));
    const std::string unsupported = compressed.read(2000);
    EXPECT_EQ(statusOf(unsupported), 415);

    // Bodies only go to the endpoint: elsewhere a chunked body is refused unread.
    Raw elsewhere(service->port());
    // No chunk is ever sent, so a service that waited for the body would not answer in time and
    // statusOf() would give 0.
    ASSERT_TRUE(elsewhere.send("POST /view/x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    EXPECT_GE(statusOf(elsewhere.read(2000)), 400);

    // Below the cap, chunked bodies are read as any other.
    auto small = sign(
        service->secret(), stampedActorCommand(), { { "master", "master.png", "image/png", smallHead() } });
    Raw fine(service->port());
    // "Connection: close" lets read() return as soon as the answer is complete; on a connection
    // kept open it would wait out its three seconds.
    ASSERT_TRUE(fine.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + small.contentType
        + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"));
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", small.body.size());
    // The whole body goes as one chunk, followed by the chunk of size 0 that ends it.
    ASSERT_TRUE(fine.send(size + small.body + "\r\n0\r\n\r\n"));
    EXPECT_EQ(statusOf(fine.read(3000)), 200);
    EXPECT_EQ(service->rows("actors"), 1);
    // The one small actor that was accepted is subtracted, so the figure printed is the number of
    // oversized ones stored.
    std::printf("probe bodies: a 3 MB chunked actor under a 100 KB cap: %d, %d actors stored; gzip: %d; "
                "service peak %.0f MB\n",
        statusOf(refused), service->rows("actors") - 1, statusOf(unsupported), peakMegabytes(service->pid()));
}

TEST_F(HostileClientTest, SlowAndIdleConnectionsLeaveEveryoneElseAnswered)
{
    start();
    const auto actor = saveActor();
    ASSERT_TRUE(actor);
    const auto key = saveMake(*actor);
    ASSERT_TRUE(key);
    const std::string page = "/view/" + *key;

    // A hundred connections that say nothing, and a hundred that drip a head a byte at a time.
    std::vector<std::unique_ptr<Raw>> idle, slow;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<Raw>(service->port()));
        slow.push_back(std::make_unique<Raw>(service->port()));
    }
    std::atomic<bool> done { false };
    // From here to the join no ASSERT may be used: it would return with the thread still joinable,
    // and destroying such a thread ends the program.
    std::thread dripper([&] {
        const std::string head = "GET " + page + " HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        // Once the prepared head has been sent, each further 'a' lengthens the X-Slow value, so
        // the blank line that would end the head never comes. The result of send() is ignored,
        // since the service is free to close these connections.
        for (size_t n = 0; !done; ++n) {
            for (auto& raw : slow)
                raw->send(std::string(1, n < head.size() ? head[n] : 'a'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    std::vector<double> millis;
    int answered = 0;
    httplib::Client viewer("127.0.0.1", service->port());
    viewer.set_read_timeout(2);
    viewer.set_connection_timeout(2);
    // The requests go one after another, so each time is that of a single page. An answer that
    // takes longer than the two-second limits counts as unanswered.
    for (int i = 0; i < 200; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto answer = viewer.Get(page);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        answered += answer && answer->status == 200;
    }
    // A burst of clients connecting at once: none is reset.
    std::atomic<int> burst { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < 96; ++i) {
        clients.emplace_back([&] {
            httplib::Client one("127.0.0.1", service->port());
            one.set_read_timeout(5);
            auto answer = one.Get(page);
            burst += answer && answer->status == 200;
        });
    }
    for (auto& thread : clients)
        thread.join();
    // Has to be set before the join, as the dripper runs until it sees this flag.
    done = true;
    dripper.join();
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(burst, 96);
    // Sorted so that a position is a percentile: of 200 times, millis[100] lies in the middle and
    // just two lie above millis[197].
    std::sort(millis.begin(), millis.end());
    std::printf(
        "probe slow clients: with 100 idle and 100 dripping connections, %d of 200 share pages answered, "
        "p50 %.1f ms, p99 %.1f ms; %d of 96 clients connecting at once answered\n",
        answered, millis[100], millis[197], burst.load());
}

TEST_F(HostileClientTest, ThumbnailSizesAreCheckedBeforeAnythingIsDecoded)
{
    start();
    const auto actor = saveActor();
    ASSERT_TRUE(actor);
    struct Case {
        const char* name;
        std::vector<uint8_t> jpeg;
        bool stored;
    };
    // The first two set the baseline: a size at the limit and one below it are stored. The claimed
    // sizes sit in files of 16 x 16 pixels, so it is the header and not the weight of the file
    // that gives them away.
    const Case cases[] = {
        { "the make's size", thumbnail(460, 345), true },
        { "smaller", thumbnail(120, 90), true },
        { "one pixel wider", thumbnail(461, 345), false },
        { "a small file claiming 7000 x 7000", claimingSize(7000, 7000), false },
        { "claiming nothing", claimingSize(0, 0), false },
    };
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.empty());
        const auto key = saveMake(*actor, c.jpeg);
        EXPECT_EQ(key.has_value(), c.stored);
        // Counts what should be stored so far: 1, then 2, and it stays at 2 through the refusals,
        // so a refused make that left a row would show at once.
        stored += c.stored;
        EXPECT_EQ(service->rows("makes"), stored);
    }
    std::printf("probe thumbnails: a %zu-byte JPEG claiming 7000 x 7000 refused; service peak %.0f MB\n",
        claimingSize(7000, 7000).size(), peakMegabytes(service->pid()));
}

TEST_F(HostileClientTest, SignedSharesAreBoundedAnsweredOnceAndRateLimited)
{
    start({ "--shares-per-hour", "3" });
    const auto actor = saveActor();
    ASSERT_TRUE(actor);
    const auto key = saveMake(*actor);
    ASSERT_TRUE(key);
    const std::string& secret = service->secret();

    // A million commas: refused before anything is split or echoed.
    auto flood = post(sign(secret, shareCommand(*key, "elf@north.test", std::string(1'000'000, ','))));
    ASSERT_TRUE(flood);
    EXPECT_EQ(flood->status, 422);
    // A million commas echoed back would make a body of more than a million bytes.
    EXPECT_LT(flood->body.size(), 1000u);
    EXPECT_EQ(service->rows("outbox"), 0);

    // The same signed request again, also after a restart: the same answer, no new mail.
    const auto first
        = sign(secret, shareCommand(*key, "elf@north.test", "santa@pole.test,rudolph@stable.test"));
    auto answer = post(first);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(service->rows("outbox"), 2);
    service->stop();
    ASSERT_TRUE(service->start()) << service->failure();
    // The client is built again from the port that the restarted service reports.
    client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
    auto replayed = post(first);
    ASSERT_TRUE(replayed);
    // The outbox count below shows that no mail was queued for the replay, so this answer must
    // come from something that survived the restart.
    EXPECT_EQ(replayed->body, answer->body);
    EXPECT_EQ(service->rows("outbox"), 2);

    // Another share to an address this make mailed already: answered, but mailed once.
    auto again = post(sign(secret, shareCommand(*key, "elf@north.test", "santa@pole.test,mrs@pole.test")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(service->rows("outbox"), 3);
    // A handful an hour per make: the third was the last.
    EXPECT_EQ(post(sign(secret, shareCommand(*key, "elf@north.test", "a@pole.test")))->status, 200);
    auto limited = post(sign(secret, shareCommand(*key, "elf@north.test", "b@pole.test")));
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(service->rows("outbox"), 4);
    std::printf(
        "probe recipients: a million commas answered %zu bytes (%d); a replayed share queued %d new mails\n",
        flood->body.size(), flood->status, 0);
}

TEST_F(HostileClientTest, TimestampsTextAndNumbersAreCheckedBeforeUse)
{
    start();
    const auto actor = saveActor();
    ASSERT_TRUE(actor);
    const std::string& secret = service->secret();
    const int64_t day = 24 * 3600 * 1000;
    const auto head = smallHead();
    auto withPng = [&](json command) {
        return sign(secret, command, { { "master", "master.png", "image/png", head } });
    };
    auto withJpeg = [&](json command) {
        return sign(secret, command, { { "thumbnail", "thumbnail.jpg", "image/jpeg", thumbnail() } });
    };
    // The key names no stored make, which would be answered with 422 if the text were fine.
    // Expecting 400 therefore shows that the address is checked before the make is looked up.
    auto sender = [&](const std::string& address) {
        auto command = protocol::envelope(protocol::nowMilliseconds());
        command["commands"].push_back(
            { { "type", "make" }, { "action", "share" }, { "make_key", std::string(32, 'a') },
                { "sender_email", address }, { "recipients", "santa@pole.test" }, { "subscribe", false } });
        return sign(secret, command);
    };
    struct Case {
        const char* name;
        Signed request;
        int status;
    };
    // The accepted age ends somewhere between six and eight days, and a stamp in the future is
    // held to a limit too. 2^63 is one more than a signed 64-bit number can hold, so it must be
    // refused and not wrap round. The length 15 is given for the address with a NUL, as 3 + 1 + 11
    // characters, because a string built from the literal alone would end at the NUL.
    const Case cases[] = {
        { "stamped now", withPng(stampedActorCommand()), 200 },
        { "stamped six days ago", withPng(stampedActorCommand(protocol::nowMilliseconds() - 6 * day)), 200 },
        { "stamped eight days ago", withPng(stampedActorCommand(protocol::nowMilliseconds() - 8 * day)),
            400 },
        { "stamped eight days ahead", withPng(stampedActorCommand(protocol::nowMilliseconds() + 8 * day)),
            400 },
        { "category 2^31 - 1", withJpeg(makeCommand(*actor, 2147483647)), 200 },
        { "category 2^63", withJpeg(makeCommand(*actor, uint64_t(1) << 63)), 400 },
        { "category -1", withJpeg(makeCommand(*actor, -1)), 400 },
        { "category 1.5", withJpeg(makeCommand(*actor, 1.5)), 400 },
        { "U+0001 in an address", sender(std::string("elf\x01") + "@north.test"), 400 },
        { "a NUL in an address", sender(std::string("elf\0@north.test", 15)), 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = post(c.request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // A control character copied into the answer would be written as a numeric escape such as
        // "&#1;", which an XML 1.0 parser rejects.
        EXPECT_EQ(answer->body.find("&#"), std::string::npos) << "an escape that is not XML 1.0";
    }
    // Exactly one row, with the value unchanged: the refused categories stored nothing, neither
    // wrapped nor rounded.
    EXPECT_EQ(service->query("SELECT category_id FROM makes"), std::vector<std::string> { "2147483647" });

    // The content type's parameters in any order.
    auto request = withPng(stampedActorCommand());
    // "boundary=" has 9 characters, and the boundary runs from there to the end of the content
    // type.
    const std::string boundary = request.contentType.substr(request.contentType.find("boundary=") + 9);
    auto answer = client->Post(protocol::ENDPOINT_PATH, request.body,
        ("multipart/form-data; charset=utf-8; boundary=" + boundary).c_str());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST(HttpDeadlines, AHeadOrABodyThatDoesNotArriveInTimeIsRefusedAndClosed)
{
    // A writable array and not a pointer to a literal, because mkdtemp() writes the chosen name
    // over the X's.
    char pattern[] = "/tmp/snowtrot-deadline-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern));
    const std::string folder = pattern;
    auto storage = service::SqliteStorage::open(folder);
    ASSERT_TRUE(storage) << storage.error();
    service::ServerConfig config;
    config.secret = std::string(32, 's');
    // Short limits keep the test quick. At 100,000 bytes a second, the 5000 bytes announced below
    // are due within 50 ms.
    config.limits.headTime = std::chrono::milliseconds(300);
    config.limits.minBytesPerSecond = 100'000;
    // Runs inside the test process, on a storage it holds by reference; `storage` is declared
    // first and so outlives it.
    service::Server server(**storage, config, [](std::string_view) {});
    // Bound before the thread starts, so the port is known and connections can be made even if
    // listen() has not been reached yet.
    const int port = server.bind();
    ASSERT_GT(port, 0);
    std::thread listening([&] { server.listen(); });

    struct Case {
        const char* name;
        std::string sent;
        int status;
    };
    // The two cases stop at different stages and are told apart by the answer: 408 for a head that
    // is never finished, 400 for a body of which 5 of 5000 bytes arrive.
    const Case cases[] = {
        { "a head that stops halfway", "GET /view/0123 HTTP/1.1\r\nHost:", 408 },
        { "a body that stops halfway",
            "POST /api/endpoint HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
            "Content-Length: 5000\r\n\r\n--b\r\n",
            400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(port);
        ASSERT_TRUE(raw.send(c.sent));
        const auto started = std::chrono::steady_clock::now();
        // Returns once the server closes the connection. The limit of 3000 ms lies above the 2000
        // allowed below, so a connection that is held open fails the time check even if the right
        // answer came.
        const std::string answer = raw.read(3000);
        EXPECT_EQ(statusOf(answer), c.status) << answer;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000))
            << "the connection was held past its deadline";
    }
    // listen() occupies its thread until stop() is called, so the join has to come after it.
    server.stop();
    listening.join();
    std::filesystem::remove_all(folder);
}
