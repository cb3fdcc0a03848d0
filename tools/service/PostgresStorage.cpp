/*
 * Keeps actors, makes, render jobs and outgoing mails as rows in PostgreSQL, and their pictures
 * and videos as files in a blob folder. Methods that use the connection take the one mutex first,
 * since a libpq connection serves one thread at a time. Files are written before the row that
 * names them and removed again when the row cannot be stored, so a row does not point at a file
 * that was never written. A render job goes from queued to rendering under a timed lease, then to
 * done, back to queued or to failed.
 */
#include "PostgresStorage.h"

#include <libpq-fe.h>
#include <platform/Files.h>

namespace service {

extern const char* const PG_SCHEMA_SQL;

namespace {

    struct ResultDeleter {
        void operator()(PGresult* result) const { PQclear(result); }
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;

    std::string text(int64_t number) { return std::to_string(number); }
    const std::string& text(const std::string& value) { return value; }

    /// One statement with its values as parameters.
    template <typename... Values> Result run(PGconn* db, const char* sql, const Values&... values)
    {
        // The leading empty string and the extra parameter slot keep the arrays from having size
        // zero when a statement has no values. `texts` owns the strings `params` points to, so it
        // must live through the call.
        const std::string texts[] = { std::string(), text(values)... };
        const char* params[sizeof...(Values) + 1] {};
        for (size_t i = 0; i < sizeof...(Values); ++i)
            params[i] = texts[i + 1].c_str();
        return Result(PQexecParams(db, sql, int(sizeof...(Values)), nullptr, params, nullptr, nullptr, 0));
    }

    bool ok(const Result& result)
    {
        if (!result) return false;
        const auto status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    int changed(const Result& result) { return ok(result) ? std::atoi(PQcmdTuples(result.get())) : 0; }
    bool hasRow(const Result& result) { return ok(result) && PQntuples(result.get()) > 0; }
    std::string value(const Result& result, int row, int column)
    {
        // The length is passed along so the text is taken whole; an SQL NULL comes back as an
        // empty string.
        return std::string(
            PQgetvalue(result.get(), row, column), size_t(PQgetlength(result.get(), row, column)));
    }
    int64_t number(const Result& result, int row, int column)
    {
        // stoll throws on text that is not a number, so use this on columns that cannot be NULL.
        return std::stoll(value(result, row, column));
    }

    platform::Error failure(PGconn* db, const std::string& what)
    {
        std::string reason = PQerrorMessage(db);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        return platform::Error { what + ": " + reason };
    }

    /// Rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(PGconn* db)
            : m_db(db)
            , m_open(ok(Result(PQexec(db, "BEGIN"))))
        {
        }
        ~Transaction()
        {
            // Runs on an early return, so a method can leave half way without undoing its rows
            // itself.
            if (m_open) Result(PQexec(m_db, "ROLLBACK"));
        }
        bool open() const { return m_open; }
        bool commit()
        {
            // A COMMIT that failed leaves the transaction marked open, so the destructor still
            // sends a ROLLBACK.
            m_open = !ok(Result(PQexec(m_db, "COMMIT")));
            return !m_open;
        }

    private:
        PGconn* m_db;
        bool m_open;
    };

}

PostgresStorage::PostgresStorage(PGconn* db, const std::string& blobFolder)
    : m_db(db)
    , m_blobs(blobFolder)
{
}

PostgresStorage::~PostgresStorage() { PQfinish(m_db); }

platform::Result<std::unique_ptr<Storage>> PostgresStorage::open(
    const std::string& url, const std::string& blobFolder)
{
    if (auto made = platform::files::createDirectories(blobFolder); !made)
        return platform::Error { made.error() };
    // Owns the connection until the end, so the early returns close it. PQconnectdb returns an
    // object even for a failed connection, and that needs PQfinish too.
    std::unique_ptr<PGconn, void (*)(PGconn*)> db(PQconnectdb(url.c_str()), PQfinish);
    // The message names the server's reason, never the address (it may hold a password).
    if (!db || PQstatus(db.get()) != CONNECTION_OK)
        return failure(db.get(), "cannot connect to the database");
    Result(PQexec(db.get(), "SET client_min_messages = warning"));
    {
        // Two instances starting at once on an empty database: one applies the schema.
        Transaction transaction(db.get());
        if (!transaction.open()) return failure(db.get(), "cannot start reading the schema");
        // The lock is held until the transaction ends, so a second instance waits here and then
        // finds the schema already in place. The number only has to be the same in all instances.
        Result(PQexec(db.get(), "SELECT pg_advisory_xact_lock(7011)"));
        // to_regclass gives NULL for a missing table rather than an error, which would abort the
        // transaction.
        Result exists(PQexec(db.get(), "SELECT to_regclass('schema_version') IS NOT NULL"));
        if (!hasRow(exists)) return failure(db.get(), "cannot read the schema version");
        if (value(exists, 0, 0) != "t") {
            // The schema file is this program's own text, never outside input.
            if (!ok(Result(PQexec(db.get(), PG_SCHEMA_SQL))))
                return failure(db.get(), "cannot apply the schema");
        } else {
            Result version(PQexec(db.get(), "SELECT version FROM schema_version"));
            if (!hasRow(version)) return failure(db.get(), "cannot read the schema version");
            const int64_t found = number(version, 0, 0);
            if (found != SCHEMA_VERSION)
                return platform::Error { "the database has schema version " + std::to_string(found)
                    + ", this service knows " + std::to_string(SCHEMA_VERSION) };
        }
        if (!transaction.commit()) return failure(db.get(), "cannot commit the schema");
    }
    return std::unique_ptr<Storage>(new PostgresStorage(db.release(), blobFolder));
}

platform::Status PostgresStorage::addActor(
    const std::string& publicId, const std::vector<uint8_t>& png, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // The random part gives each call its own file, so removing it after a refused insert cannot
    // hit a file from an earlier call with the same id.
    const std::string blob = "actor-" + publicId + "-" + randomToken() + ".png";
    if (auto written = m_blobs.put(blob, png); !written) return written;
    if (!ok(run(m_db, "INSERT INTO actors (public_id, blob, created_at) VALUES ($1, $2, $3)", publicId, blob,
            now))) {
        auto error = failure(m_db, "cannot store the actor");
        (void)m_blobs.remove(blob);
        return error;
    }
    return {};
}

// Takes no lock itself: `actorBlob` locks the mutex, and one thread must not lock it twice.
bool PostgresStorage::actorExists(const std::string& publicId) { return actorBlob(publicId).has_value(); }

std::optional<std::string> PostgresStorage::actorBlob(const std::string& publicId)
{
    std::lock_guard lock(m_mutex);
    auto result = run(m_db, "SELECT blob FROM actors WHERE public_id = $1", publicId);
    if (!hasRow(result)) return std::nullopt;
    return value(result, 0, 0);
}

platform::Status PostgresStorage::addMake(const std::string& key, const std::string& templateId,
    int64_t categoryId, bool finalized, const std::vector<Casting>& castings,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    std::lock_guard lock(m_mutex);
    const std::string blob = "thumbnail-" + key + "-" + randomToken() + ".jpg";
    if (auto written = m_blobs.put(blob, jpeg); !written) return written;
    // Covers the file only; the rows are rolled back by `transaction` on the same return.
    auto undo = [&](platform::Error error) {
        (void)m_blobs.remove(blob);
        return error;
    };
    Transaction transaction(m_db);
    if (!transaction.open()) return undo(failure(m_db, "cannot start storing the make"));
    auto made = run(m_db,
        "INSERT INTO makes (make_key, template_id, category_id, finalized, thumbnail, created_at) VALUES "
        "($1, $2, $3, $4, $5, $6) RETURNING id",
        key, templateId, categoryId, std::string(finalized ? "true" : "false"), blob, now);
    if (!hasRow(made)) return undo(failure(m_db, "cannot store the make"));
    const int64_t makeId = number(made, 0, 0);
    int64_t position = 0;
    for (const auto& casting : castings) {
        // The actor's row id is looked up by public id within the insert. An unknown id selects no
        // row, so 0 rows change and the whole make is given up. Positions run 0, 1, 2 in the order
        // of `castings`.
        if (changed(run(m_db,
                "INSERT INTO castings (make_id, position, role_id, actor_id) SELECT $1, $2, $3, id FROM "
                "actors "
                "WHERE public_id = $4",
                makeId, position++, casting.roleId, casting.actorPublicId))
            != 1)
            return undo(failure(m_db, "cannot store a casting"));
    }
    if (!transaction.commit()) return undo(failure(m_db, "cannot commit the make"));
    return {};
}

std::optional<Storage::Make> PostgresStorage::findMake(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto result = run(m_db, "SELECT id, template_id, thumbnail FROM makes WHERE make_key = $1", key);
    if (!hasRow(result)) return std::nullopt;
    return Make { number(result, 0, 0), value(result, 0, 1), value(result, 0, 2) };
}

platform::Status PostgresStorage::addRenderRequest(int64_t makeId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // A make has at most one job: asking again succeeds and leaves the existing job as it is,
    // whether queued, done or failed.
    if (!ok(run(m_db,
            "INSERT INTO render_jobs (make_id, state, requested_at, updated_at) VALUES ($1, 'queued', $2, "
            "$2) "
            "ON CONFLICT (make_id) DO NOTHING",
            makeId, now)))
        return failure(m_db, "cannot record the render request");
    return {};
}

// Hands out the due job with the lowest id, or nothing when there is none or the database fails. A
// job left in 'rendering' past its lease counts as due again, so a worker that died does not hold
// it for ever.
std::optional<Storage::RenderJob> PostgresStorage::takeRenderJob(
    const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (!transaction.open()) return std::nullopt;
    // Jobs whose lease ran out on their last attempt end here; the pick below does not look at
    // attempts and would hand them out again.
    run(m_db,
        "UPDATE render_jobs SET state = 'failed', reason = 'the render stopped before it finished', "
        "updated_at = $1 "
        "WHERE id IN (SELECT id FROM render_jobs WHERE state = 'rendering' AND lease_until < $1 AND attempts "
        ">= $2 "
        "FOR UPDATE SKIP LOCKED)",
        now, int64_t(maxAttempts));
    // Rows another worker is taking right now are skipped, not waited for.
    auto picked = run(m_db,
        "SELECT id, make_id, attempts FROM render_jobs WHERE (state = 'queued' AND lease_until <= $1) OR "
        "(state = 'rendering' AND lease_until < $1) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED",
        now);
    if (!hasRow(picked)) {
        // Commits even without a job, or the jobs just marked as failed would be rolled back.
        transaction.commit();
        return std::nullopt;
    }
    RenderJob job;
    job.id = number(picked, 0, 0);
    job.makeId = number(picked, 0, 1);
    // The row still holds the count from before this attempt; the update below adds the same 1,
    // and the row lock keeps the two equal.
    job.attempts = int(number(picked, 0, 2)) + 1;
    // With `now` at 1000000 and a lease of 600000 the job is this worker's until 1600000; after
    // that another call may take it.
    if (changed(run(m_db,
            "UPDATE render_jobs SET state = 'rendering', attempts = attempts + 1, lease_until = $1, worker = "
            "$2, "
            "updated_at = $3 WHERE id = $4",
            now + leaseMillis, worker, now, job.id))
        != 1)
        return std::nullopt;
    auto castings = run(m_db,
        "SELECT c.role_id, a.blob FROM castings c JOIN actors a ON a.id = c.actor_id WHERE c.make_id = $1 "
        "ORDER BY c.position",
        job.makeId);
    if (!ok(castings)) return std::nullopt;
    for (int row = 0; row < PQntuples(castings.get()); ++row)
        job.roleBlobs.emplace_back(value(castings, row, 0), value(castings, row, 1));
    if (!transaction.commit()) return std::nullopt;
    return job;
}

// Returns false when the job is no longer this worker's, for example because its lease ran out and
// another worker took it. The lease time itself is not compared, so a late result still counts if
// nobody took the job over.
bool PostgresStorage::finishRenderJob(int64_t jobId, const std::string& worker,
    const std::vector<uint8_t>& mp4, const std::vector<uint8_t>& jpeg, int64_t now)
{
    std::lock_guard lock(m_mutex);
    const std::string token = randomToken();
    const std::string video = "video-" + token + ".mp4", poster = "poster-" + token + ".jpg";
    if (!m_blobs.put(video, mp4)) return false;
    if (!m_blobs.put(poster, jpeg)) {
        (void)m_blobs.remove(video);
        return false;
    }
    if (changed(run(m_db,
            "UPDATE render_jobs SET state = 'done', video = $1, poster = $2, reason = '', updated_at = $3 "
            "WHERE id = $4 AND worker = $5 AND state = 'rendering'",
            video, poster, now, jobId, worker))
        != 1) {
        (void)m_blobs.remove(video);
        (void)m_blobs.remove(poster);
        return false;
    }
    return true;
}

// Changes nothing when the job has passed to another worker. With a limit of 3, a failure on
// attempt 2 queues the job again and one on attempt 3 ends it. For a queued job `lease_until` is
// the earliest time it may be taken, so `retryMillis` delays the next attempt.
void PostgresStorage::failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason,
    int maxAttempts, int64_t now, int64_t retryMillis)
{
    std::lock_guard lock(m_mutex);
    run(m_db,
        "UPDATE render_jobs SET state = CASE WHEN attempts >= $1 THEN 'failed' ELSE 'queued' END, reason = "
        "$2, "
        "lease_until = $3, updated_at = $4 WHERE id = $5 AND worker = $6 AND state = 'rendering'",
        int64_t(maxAttempts), reason.substr(0, 500), now + retryMillis, now, jobId, worker);
}

std::optional<Storage::RenderStatus> PostgresStorage::renderStatus(int64_t makeId)
{
    std::lock_guard lock(m_mutex);
    auto result = run(
        m_db, "SELECT state, attempts, reason, video, poster FROM render_jobs WHERE make_id = $1", makeId);
    if (!hasRow(result)) return std::nullopt;
    RenderStatus status;
    const std::string state = value(result, 0, 0);
    // A state this code does not know reads as Queued.
    status.state = state == "done" ? RenderState::Done
        : state == "failed"        ? RenderState::Failed
        : state == "rendering"     ? RenderState::Rendering
                                   : RenderState::Queued;
    status.attempts = int(number(result, 0, 1));
    status.reason = value(result, 0, 2);
    status.video = value(result, 0, 3);
    status.poster = value(result, 0, 4);
    return status;
}

platform::Status PostgresStorage::addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (!transaction.open()) return failure(m_db, "cannot start storing the mails");
    // One transaction for the whole list: if one mail is refused, none is queued.
    for (const auto& mail : mails) {
        if (!ok(run(m_db,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) VALUES ($1, $2, $3, "
                "$4, $5)",
                makeId, mail.sender, mail.recipient, std::string(mail.subscribe ? "true" : "false"), now)))
            return failure(m_db, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(m_db, "cannot commit the mails");
    return {};
}

std::vector<Storage::PendingMail> PostgresStorage::pendingMails(int limit, int maxAttempts)
{
    std::lock_guard lock(m_mutex);
    std::vector<PendingMail> mails;
    // Oldest first; a mail that has used up `maxAttempts` stays in the table but is no longer
    // listed.
    auto result = run(m_db,
        "SELECT o.id, o.sender, o.recipient, m.make_key FROM outbox o JOIN makes m ON m.id = o.make_id "
        "WHERE o.delivered_at IS NULL AND o.attempts < $1 ORDER BY o.id LIMIT $2",
        int64_t(maxAttempts), int64_t(limit));
    if (!ok(result)) return mails;
    for (int row = 0; row < PQntuples(result.get()); ++row)
        mails.push_back(
            { number(result, row, 0), value(result, row, 1), value(result, row, 2), value(result, row, 3) });
    return mails;
}

void PostgresStorage::markDelivered(int64_t mailId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    // Setting `delivered_at` takes the mail off the pending list; the successful try is counted
    // too.
    run(m_db, "UPDATE outbox SET delivered_at = $1, attempts = attempts + 1 WHERE id = $2", now, mailId);
}

void PostgresStorage::markAttempted(int64_t mailId)
{
    std::lock_guard lock(m_mutex);
    run(m_db, "UPDATE outbox SET attempts = attempts + 1 WHERE id = $1", mailId);
}

platform::Result<std::vector<uint8_t>> PostgresStorage::readBlob(const std::string& name)
{
    return m_blobs.read(name);
}

}
