/*
 * Holds two blob stores, one on a folder and one on an S3 object store, to the same contract, then
 * checks the S3 settings file and the sweep that removes objects no database row names. The test
 * parameter decides in SetUp which store is built, and the test bodies mostly work through the
 * common BlobStore interface. One object server is shared by the whole parameterised suite, so
 * each test gets a bucket of its own. The sweep test starts its own database and object server
 * instead.
 */
#include <BlobStore.h>
#include <PostgresStorage.h>
#include <S3BlobStore.h>
#include <Sweep.h>
#include <algorithm>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <optional>
#include <support/PostgresServer.h>
#include <support/SwiftServer.h>
#include <support/TempDirectory.h>
#include <sys/stat.h>

using service::BlobStore;

namespace {

/// One object store for the whole suite (it takes a second or two to start); a bucket per test.
support::SwiftServer* swift = nullptr;
// Why the shared server did not start; empty otherwise. The start happens before the tests, so the
// text is kept for SetUp to report in each "s3" case.
std::string swiftFailure;

/// The same contract on the folder store and on the object store.
class BlobStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite()
    {
        // Leaves `swift` null when the server's programs are missing. SetUp makes the same check
        // and skips before it would use the pointer.
        if (!support::SwiftServer::missing().empty()) return;
        swift = new support::SwiftServer;
        if (!swift->start()) swiftFailure = swift->failure();
    }
    static void TearDownTestSuite()
    {
        delete swift;
        swift = nullptr;
    }

    // The folder case returns before anything touches the server, so it also runs on machines
    // without one. A skip or a failed ASSERT in here keeps the test body from running, so the
    // bodies can rely on `store` being set.
    void SetUp() override
    {
        if (GetParam() == "folder") {
            store = std::make_unique<service::FolderBlobStore>(folder.string());
            return;
        }
        if (const std::string why = support::SwiftServer::missing(); !why.empty())
            GTEST_SKIP() << "the object store cases are skipped: " << why;
        ASSERT_TRUE(swiftFailure.empty()) << swiftFailure;
        auto settings = service::readS3Settings(swift->writeSettings(), bucketName());
        ASSERT_TRUE(settings) << settings.error();
        // Small parts, so that an 11 MiB blob goes up in three.
        auto opened = service::S3BlobStore::open(*settings, size_t(5) << 20);
        ASSERT_TRUE(opened) << opened.error();
        // Taken before the move: afterwards `opened` no longer holds the store. The object itself
        // stays where it is, so the pointer remains good as long as `store` owns it.
        s3 = opened->get();
        store = std::move(*opened);
    }

    static std::string bucketName()
    {
        // Static, so the number keeps rising from test to test and no two tests meet in one bucket
        // of the shared server.
        static int buckets = 0;
        return "bucket-" + std::to_string(++buckets);
    }

    support::TempDirectory folder { "snowtrot-blobs" };
    std::unique_ptr<BlobStore> store;
    // Borrowed from `store`, and null in the folder case, which tests use to tell the two stores
    // apart.
    service::S3BlobStore* s3 = nullptr;
};

// Each byte depends only on its index, so a test can rebuild the expected content instead of
// keeping it. Index 0 gives 0; index 1 gives 7919 >> 3 = 989, which is 221 once cut to a byte.
std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7919) >> 3);
    return bytes;
}

}

TEST_P(BlobStoreTest, KeepsWhatIsPutWholeUntilItIsRemoved)
{
    struct Case {
        const char* name;
        size_t size;
    };
    // The sizes cover an empty blob, which must still be found, a single byte, a middling blob,
    // and one that needs several parts. The last has 11534353 bytes and splits at 5 MiB into 5
    // MiB, 5 MiB and 1 MiB + 17 bytes.
    const Case cases[] = { { "thumbnail-empty.jpg", 0 }, { "actor-1-a.png", 1 }, { "poster-b.jpg", 300000 },
        { "video-c.mp4", (size_t(11) << 20) + 17 } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto bytes = pattern(entry.size);
        const auto put = store->put(entry.name, bytes);
        ASSERT_TRUE(put) << put.error();
        auto back = store->read(entry.name);
        ASSERT_TRUE(back) << back.error();
        EXPECT_TRUE(*back == bytes) << "read back " << back->size() << " of " << bytes.size() << " bytes";
    }
    auto listed = store->list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), std::size(cases));
    const int64_t now = int64_t(std::time(nullptr));
    // Times are kept in milliseconds and compared in seconds. The two minutes of slack leave room
    // for slow uploads and for clocks that differ a little.
    for (const auto& entry : *listed)
        EXPECT_NEAR(double(entry.modifiedMillis) / 1000, double(now), 120) << entry.name;

    // Read in pieces: the size known up front, any stretch, and nothing past the end.
    auto reader = store->open("video-c.mp4");
    ASSERT_TRUE(reader) << reader.error();
    const auto video = pattern(cases[3].size);
    ASSERT_EQ((*reader)->size(), video.size());
    std::vector<uint8_t> piece(70000);
    // The offsets are the start, the exact place where the second 5 MiB part begins, and 1000
    // bytes before the end. The last asks for 70000 bytes and must report 1000.
    for (const uint64_t offset : { uint64_t(0), uint64_t(5) << 20, uint64_t(video.size() - 1000) }) {
        SCOPED_TRACE(offset);
        auto got = (*reader)->read(offset, piece);
        ASSERT_TRUE(got) << got.error();
        const size_t expected = std::min<size_t>(piece.size(), video.size() - offset);
        ASSERT_EQ(*got, expected);
        EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + long(expected), video.begin() + long(offset)));
    }
    // Reading at the very end is a success with 0 bytes, not an error.
    EXPECT_EQ((*reader)->read(video.size(), piece).value(), 0u);
    EXPECT_FALSE(store->open("never-written.mp4"));

    ASSERT_TRUE(store->remove("poster-b.jpg"));
    EXPECT_FALSE(store->read("poster-b.jpg")) << "removed";
    EXPECT_TRUE(store->remove("poster-b.jpg")) << "removing what is gone already";
    EXPECT_FALSE(store->read("never-written.png"));
    EXPECT_EQ(store->list()->size(), std::size(cases) - 1);
    EXPECT_EQ(store->read("actor-1-a.png").value(), pattern(1)) << "the others stay";
}

TEST_P(BlobStoreTest, RefusesNamesThatAreNotBlobNamesAndStoresNothing)
{
    // Covers an empty name, path separators, a leading dot or dash, a capital letter, a second
    // dot, a percent escape, a query and a space. Every operation has to refuse the name, not just
    // put(), since each one turns it into a path or an object key.
    for (const char* name : { "", "../service.db", "a/b.png", ".hidden", "-x.png", "Actor.png", "a.b.png",
             "a%2Fb.png", "a?x=1", "a b.png" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store->put(name, { 1, 2, 3 }));
        EXPECT_FALSE(store->read(name));
        EXPECT_FALSE(store->remove(name));
        EXPECT_EQ(store->link(name, 60), std::nullopt);
    }
    // Shows that the refused puts left nothing behind, not even under a changed name.
    EXPECT_TRUE(store->list()->empty());
}

TEST_P(BlobStoreTest, LinksLetABrowserReadTheStoreDirectlyInRangesUntilTheyRunOut)
{
    if (!s3) {
        EXPECT_EQ(store->link("video-a.mp4", 60), std::nullopt) << "the service serves folder blobs itself";
        return;
    }
    const auto bytes = pattern(100000);
    ASSERT_TRUE(store->put("video-a.mp4", bytes));
    const auto link = store->link("video-a.mp4", 60);
    ASSERT_TRUE(link);
    const std::string prefix = swift->endpoint();
    // rfind with position 0 matches only at the start, so this means "begins with the endpoint".
    // The substr below depends on it to cut the link down to its path and query.
    ASSERT_EQ(link->rfind(prefix, 0), 0u) << *link;
    EXPECT_EQ(link->find(swift->secretKey()), std::string::npos) << "the key never leaves the service";
    httplib::Client client(prefix);
    const std::string path = link->substr(prefix.size());

    auto whole = client.Get(path.c_str());
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200) << whole->body;
    EXPECT_EQ(whole->body, std::string(bytes.begin(), bytes.end()));
    // A byte range includes both ends: 1000-1999 is 1000 bytes, the same as the half-open span
    // from 1000 to 2000 compared below. Status 206 marks a partial answer.
    auto part = client.Get(path.c_str(), { { "Range", "bytes=1000-1999" } });
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, std::string(bytes.begin() + 1000, bytes.begin() + 2000));

    // A link altered, moved to another blob, or out of time is refused.
    ASSERT_TRUE(store->put("video-b.mp4", { 1 }));
    std::string tampered = path;
    // Picks a character that is sure to differ: a final '0' becomes '1', anything else becomes
    // '0'.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    std::string moved = path;
    // Swaps the name and keeps the signature. video-b.mp4 was stored just above, so the refusal
    // cannot be put down to a missing object.
    moved.replace(moved.find("video-a"), 7, "video-b");
    // Signed an hour ago for 60 seconds, so it ran out 59 minutes ago. presign() takes the signing
    // time as an argument, which saves the test from waiting.
    const auto old = s3->presign("video-a.mp4", 60, int64_t(std::time(nullptr)) - 3600);
    for (const std::string& refused : { tampered, moved, old.substr(prefix.size()) }) {
        auto answer = client.Get(refused.c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << refused;
    }
}

// The parameter doubles as the case name. GoogleTest accepts only letters, digits and underscores
// there, so a new store's parameter must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Stores, BlobStoreTest, ::testing::Values("folder", "s3"), [](const auto& test) { return test.param; });

TEST(S3Settings, AFileThatIsWrongOrReadableByOthersIsRefusedWithoutEchoingIt)
{
    support::TempDirectory folder;
    const std::string path = folder.file("store.conf");
    const std::string good = "endpoint = http://127.0.0.1:9\naccess_key = a:b\nsecret_key = hush-hush-42\n";
    struct Case {
        std::string text;
        mode_t mode;
        std::string says;
    };
    // Each entry has one thing wrong, paired with a piece of the message expected for it. The
    // first has valid contents and fails only because its mode lets others read the file.
    const Case cases[] = {
        { good, 0644, "chmod 600" },
        { "endpoint = ftp://x\naccess_key = a\nsecret_key = hush-hush-42\n", 0600, "endpoint = http(s)" },
        { "endpoint = http://x/path\naccess_key = a\nsecret_key = hush-hush-42\n", 0600,
            "endpoint = http(s)" },
        { "endpoint = http://x\naccess_key = a\n", 0600, "secret_key" },
        { good + "secret_kye = hush-hush-42\n", 0600, "line 4: unknown key" },
        { good + "hush-hush-42\n", 0600, "line 4: not \"key = value\"" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.says);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before it is read back. Every round reuses the path, and since rewriting a file keeps
        // its old mode, the mode has to be set again each time.
        std::ofstream(path) << entry.text;
        ::chmod(path.c_str(), entry.mode);
        auto settings = service::readS3Settings(path, "bucket");
        ASSERT_FALSE(settings);
        EXPECT_NE(settings.error().find(entry.says), std::string::npos) << settings.error();
        // Searches for a fragment of the key, so a message quoting only part of it fails too. This
        // matters most for the last two cases, where the faulty line itself contains the key.
        EXPECT_EQ(settings.error().find("hush"), std::string::npos) << settings.error();
    }
    std::ofstream(path) << "# a comment\n"
                        << good << "public_endpoint = https://cdn.example/\nregion = here\n";
    ::chmod(path.c_str(), 0600);
    auto settings = service::readS3Settings(path, "bucket");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->accessKey, "a:b");
    // The trailing slash in the file is dropped. The access key above keeps its colon, as only the
    // equals sign separates a key from its value.
    EXPECT_EQ(settings->publicEndpoint, "https://cdn.example");
    EXPECT_EQ(settings->region, "here");

    // Nothing listens on port 9: opening says the store cannot be reached, and nothing of the key.
    auto opened = service::S3BlobStore::open(*settings);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("could not be reached"), std::string::npos) << opened.error();
    EXPECT_EQ(opened.error().find("hush"), std::string::npos);
    settings->bucket = "No_Such/Bucket";
    EXPECT_FALSE(service::S3BlobStore::open(*settings));
}

TEST(ObjectStoreSweep, RemovesOnlyObjectsNoRowNamesOnceTheyAreADayOld)
{
    if (!support::PostgresServer::available())
        GTEST_SKIP() << "PostgreSQL's initdb and pg_ctl are not installed";
    if (const std::string why = support::SwiftServer::missing(); !why.empty()) GTEST_SKIP() << why;
    support::PostgresServer postgres;
    ASSERT_TRUE(postgres.start()) << postgres.failure();
    support::SwiftServer store;
    ASSERT_TRUE(store.start()) << store.failure();
    auto settings = service::readS3Settings(store.writeSettings(), "sweep");
    ASSERT_TRUE(settings) << settings.error();
    auto blobs = service::S3BlobStore::open(*settings);
    ASSERT_TRUE(blobs) << blobs.error();
    // Kept because `blobs` is moved into the storage next. The pointer lets the test reach the
    // objects behind the database's back, and is good only while `storage` lives.
    auto* objects = blobs->get();
    auto storage = service::PostgresStorage::open(postgres.createDatabase(), std::move(*blobs));
    ASSERT_TRUE(storage) << storage.error();
    const std::string actor(32, 'a');
    ASSERT_TRUE((*storage)->addActor(actor, { 1, 2, 3 }, 1));
    // The blob name that the actor's row refers to; this object has to survive both sweeps.
    const std::string named = *(*storage)->actorBlob(actor).value();
    // Put straight into the object store, so no row names it.
    ASSERT_TRUE(objects->put("actor-orphan-1.png", { 4 })) << "a crash between an object and its row";

    const int64_t now = int64_t(std::time(nullptr)) * 1000;
    // The sweep judges age by the time passed in. With the real time the orphan is only moments
    // old.
    auto young = service::sweepLeftovers(**storage, now);
    ASSERT_TRUE(young) << young.error();
    EXPECT_EQ(young->orphans, 0) << "an orphan younger than a day may still be getting its row";
    // Moves the clock 25 hours ahead, 90000000 ms, instead of waiting. Both objects now count as
    // older than a day, so only the row keeps the named one from being removed.
    auto old = service::sweepLeftovers(**storage, now + int64_t(25) * 3600 * 1000);
    ASSERT_TRUE(old) << old.error();
    EXPECT_EQ(old->orphans, 1);
    auto listed = objects->list();
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> left;
    for (const auto& entry : *listed)
        left.push_back(entry.name);
    EXPECT_EQ(left, std::vector<std::string> { named });
    EXPECT_EQ((*storage)->readBlob(named).value(), (std::vector<uint8_t> { 1, 2, 3 }));
}
