#include "SqliteStorage.h"

#include <fcntl.h>
#include <filesystem>
#include <platform/Files.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

// Applied by open() when user_version is 0. It has to set user_version to SCHEMA_VERSION itself,
// since open() does not, and a version left at 0 would make the next open apply it again.
extern const char* const SCHEMA_SQL;

namespace {
    /// From the schema before shares were recorded.
    constexpr const char* MIGRATE_FROM_2 = R"SQL(
CREATE TABLE shares (signature TEXT PRIMARY KEY, make_id INTEGER NOT NULL REFERENCES makes(id),
    answer TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE INDEX shares_of_make ON shares (make_id, created_at);
CREATE INDEX outbox_of_make ON outbox (make_id, recipient);
PRAGMA user_version = 3;
)SQL";
}

namespace {

    struct StatementDeleter {
        // Finalizing also ends the statement's hold on the database, which is why some methods
        // reset a statement early.
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    // Null on failure, with the reason left in the connection for failure() to read.
    Statement prepare(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
        return Statement(statement);
    }

    void bind(sqlite3_stmt* statement, int index, const std::string& text)
    {
        // The length is passed, so the text need not end at a zero byte. SQLITE_TRANSIENT makes
        // SQLite copy it, because a statement from run() is stepped after its arguments may be
        // gone.
        sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bind(sqlite3_stmt* statement, int index, int64_t number)
    {
        sqlite3_bind_int64(statement, index, number);
    }

    // Prepares and binds but does not step: the caller must step the statement for anything to
    // happen.
    template <typename... Values> Statement run(sqlite3* db, const char* sql, const Values&... values)
    {
        auto statement = prepare(db, sql);
        if (!statement) return nullptr;
        // SQLite numbers placeholders from 1, and the comma fold goes left to right, so the first
        // value lands on the first "?".
        int index = 0;
        (bind(statement.get(), ++index, values), ...);
        return statement;
    }

    /// Runs a statement that returns no rows; false on failure.
    template <typename... Values> bool execute(sqlite3* db, const char* sql, const Values&... values)
    {
        auto statement = run(db, sql, values...);
        // A statement that yields a row gives SQLITE_ROW and would count as a failure here; use
        // run() for those.
        return statement && sqlite3_step(statement.get()) == SQLITE_DONE;
    }

    std::string column(sqlite3_stmt* statement, int index)
    {
        // The text is fetched before its length, because fetching may convert the value and change
        // the byte count. A NULL column becomes an empty string.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return text ? std::string(text, size_t(sqlite3_column_bytes(statement, index))) : std::string();
    }

    // Reads the connection's latest error, so call it before another statement, a rollback
    // included, replaces the message.
    platform::Error failure(sqlite3* db, const std::string& what)
    {
        return platform::Error { what + ": " + sqlite3_errmsg(db) };
    }

    /// Rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(sqlite3* db)
            : connection(db)
            , isOpen(execute(db, "BEGIN IMMEDIATE"))
        {
        }
        ~Transaction()
        {
            if (isOpen) execute(connection, "ROLLBACK");
        }
        bool open() const { return isOpen; }
        bool commit()
        {
            isOpen = !execute(connection, "COMMIT");
            return !isOpen;
        }

    private:
        sqlite3* connection;
        bool isOpen;
    };

}

// Gives 32 hex digits: 8 random words with 4 digits from each, lowest digit first, so a word
// ending in 0x12ab adds "ba21".
std::string randomToken()
{
    // One device per thread, so that concurrent callers do not share its state.
    static thread_local std::random_device device;
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        auto word = device();
        for (int j = 0; j < 4; ++j) {
            token += digits[word & 15];
            word >>= 4;
        }
    }
    return token;
}

// Accepts exactly the form randomToken() makes; upper-case digits are refused.
bool isToken(const std::string& text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

SqliteStorage::SqliteStorage(sqlite3* db, std::string folder, bool groupCommit)
    : connection(db)
    , dataFolder(std::move(folder))
    , blobStore(dataFolder + "/blobs")
    , groupsCommits(groupCommit)
{
}

SqliteStorage::~SqliteStorage() { sqlite3_close_v2(connection); }

platform::Result<std::unique_ptr<Storage>> SqliteStorage::open(const std::string& folder, bool groupCommit)
{
    // The database holds e-mail addresses and the blobs people's faces: the service's user only.
    if (auto made = platform::files::createDirectories(folder); !made)
        return platform::Error { made.error() };
    if (::chmod(folder.c_str(), 0700) != 0) return platform::Error { "cannot restrict the data folder" };
    if (auto made = FolderBlobStore(folder + "/blobs").create(); !made)
        return platform::Error { made.error() };
    sqlite3* raw = nullptr;
    const std::string path = folder + "/service.db";
    // SQLite gives its journal files the database's mode, so the file is made before SQLite opens it.
    if (const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); file >= 0) {
        (void)::fchmod(file, 0600);
        ::close(file);
    }
    if (sqlite3_open_v2(
            path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        std::string reason = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close_v2(raw);
        return platform::Error { "cannot open the database: " + reason };
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    sqlite3_busy_timeout(db.get(), 5000);
    {
        // journal_mode answers with a row; run it to the end.
        auto mode = run(db.get(), "PRAGMA journal_mode = WAL");
        if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW || column(mode.get(), 0) != "wal")
            return failure(db.get(), "cannot use the write-ahead log");
    }
    execute(db.get(), "PRAGMA foreign_keys = ON");
    // An answered save must survive a pulled plug: the log is flushed at every commit, not only at
    // checkpoints.
    if (!execute(db.get(), "PRAGMA synchronous = FULL"))
        return failure(db.get(), "cannot make commits durable");
    auto version = run(db.get(), "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        return failure(db.get(), "cannot read the schema version");
    const int64_t found = sqlite3_column_int64(version.get(), 0);
    version.reset();
    if (found == 0) {
        // The schema file is this program's own text, never outside input.
        char* message = nullptr;
        const std::string script = std::string("BEGIN;\n") + SCHEMA_SQL + "\nCOMMIT;";
        if (sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string reason = message ? message : "unknown";
            sqlite3_free(message);
            execute(db.get(), "ROLLBACK");
            return platform::Error { "cannot apply the schema: " + reason };
        }
    } else if (found == 2) {
        char* message = nullptr;
        const std::string script = std::string("BEGIN;\n") + MIGRATE_FROM_2 + "\nCOMMIT;";
        if (sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string reason = message ? message : "unknown";
            sqlite3_free(message);
            execute(db.get(), "ROLLBACK");
            return platform::Error { "cannot bring the schema up to date: " + reason };
        }
    } else if (found != SCHEMA_VERSION) {
        return platform::Error { "the database has schema version " + std::to_string(found)
            + ", this service knows " + std::to_string(SCHEMA_VERSION) };
    }
    return std::unique_ptr<Storage>(new SqliteStorage(db.release(), folder, groupCommit));
}

platform::Status SqliteStorage::write(const std::function<platform::Status()>& rows)
{
    if (!groupsCommits) {
        std::lock_guard lock(mutex);
        Transaction transaction(connection);
        if (!transaction.open()) return failure(connection, "cannot start a transaction");
        if (auto done = rows(); !done) return done;
        if (!transaction.commit()) return failure(connection, "cannot commit");
        return {};
    }
    // Writers that arrive while a commit is on its way wait for it, then go in one transaction
    // together: one flush of the log for all of them, and each answered only once it is durable.
    Pending mine { &rows, {}, false };
    std::unique_lock queue(queueMutex);
    waiting.push_back(&mine);
    while (!mine.done) {
        if (leading) {
            queueWake.wait(queue);
            continue;
        }
        leading = true;
        std::vector<Pending*> batch;
        batch.swap(waiting);
        queue.unlock();
        commitTogether(batch);
        queue.lock();
        leading = false;
        for (auto* pending : batch)
            pending->done = true;
        queueWake.notify_all();
    }
    return mine.result;
}

void SqliteStorage::commitTogether(const std::vector<Pending*>& batch)
{
    std::lock_guard lock(mutex);
    const auto refused = commitBatch(batch);
    if (batch.size() == 1) return;
    // One writer's rows may be what the commit refused (a check left to the commit): each goes
    // again alone, so that only that one fails.
    for (auto* pending : refused)
        commitBatch({ pending });
}

std::vector<SqliteStorage::Pending*> SqliteStorage::commitBatch(const std::vector<Pending*>& batch)
{
    Transaction transaction(connection);
    if (!transaction.open()) {
        const auto error = failure(connection, "cannot start a transaction");
        for (auto* pending : batch)
            pending->result = error;
        return {};
    }
    for (auto* pending : batch) {
        // Each writer's rows stand or fall alone.
        execute(connection, "SAVEPOINT one");
        pending->result = (*pending->rows)();
        if (!pending->result) execute(connection, "ROLLBACK TO one");
        execute(connection, "RELEASE one");
    }
    if (transaction.commit()) return {};
    const auto error = failure(connection, "cannot commit");
    std::vector<Pending*> refused;
    for (auto* pending : batch) {
        if (!pending->result) continue;
        pending->result = error;
        refused.push_back(pending);
    }
    return refused;
}

platform::Status SqliteStorage::addActor(
    const std::string& publicId, const std::vector<uint8_t>& png, int64_t now)
{
    // Each write has a file of its own, so undoing a failed one never touches another row's file;
    // the file is written and flushed before the rows, which alone need the lock.
    std::unique_lock serial(serialMutex, std::defer_lock);
    if (!groupsCommits) serial.lock();
    const std::string blob = "actor-" + publicId + "-" + randomToken() + ".png";
    if (auto written = blobStore.put(blob, png); !written) return written;
    auto stored = write([&]() -> platform::Status {
        if (!execute(connection, "INSERT INTO actors (public_id, blob, created_at) VALUES (?, ?, ?)",
                publicId, blob, now))
            return failure(connection, "cannot store the actor");
        return {};
    });
    if (!stored) (void)blobStore.remove(blob);
    return stored;
}

platform::Result<bool> SqliteStorage::actorExists(const std::string& publicId)
{
    auto blob = actorBlob(publicId);
    if (!blob) return platform::Error { blob.error() };
    return blob->has_value();
}

platform::Result<std::optional<std::string>> SqliteStorage::actorBlob(const std::string& publicId)
{
    std::lock_guard lock(mutex);
    auto statement = run(connection, "SELECT blob FROM actors WHERE public_id = ?", publicId);
    if (!statement) return failure(connection, "cannot look for the actor");
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return std::optional<std::string>();
    if (step != SQLITE_ROW) return failure(connection, "cannot look for the actor");
    return std::optional(column(statement.get(), 0));
}

platform::Status SqliteStorage::addMake(const std::string& key, const std::string& templateId,
    int64_t categoryId, bool finalized, const std::vector<Casting>& castings,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    std::unique_lock serial(serialMutex, std::defer_lock);
    if (!groupsCommits) serial.lock();
    const std::string blob = "thumbnail-" + key + "-" + randomToken() + ".jpg";
    if (auto written = blobStore.put(blob, jpeg); !written) return written;
    auto stored = write([&]() -> platform::Status {
        if (!execute(connection,
                "INSERT INTO makes (make_key, template_id, category_id, finalized, thumbnail, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                key, templateId, categoryId, int64_t(finalized), blob, now))
            return failure(connection, "cannot store the make");
        const int64_t makeId = sqlite3_last_insert_rowid(connection);
        int64_t position = 0;
        for (const auto& casting : castings) {
            if (!execute(connection,
                    "INSERT INTO castings (make_id, position, role_id, actor_id) "
                    "SELECT ?, ?, ?, id FROM actors WHERE public_id = ?",
                    makeId, position++, casting.roleId, casting.actorPublicId)
                || sqlite3_changes(connection) != 1)
                return failure(connection, "cannot store a casting");
        }
        return {};
    });
    if (!stored) (void)blobStore.remove(blob);
    return stored;
}

platform::Result<std::optional<Storage::Make>> SqliteStorage::findMake(const std::string& key)
{
    std::lock_guard lock(mutex);
    auto statement = run(connection, "SELECT id, template_id, thumbnail FROM makes WHERE make_key = ?", key);
    if (!statement) return failure(connection, "cannot look for the make");
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return std::optional<Make>();
    if (step != SQLITE_ROW) return failure(connection, "cannot look for the make");
    return std::optional(Make {
        sqlite3_column_int64(statement.get(), 0), column(statement.get(), 1), column(statement.get(), 2) });
}

platform::Status SqliteStorage::addRenderRequest(int64_t makeId, int64_t now)
{
    std::lock_guard lock(mutex);
    if (!execute(connection,
            "INSERT INTO render_jobs (make_id, state, requested_at, updated_at) VALUES (?, 'queued', ?, ?) "
            "ON CONFLICT (make_id) DO NOTHING",
            makeId, now, now))
        return failure(connection, "cannot record the render request");
    return {};
}

platform::Result<std::optional<Storage::RenderJob>> SqliteStorage::takeRenderJob(
    const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts)
{
    std::lock_guard lock(mutex);
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start taking a job");
    // A lease that ran out on the last attempt: the worker died each time; nobody takes it again.
    execute(connection,
        "UPDATE render_jobs SET state = 'failed', reason = 'the render stopped before it finished', "
        "updated_at = ? WHERE state = 'rendering' AND lease_until < ? AND attempts >= ?",
        now, now, int64_t(maxAttempts));
    auto pick = run(connection,
        "SELECT id, make_id, attempts FROM render_jobs WHERE (state = 'queued' AND lease_until <= ?) OR "
        "(state = 'rendering' AND lease_until < ?) ORDER BY id LIMIT 1",
        now, now);
    if (!pick) return failure(connection, "cannot look for a job");
    const int step = sqlite3_step(pick.get());
    if (step == SQLITE_DONE) {
        if (!transaction.commit()) return failure(connection, "cannot commit the failed jobs");
        return std::optional<RenderJob>();
    }
    if (step != SQLITE_ROW) return failure(connection, "cannot look for a job");
    RenderJob job;
    job.id = sqlite3_column_int64(pick.get(), 0);
    job.makeId = sqlite3_column_int64(pick.get(), 1);
    job.attempts = int(sqlite3_column_int64(pick.get(), 2)) + 1;
    pick.reset();
    if (!execute(connection,
            "UPDATE render_jobs SET state = 'rendering', attempts = attempts + 1, lease_until = ?, worker = "
            "?, "
            "updated_at = ? WHERE id = ?",
            now + leaseMillis, worker, now, job.id))
        return failure(connection, "cannot take the job");
    auto castings = run(connection,
        "SELECT c.role_id, a.blob FROM castings c JOIN actors a ON a.id = c.actor_id WHERE c.make_id = ? "
        "ORDER BY c.position",
        job.makeId);
    while (castings && sqlite3_step(castings.get()) == SQLITE_ROW)
        job.roleBlobs.emplace_back(column(castings.get(), 0), column(castings.get(), 1));
    castings.reset();
    if (!transaction.commit()) return failure(connection, "cannot commit the job");
    return std::optional(std::move(job));
}

platform::Result<bool> SqliteStorage::renewLease(
    int64_t jobId, const std::string& worker, int64_t now, int64_t leaseMillis)
{
    std::lock_guard lock(mutex);
    if (!execute(connection,
            "UPDATE render_jobs SET lease_until = ?, updated_at = ? WHERE id = ? AND worker = ? AND state = "
            "'rendering'",
            now + leaseMillis, now, jobId, worker))
        return failure(connection, "cannot renew the lease");
    return sqlite3_changes(connection) == 1;
}

bool SqliteStorage::finishRenderJob(int64_t jobId, const std::string& worker, const std::vector<uint8_t>& mp4,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    const std::string token = randomToken();
    const std::string video = "video-" + token + ".mp4", poster = "poster-" + token + ".jpg";
    if (!blobStore.put(video, mp4)) return false;
    if (!blobStore.put(poster, jpeg)) {
        (void)blobStore.remove(video);
        return false;
    }
    std::lock_guard lock(mutex);
    if (!execute(connection,
            "UPDATE render_jobs SET state = 'done', video = ?, poster = ?, reason = '', updated_at = ? "
            "WHERE id = ? AND worker = ? AND state = 'rendering'",
            video, poster, now, jobId, worker)
        || sqlite3_changes(connection) != 1) {
        (void)blobStore.remove(video);
        (void)blobStore.remove(poster);
        return false;
    }
    return true;
}

void SqliteStorage::failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason,
    int maxAttempts, int64_t now, int64_t retryMillis)
{
    std::lock_guard lock(mutex);
    execute(connection,
        "UPDATE render_jobs SET state = CASE WHEN attempts >= ? THEN 'failed' ELSE 'queued' END, reason = ?, "
        "lease_until = ?, updated_at = ? WHERE id = ? AND worker = ? AND state = 'rendering'",
        int64_t(maxAttempts), reason.substr(0, 500), now + retryMillis, now, jobId, worker);
}

platform::Result<std::optional<Storage::RenderStatus>> SqliteStorage::renderStatus(int64_t makeId)
{
    std::lock_guard lock(mutex);
    auto statement = run(connection,
        "SELECT state, attempts, reason, video, poster FROM render_jobs WHERE make_id = ?", makeId);
    if (!statement) return failure(connection, "cannot read the render");
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return std::optional<RenderStatus>();
    if (step != SQLITE_ROW) return failure(connection, "cannot read the render");
    RenderStatus status;
    const std::string state = column(statement.get(), 0);
    status.state = state == "done" ? RenderState::Done
        : state == "failed"        ? RenderState::Failed
        : state == "rendering"     ? RenderState::Rendering
                                   : RenderState::Queued;
    status.attempts = int(sqlite3_column_int64(statement.get(), 1));
    status.reason = column(statement.get(), 2);
    status.video = column(statement.get(), 3);
    status.poster = column(statement.get(), 4);
    return std::optional(std::move(status));
}

platform::Status SqliteStorage::addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(mutex);
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start storing the mails");
    for (const auto& mail : mails) {
        if (!execute(connection,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) VALUES (?, ?, ?, ?, "
                "?)",
                makeId, mail.sender, mail.recipient, int64_t(mail.subscribe), now))
            return failure(connection, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(connection, "cannot commit the mails");
    return {};
}

platform::Result<std::optional<std::string>> SqliteStorage::shareAnswer(
    const std::string& signature, int64_t since)
{
    std::lock_guard lock(mutex);
    auto statement = run(
        connection, "SELECT answer FROM shares WHERE signature = ? AND created_at > ?", signature, since);
    if (!statement) return failure(connection, "cannot look for the share");
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return std::optional<std::string>();
    if (step != SQLITE_ROW) return failure(connection, "cannot look for the share");
    return std::optional(column(statement.get(), 0));
}

platform::Result<int> SqliteStorage::sharesSince(int64_t makeId, int64_t since)
{
    std::lock_guard lock(mutex);
    auto statement
        = run(connection, "SELECT COUNT(*) FROM shares WHERE make_id = ? AND created_at > ?", makeId, since);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return failure(connection, "cannot count the shares");
    return int(sqlite3_column_int64(statement.get(), 0));
}

platform::Result<bool> SqliteStorage::addShare(int64_t makeId, const std::string& signature,
    const std::string& answer, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(mutex);
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start storing the share");
    if (!execute(connection,
            "INSERT INTO shares (signature, make_id, answer, created_at) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (signature) DO NOTHING",
            signature, makeId, answer, now))
        return failure(connection, "cannot store the share");
    if (sqlite3_changes(connection) == 0) return false;
    for (const auto& mail : mails) {
        if (!execute(connection,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) SELECT ?, ?, ?, ?, ? "
                "WHERE NOT EXISTS (SELECT 1 FROM outbox WHERE make_id = ? AND recipient = ?)",
                makeId, mail.sender, mail.recipient, int64_t(mail.subscribe), now, makeId, mail.recipient))
            return failure(connection, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(connection, "cannot commit the share");
    return true;
}

platform::Result<std::vector<Storage::PendingMail>> SqliteStorage::pendingMails(int limit, int maxAttempts)
{
    std::lock_guard lock(mutex);
    std::vector<PendingMail> mails;
    auto statement = run(connection,
        "SELECT o.id, o.sender, o.recipient, m.make_key FROM outbox o JOIN makes m ON m.id = o.make_id "
        "WHERE o.delivered_at IS NULL AND o.attempts < ? ORDER BY o.id LIMIT ?",
        int64_t(maxAttempts), int64_t(limit));
    if (!statement) return failure(connection, "cannot read the outbox");
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        mails.push_back({ sqlite3_column_int64(statement.get(), 0), column(statement.get(), 1),
            column(statement.get(), 2), column(statement.get(), 3) });
    if (step != SQLITE_DONE) return failure(connection, "cannot read the outbox");
    return mails;
}

void SqliteStorage::markDelivered(int64_t mailId, int64_t now)
{
    std::lock_guard lock(mutex);
    execute(
        connection, "UPDATE outbox SET delivered_at = ?, attempts = attempts + 1 WHERE id = ?", now, mailId);
}

void SqliteStorage::markAttempted(int64_t mailId)
{
    std::lock_guard lock(mutex);
    execute(connection, "UPDATE outbox SET attempts = attempts + 1 WHERE id = ?", mailId);
}

platform::Result<std::vector<std::string>> SqliteStorage::namedBlobs()
{
    std::lock_guard lock(mutex);
    auto statement = run(connection,
        "SELECT blob FROM actors UNION ALL SELECT thumbnail FROM makes UNION ALL SELECT video FROM "
        "render_jobs WHERE video != '' UNION ALL SELECT poster FROM render_jobs WHERE poster != ''");
    if (!statement) return failure(connection, "cannot list the named blobs");
    std::vector<std::string> names;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        names.push_back(column(statement.get(), 0));
    if (step != SQLITE_DONE) return failure(connection, "cannot list the named blobs");
    return names;
}

}
