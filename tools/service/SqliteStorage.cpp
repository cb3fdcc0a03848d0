/*
 * Keeps makes, castings, actors, render jobs and outgoing mails in one SQLite database, and the
 * picture and video bytes as blob files beside it. open() prepares the connection and applies the
 * schema to a new database; after that the database methods take m_mutex, because they share one
 * connection and with it one transaction, change count and error text. Files are written before
 * the row that names them and removed again if the row fails. A render job goes from queued to
 * rendering and then to done, failed or back to queued, with the worker's name and a lease
 * deciding who may change it.
 */
#include "SqliteStorage.h"

#include <filesystem>
#include <platform/Files.h>
#include <random>
#include <sqlite3.h>

namespace service {

// Applied by open() when user_version is 0. It has to set user_version to SCHEMA_VERSION itself,
// since open() does not, and a version left at 0 would make the next open apply it again.
extern const char* const SCHEMA_SQL;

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
        // IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be
        // changed by another connection before it writes.
        explicit Transaction(sqlite3* db)
            : m_db(db)
            , m_open(execute(db, "BEGIN IMMEDIATE"))
        {
        }
        ~Transaction()
        {
            if (m_open) execute(m_db, "ROLLBACK");
        }
        bool open() const { return m_open; }
        bool commit()
        {
            // A failed COMMIT leaves the transaction marked open, and the destructor then rolls it
            // back.
            m_open = !execute(m_db, "COMMIT");
            return !m_open;
        }

    private:
        sqlite3* m_db;
        bool m_open;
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

// Takes over the connection, which the destructor closes. The blob store is built from m_folder
// because the parameter has been moved from, so m_folder must be declared before m_blobs.
SqliteStorage::SqliteStorage(sqlite3* db, std::string folder)
    : m_db(db)
    , m_folder(std::move(folder))
    , m_blobs(m_folder + "/blobs")
{
}

SqliteStorage::~SqliteStorage() { sqlite3_close_v2(m_db); }

platform::Result<std::unique_ptr<Storage>> SqliteStorage::open(const std::string& folder)
{
    // Comes first because SQLite creates the database file but not the folder it lies in.
    if (auto made = platform::files::createDirectories(folder + "/blobs"); !made)
        return platform::Error { made.error() };
    sqlite3* raw = nullptr;
    const std::string path = folder + "/service.db";
    if (sqlite3_open_v2(
            path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open usually still returns a handle that holds the reason, so it is read before
        // the handle is closed. A null handle means SQLite could not allocate one; closing null
        // does nothing.
        std::string reason = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close_v2(raw);
        return platform::Error { "cannot open the database: " + reason };
    }
    // Closes the connection on each early return below, until release() hands it on.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    // Waits up to 5 seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db.get(), 5000);
    {
        // journal_mode answers with a row; run it to the end.
        auto mode = run(db.get(), "PRAGMA journal_mode = WAL");
        if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW || column(mode.get(), 0) != "wal")
            return failure(db.get(), "cannot use the write-ahead log");
    }
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it is set
    // at each open and before the schema's BEGIN.
    execute(db.get(), "PRAGMA foreign_keys = ON");
    auto version = run(db.get(), "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        return failure(db.get(), "cannot read the schema version");
    const int64_t found = sqlite3_column_int64(version.get(), 0);
    // Ends this read before the schema script opens its own transaction.
    version.reset();
    // SQLite reports 0 for a database that has not been given a version, as a newly created one.
    if (found == 0) {
        // The schema file is this program's own text, never outside input.
        char* message = nullptr;
        // In one transaction, so a script that fails halfway leaves the version at 0 and the next
        // open starts afresh.
        const std::string script = std::string("BEGIN;\n") + SCHEMA_SQL + "\nCOMMIT;";
        if (sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The message belongs to SQLite: it is copied first, then freed.
            std::string reason = message ? message : "unknown";
            sqlite3_free(message);
            // sqlite3_exec stops at the first error and leaves the script's BEGIN open.
            execute(db.get(), "ROLLBACK");
            return platform::Error { "cannot apply the schema: " + reason };
        }
    } else if (found != SCHEMA_VERSION) {
        // Only an exact match is accepted; an older database is refused as well, not upgraded.
        return platform::Error { "the database has schema version " + std::to_string(found)
            + ", this service knows " + std::to_string(SCHEMA_VERSION) };
    }
    return std::unique_ptr<Storage>(new SqliteStorage(db.release(), folder));
}

platform::Status SqliteStorage::writeBlob(const std::string& name, const std::vector<uint8_t>& bytes)
{
    return m_blobs.put(name, bytes);
}

platform::Status SqliteStorage::addActor(
    const std::string& publicId, const std::vector<uint8_t>& png, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // Each write has a file of its own, so undoing a failed one never touches another row's file.
    const std::string blob = "actor-" + publicId + "-" + randomToken() + ".png";
    // The file comes before the row, so a stored row does not name a file that was still to be
    // written.
    if (auto written = writeBlob(blob, png); !written) return written;
    if (!execute(
            m_db, "INSERT INTO actors (public_id, blob, created_at) VALUES (?, ?, ?)", publicId, blob, now)) {
        auto error = failure(m_db, "cannot store the actor");
        (void)m_blobs.remove(blob);
        return error;
    }
    return {};
}

bool SqliteStorage::actorExists(const std::string& publicId) { return actorBlob(publicId).has_value(); }

std::optional<std::string> SqliteStorage::actorBlob(const std::string& publicId)
{
    std::lock_guard lock(m_mutex);
    auto statement = run(m_db, "SELECT blob FROM actors WHERE public_id = ?", publicId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
    // Copied out before the statement goes, as SQLite's own text dies with it.
    return column(statement.get(), 0);
}

// Stores the make and its castings together or not at all. The thumbnail lies outside the database
// transaction, so it is undone by hand.
platform::Status SqliteStorage::addMake(const std::string& key, const std::string& templateId,
    int64_t categoryId, bool finalized, const std::vector<Casting>& castings,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    std::lock_guard lock(m_mutex);
    const std::string blob = "thumbnail-" + key + "-" + randomToken() + ".jpg";
    if (auto written = writeBlob(blob, jpeg); !written) return written;
    // Removes only the file; the rows go when the transaction is destroyed without a commit. The
    // error passed in is made before that rollback, so it still describes the failed statement.
    auto undo = [&](platform::Error error) {
        (void)m_blobs.remove(blob);
        return error;
    };
    Transaction transaction(m_db);
    if (!transaction.open()) return undo(failure(m_db, "cannot start storing the make"));
    if (!execute(m_db,
            "INSERT INTO makes (make_key, template_id, category_id, finalized, thumbnail, created_at) VALUES "
            "(?, ?, ?, ?, ?, ?)",
            key, templateId, categoryId, int64_t(finalized), blob, now))
        return undo(failure(m_db, "cannot store the make"));
    // The connection remembers only its last insert, so this must come before the castings are
    // inserted and under the same lock.
    const int64_t makeId = sqlite3_last_insert_rowid(m_db);
    int64_t position = 0;
    for (const auto& casting : castings) {
        // For an unknown actor the SELECT finds nothing and the insert succeeds with no row, so
        // the change count must be checked too. Positions run from 0 in the order given: three
        // castings get 0, 1 and 2.
        if (!execute(m_db,
                "INSERT INTO castings (make_id, position, role_id, actor_id) "
                "SELECT ?, ?, ?, id FROM actors WHERE public_id = ?",
                makeId, position++, casting.roleId, casting.actorPublicId)
            || sqlite3_changes(m_db) != 1)
            return undo(failure(m_db, "cannot store a casting"));
    }
    if (!transaction.commit()) return undo(failure(m_db, "cannot commit the make"));
    return {};
}

std::optional<Storage::Make> SqliteStorage::findMake(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto statement = run(m_db, "SELECT id, template_id, thumbnail FROM makes WHERE make_key = ?", key);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
    return Make { sqlite3_column_int64(statement.get(), 0), column(statement.get(), 1),
        column(statement.get(), 2) };
}

platform::Status SqliteStorage::addRenderRequest(int64_t makeId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // A make has at most one job. Asking again succeeds and changes nothing, even when the job is
    // done or failed. The insert leaves lease_until to the schema's default, which must not lie
    // after now or the job would not be picked.
    if (!execute(m_db,
            "INSERT INTO render_jobs (make_id, state, requested_at, updated_at) VALUES (?, 'queued', ?, ?) "
            "ON CONFLICT (make_id) DO NOTHING",
            makeId, now, now))
        return failure(m_db, "cannot record the render request");
    return {};
}

// Hands the caller one job under a lease. An empty result means either no work or a database
// failure, and the caller cannot tell which.
std::optional<Storage::RenderJob> SqliteStorage::takeRenderJob(
    const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts)
{
    std::lock_guard lock(m_mutex);
    // Picking and marking happen under one write lock, so two workers on the same database cannot
    // take the same job.
    Transaction transaction(m_db);
    if (!transaction.open()) return std::nullopt;
    // A lease that ran out on the last attempt: the worker died each time; nobody takes it again.
    execute(m_db,
        "UPDATE render_jobs SET state = 'failed', reason = 'the render stopped before it finished', "
        "updated_at = ? WHERE state = 'rendering' AND lease_until < ? AND attempts >= ?",
        now, now, int64_t(maxAttempts));
    // For a queued job lease_until is the earliest time to try it, for a running one the end of
    // its lease. A job taken at 1000000 with a lease of 900000 is free to others from 1900001. The
    // lowest id, the oldest job, goes first.
    auto pick = run(m_db,
        "SELECT id, make_id, attempts FROM render_jobs WHERE (state = 'queued' AND lease_until <= ?) OR "
        "(state = 'rendering' AND lease_until < ?) ORDER BY id LIMIT 1",
        now, now);
    if (!pick || sqlite3_step(pick.get()) != SQLITE_ROW) {
        // Committed even without a job, or the jobs just marked failed above would be rolled back.
        transaction.commit();
        return std::nullopt;
    }
    RenderJob job;
    job.id = sqlite3_column_int64(pick.get(), 0);
    job.makeId = sqlite3_column_int64(pick.get(), 1);
    // Counts the attempt now starting, matching the UPDATE below: a stored 0 is returned and saved
    // as 1.
    job.attempts = int(sqlite3_column_int64(pick.get(), 2)) + 1;
    // Ends the read before the same row is updated.
    pick.reset();
    if (!execute(m_db,
            "UPDATE render_jobs SET state = 'rendering', attempts = attempts + 1, lease_until = ?, worker = "
            "?, "
            "updated_at = ? WHERE id = ?",
            now + leaseMillis, worker, now, job.id))
        return std::nullopt;
    // Ordered by position because the order of the heads is the order the castings were given in.
    auto castings = run(m_db,
        "SELECT c.role_id, a.blob FROM castings c JOIN actors a ON a.id = c.actor_id WHERE c.make_id = ? "
        "ORDER BY c.position",
        job.makeId);
    while (castings && sqlite3_step(castings.get()) == SQLITE_ROW)
        job.roleBlobs.emplace_back(column(castings.get(), 0), column(castings.get(), 1));
    castings.reset();
    // If the lease could not be saved, the job is not handed out; another worker could take it at
    // the same time.
    if (!transaction.commit()) return std::nullopt;
    return job;
}

// False means that nothing was kept: neither the files nor a change to the job.
bool SqliteStorage::finishRenderJob(int64_t jobId, const std::string& worker, const std::vector<uint8_t>& mp4,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    std::lock_guard lock(m_mutex);
    const std::string token = randomToken();
    const std::string video = "video-" + token + ".mp4", poster = "poster-" + token + ".jpg";
    if (!writeBlob(video, mp4)) return false;
    // The video is already on disk by now and no row names it, so it is removed here.
    if (!writeBlob(poster, jpeg)) {
        (void)m_blobs.remove(video);
        return false;
    }
    // Takes effect only while this worker still holds the job. If the lease ran out and another
    // worker took it, no row changes and the late result is dropped. A lapsed lease that nobody
    // took up still counts.
    if (!execute(m_db,
            "UPDATE render_jobs SET state = 'done', video = ?, poster = ?, reason = '', updated_at = ? "
            "WHERE id = ? AND worker = ? AND state = 'rendering'",
            video, poster, now, jobId, worker)
        || sqlite3_changes(m_db) != 1) {
        (void)m_blobs.remove(video);
        (void)m_blobs.remove(poster);
        return false;
    }
    return true;
}

// Has no effect when the worker no longer holds the job, so a late failure cannot disturb its new
// holder.
void SqliteStorage::failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason,
    int maxAttempts, int64_t now, int64_t retryMillis)
{
    std::lock_guard lock(m_mutex);
    // attempts already includes the one that failed: with a limit of 3, the first and second
    // failures requeue the job and the third ends it. For a requeued job lease_until becomes the
    // retry time, 30 seconds on by default. The reason is cut to 500 bytes.
    execute(m_db,
        "UPDATE render_jobs SET state = CASE WHEN attempts >= ? THEN 'failed' ELSE 'queued' END, reason = ?, "
        "lease_until = ?, updated_at = ? WHERE id = ? AND worker = ? AND state = 'rendering'",
        int64_t(maxAttempts), reason.substr(0, 500), now + retryMillis, now, jobId, worker);
}

std::optional<Storage::RenderStatus> SqliteStorage::renderStatus(int64_t makeId)
{
    std::lock_guard lock(m_mutex);
    auto statement = run(
        m_db, "SELECT state, attempts, reason, video, poster FROM render_jobs WHERE make_id = ?", makeId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
    RenderStatus status;
    const std::string state = column(statement.get(), 0);
    // A state other than the three named counts as queued.
    status.state = state == "done" ? RenderState::Done
        : state == "failed"        ? RenderState::Failed
        : state == "rendering"     ? RenderState::Rendering
                                   : RenderState::Queued;
    status.attempts = int(sqlite3_column_int64(statement.get(), 1));
    status.reason = column(statement.get(), 2);
    // Both names are empty until the job is done, because their columns are filled only by
    // finishRenderJob().
    status.video = column(statement.get(), 3);
    status.poster = column(statement.get(), 4);
    return status;
}

// Queues all the mails or none: an early return rolls back those already inserted. An empty list
// succeeds and stores nothing.
platform::Status SqliteStorage::addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (!transaction.open()) return failure(m_db, "cannot start storing the mails");
    for (const auto& mail : mails) {
        if (!execute(m_db,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) VALUES (?, ?, ?, ?, "
                "?)",
                makeId, mail.sender, mail.recipient, int64_t(mail.subscribe), now))
            return failure(m_db, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(m_db, "cannot commit the mails");
    return {};
}

// Oldest first, at most limit of them. Reading does not reserve a mail, so the caller must mark
// each one or the next call returns it again. A mail that has used up its attempts stays in the
// table but is no longer returned.
std::vector<Storage::PendingMail> SqliteStorage::pendingMails(int limit, int maxAttempts)
{
    std::lock_guard lock(m_mutex);
    std::vector<PendingMail> mails;
    auto statement = run(m_db,
        "SELECT o.id, o.sender, o.recipient, m.make_key FROM outbox o JOIN makes m ON m.id = o.make_id "
        "WHERE o.delivered_at IS NULL AND o.attempts < ? ORDER BY o.id LIMIT ?",
        int64_t(maxAttempts), int64_t(limit));
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        mails.push_back({ sqlite3_column_int64(statement.get(), 0), column(statement.get(), 1),
            column(statement.get(), 2), column(statement.get(), 3) });
    return mails;
}

void SqliteStorage::markDelivered(int64_t mailId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // Setting delivered_at is what takes the mail out of pendingMails(); the successful try is
    // counted as well.
    execute(m_db, "UPDATE outbox SET delivered_at = ?, attempts = attempts + 1 WHERE id = ?", now, mailId);
}

// Records a failed try. The mail stays pending until attempts reaches the limit given to
// pendingMails(): with 3, it is returned at 0, 1 and 2.
void SqliteStorage::markAttempted(int64_t mailId)
{
    std::lock_guard lock(m_mutex);
    execute(m_db, "UPDATE outbox SET attempts = attempts + 1 WHERE id = ?", mailId);
}

platform::Result<std::vector<uint8_t>> SqliteStorage::readBlob(const std::string& name)
{
    // Takes no lock, since it does not use the database connection; a long read does not hold up
    // other calls.
    return m_blobs.read(name);
}

}
