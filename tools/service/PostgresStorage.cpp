/*
 * Keeps actors, makes, render jobs, shares and outgoing mails in PostgreSQL, and their pictures
 * and videos in a blob store that the rows refer to by name. Saving actors and makes, and looking
 * up actors, goes through onSaveLink, which lends out a small pool of connections; the rest shares
 * one main connection under the mutex. Blobs are written before the row that names them and
 * removed again when that row cannot be stored. Render jobs go from queued to rendering to done or
 * failed, held by a worker through a lease that must be renewed.
 */
#include "PostgresStorage.h"

#include <algorithm>
#include <libpq-fe.h>
#include <platform/Files.h>

namespace service {

extern const char* const PG_SCHEMA_SQL;

void PgResultDeleter::operator()(PGresult* result) const { PQclear(result); }

namespace {
    /// From the schema before shares were recorded.
    constexpr const char* MIGRATE_FROM_2 = R"SQL(
CREATE TABLE shares (signature TEXT PRIMARY KEY, make_id BIGINT NOT NULL REFERENCES makes(id),
    answer TEXT NOT NULL, created_at BIGINT NOT NULL);
CREATE INDEX shares_of_make ON shares (make_id, created_at);
CREATE INDEX outbox_of_make ON outbox (make_id, recipient);
UPDATE schema_version SET version = 3;
)SQL";
}

namespace {

    using Result = PgResult;

    // The two overloads turn a statement's values into text for run. A bool would convert to the
    // number overload and arrive as 1 or 0, so callers pass "true" or "false" as strings.
    std::string text(int64_t number) { return std::to_string(number); }
    const std::string& text(const std::string& value) { return value; }

    /// One statement with its values as parameters.
    template <typename... Values> Result run(PGconn* db, const char* sql, const Values&... values)
    {
        // The empty first entry keeps the array from having zero length when a statement has no
        // values, which is why params reads from i + 1. For the values 7 and "a", texts is { "",
        // "7", "a" } and params is { "7", "a", null }. The copies must live until the call below
        // returns, since params only points into them.
        const std::string texts[] = { std::string(), text(values)... };
        const char* params[sizeof...(Values) + 1] {};
        for (size_t i = 0; i < sizeof...(Values); ++i)
            params[i] = texts[i + 1].c_str();
        // With no types given the server infers them from the statement, and the last 0 asks for
        // results as text, which value and number rely on.
        return Result(PQexecParams(db, sql, int(sizeof...(Values)), nullptr, params, nullptr, nullptr, 0));
    }

    bool ok(const Result& result)
    {
        // A null result counts as a failed statement; read also returns null when there is no
        // connection.
        if (!result) return false;
        const auto status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    // A failed statement counts as 0 rows, so a caller comparing with 1 catches both an error and
    // a row that did not match.
    int changed(const Result& result) { return ok(result) ? std::atoi(PQcmdTuples(result.get())) : 0; }
    bool hasRow(const Result& result) { return ok(result) && PQntuples(result.get()) > 0; }
    std::string value(const Result& result, int row, int column)
    {
        // An SQL NULL comes out as an empty string here, the same as empty text.
        return std::string(
            PQgetvalue(result.get(), row, column), size_t(PQgetlength(result.get(), row, column)));
    }
    int64_t number(const Result& result, int row, int column)
    {
        // Throws on text that is not a number, so the row must exist and the column must be a
        // non-null integer.
        return std::stoll(value(result, row, column));
    }

    // Reads the connection's latest error, so it must be called before another statement runs on
    // it. In a return statement this holds even inside a Transaction: the error is built first and
    // the ROLLBACK runs afterwards.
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
        // A failed BEGIN leaves the object not open, and callers must test open() before running
        // statements, which would otherwise each commit on their own.
        explicit Transaction(PGconn* db)
            : connection(db)
            , isOpen(ok(Result(PQexec(db, "BEGIN"))))
        {
        }
        ~Transaction()
        {
            // After a failed statement PostgreSQL refuses all others until the transaction ends,
            // so without this the connection would be useless to its next user.
            if (isOpen) Result(PQexec(connection, "ROLLBACK"));
        }
        bool open() const { return isOpen; }
        bool commit()
        {
            // PostgreSQL answers COMMIT on a transaction with a failed statement by rolling back,
            // without reporting an error. A true result therefore means stored only if the
            // statements before it were checked. When COMMIT itself fails, isOpen stays true and
            // the destructor rolls back.
            isOpen = !ok(Result(PQexec(connection, "COMMIT")));
            return !isOpen;
        }

    private:
        PGconn* connection;
        bool isOpen;
    };

}

// Takes over the open connection, which the destructor closes. The address is kept because save
// connections are opened later, and a count of 0 makes saves share the main connection.
PostgresStorage::PostgresStorage(
    PGconn* db, std::string address, std::unique_ptr<BlobStore> blobs, size_t saveConnections)
    : connection(db)
    , blobStore(std::move(blobs))
    , url(std::move(address))
    , mostLinks(saveConnections)
{
}

namespace {

    /// An answered save is on the server's disk, whatever the server's default says.
    void startSession(PGconn* db)
    {
        // These settings belong to the session and are lost when a connection is reset, so this
        // must run after every successful connect or reset.
        PQclear(PQexec(db, "SET client_min_messages = warning; SET synchronous_commit = on"));
    }

    // The caller must have the connection to itself. After a success has set the delay to 100 ms,
    // failures in a row hold off the next try for 100, 200, 400, 800 and then 1000 ms each.
    bool reconnect(
        PGconn* db, std::chrono::steady_clock::time_point& nextConnect, std::chrono::milliseconds& backoff)
    {
        // This is the status libpq last noticed: a connection the server has dropped still passes
        // until a statement fails on it, which is why the reading methods retry once.
        if (PQstatus(db) == CONNECTION_OK) return true;
        // A database that restarted or went away: try again, but not more often than the backoff
        // says, so a dead server is not hammered by every request.
        const auto now = std::chrono::steady_clock::now();
        if (now < nextConnect) return false;
        PQreset(db);
        if (PQstatus(db) == CONNECTION_OK) {
            backoff = std::chrono::milliseconds(100);
            startSession(db);
            return true;
        }
        nextConnect = now + backoff;
        backoff = std::min<std::chrono::milliseconds>(backoff * 2, std::chrono::milliseconds(1000));
        return false;
    }

}

// The caller must hold the mutex, as the main connection and its backoff are shared.
bool PostgresStorage::connected() { return reconnect(connection, nextConnect, reconnectDelay); }

platform::Error PostgresStorage::away() const { return failure(connection, "the database is not reachable"); }

PostgresStorage::~PostgresStorage()
{
    // Only links that have been handed back are in this list, so no onSaveLink call may still be
    // running.
    for (auto& link : idleLinks)
        PQfinish(link->db);
    PQfinish(connection);
}

// Lends a connection to the work for the length of the call and returns the work's status. It
// blocks while all links are in use. The work must use the connection it is given and not call the
// storage's other methods: without save connections it runs with the mutex held, and those would
// lock it again.
platform::Status PostgresStorage::onSaveLink(const std::function<platform::Status(PGconn*)>& work)
{
    if (mostLinks == 0) {
        std::lock_guard lock(mutex);
        if (!connected()) return away();
        return work(connection);
    }
    std::unique_ptr<Link> link;
    {
        std::unique_lock lock(linksMutex);
        // openedLinks counts links lent out as well as idle ones. With mostLinks at 2 and both
        // lent out, a third caller sleeps here until one comes back.
        linkFreed.wait(lock, [&] { return !idleLinks.empty() || openedLinks < mostLinks; });
        if (!idleLinks.empty()) {
            link = std::move(idleLinks.back());
            idleLinks.pop_back();
        } else {
            // The place is counted under the lock but the connection is opened after it is
            // released, so the limit holds while a slow connect keeps nobody else waiting.
            ++openedLinks;
        }
    }
    if (!link) {
        // Opened when first needed; one that cannot connect now is reset later, with its backoff.
        link = std::make_unique<Link>();
        // libpq returns null only when it cannot allocate the connection; any other failure gives
        // an object that can be reset later.
        link->db = PQconnectdb(url.c_str());
        if (link->db && PQstatus(link->db) == CONNECTION_OK)
            startSession(link->db);
        else
            link->nextConnect = std::chrono::steady_clock::now() + link->backoff;
    }
    // The error text is read here, while the link is still out of the pool and no other thread can
    // use it.
    platform::Status done = !link->db ? platform::Status(platform::Error { "the database is not reachable" })
        : reconnect(link->db, link->nextConnect, link->backoff)
        ? work(link->db)
        : platform::Status(failure(link->db, "the database is not reachable"));
    std::lock_guard lock(linksMutex);
    if (link->db) {
        // A link that failed to connect goes back as well, keeping its backoff for whoever takes
        // it next.
        idleLinks.push_back(std::move(link));
    } else {
        // There is nothing to put back, so the place is given up and a later call may open a new
        // connection.
        --openedLinks;
    }
    linkFreed.notify_one();
    return done;
}

platform::Result<std::unique_ptr<Storage>> PostgresStorage::open(
    const std::string& url, const std::string& blobFolder, size_t saveConnections)
{
    // A folder that cannot be made ready ends the opening before any connection to the database is
    // tried.
    if (auto made = FolderBlobStore(blobFolder).create(); !made) return platform::Error { made.error() };
    return open(url, std::make_unique<FolderBlobStore>(blobFolder), saveConnections);
}

// Connects, then creates, upgrades or checks the schema in one transaction, and only then builds
// the storage. Schema changes roll back in PostgreSQL like any others, so a failure halfway leaves
// the database as it was.
platform::Result<std::unique_ptr<Storage>> PostgresStorage::open(
    const std::string& url, std::unique_ptr<BlobStore> blobs, size_t saveConnections)
{
    // Closes the connection on each early return, until release hands it to the storage at the
    // end.
    std::unique_ptr<PGconn, void (*)(PGconn*)> db(PQconnectdb(url.c_str()), PQfinish);
    // The message names the server's reason, never the address (it may hold a password).
    if (!db || PQstatus(db.get()) != CONNECTION_OK)
        return failure(db.get(), "cannot connect to the database");
    startSession(db.get());
    {
        // Two instances starting at once on an empty database: one applies the schema.
        Transaction transaction(db.get());
        if (!transaction.open()) return failure(db.get(), "cannot start reading the schema");
        // The lock is let go when the transaction ends. A second instance waits here and then
        // finds the tables the first one committed.
        PQclear(PQexec(db.get(), "SELECT pg_advisory_xact_lock(7011)"));
        // to_regclass gives NULL for a missing table, where selecting from it would raise an error
        // and spoil the transaction.
        Result exists(PQexec(db.get(), "SELECT to_regclass('schema_version') IS NOT NULL"));
        if (!hasRow(exists)) return failure(db.get(), "cannot read the schema version");
        // PostgreSQL sends a boolean as the text "t" or "f".
        if (value(exists, 0, 0) != "t") {
            // The schema file is this program's own text, never outside input.
            if (!ok(Result(PQexec(db.get(), PG_SCHEMA_SQL))))
                return failure(db.get(), "cannot apply the schema");
        } else {
            Result version(PQexec(db.get(), "SELECT version FROM schema_version"));
            if (!hasRow(version)) return failure(db.get(), "cannot read the schema version");
            const int64_t found = number(version, 0, 0);
            if (found == 2 && !ok(Result(PQexec(db.get(), MIGRATE_FROM_2))))
                return failure(db.get(), "cannot bring the schema up to date");
            // found still holds the version read before the upgrade, so 2 must pass here too. Any
            // other version that is not SCHEMA_VERSION is refused and the database left unchanged.
            if (found != SCHEMA_VERSION && found != 2)
                return platform::Error { "the database has schema version " + std::to_string(found)
                    + ", this service knows " + std::to_string(SCHEMA_VERSION) };
        }
        if (!transaction.commit()) return failure(db.get(), "cannot commit the schema");
    }
    return std::unique_ptr<Storage>(
        new PostgresStorage(db.release(), url, std::move(blobs), saveConnections));
}

platform::Status PostgresStorage::addActor(
    const std::string& publicId, const std::vector<uint8_t>& png, int64_t now)
{
    // The random part gives each save a blob name of its own. If a second save of the same id is
    // rejected, removing its blob cannot touch the one the first row names.
    const std::string blob = "actor-" + publicId + "-" + randomToken() + ".png";
    // Written first, so that a stored row does not name a blob that was never written.
    if (auto written = blobStore->put(blob, png); !written) return written;
    auto stored = onSaveLink([&](PGconn* db) -> platform::Status {
        if (!ok(run(db, "INSERT INTO actors (public_id, blob, created_at) VALUES ($1, $2, $3)", publicId,
                blob, now)))
            return failure(db, "cannot store the actor");
        return {};
    });
    // The outcome of the removal is ignored, because the caller needs the reason the save itself
    // failed.
    if (!stored) (void)blobStore->remove(blob);
    return stored;
}

// Keeps a failed lookup apart from a plain no: the first is an error, the second is false.
platform::Result<bool> PostgresStorage::actorExists(const std::string& publicId)
{
    auto blob = actorBlob(publicId);
    if (!blob) return platform::Error { blob.error() };
    return blob->has_value();
}

// Runs a query on the main connection with the mutex already held by the caller. The query must
// only read and must use that connection, since it may run twice. A statement refused on a working
// connection is not repeated.
Result PostgresStorage::read(const std::function<Result()>& query)
{
    if (!connected()) return nullptr;
    auto result = query();
    // A connection that broke since the last call (a restart): once more on a fresh one; a read
    // changes nothing, so trying it twice is safe.
    if (!ok(result) && PQstatus(connection) != CONNECTION_OK && connected()) result = query();
    return result;
}

platform::Result<std::optional<std::string>> PostgresStorage::actorBlob(const std::string& publicId)
{
    // Every make's save asks for its actors: on the save connections, beside the saves.
    std::optional<std::string> blob;
    auto looked = onSaveLink([&](PGconn* db) -> platform::Status {
        auto query = [&] { return run(db, "SELECT blob FROM actors WHERE public_id = $1", publicId); };
        auto result = query();
        // A connection that broke since the last call (a restart): once more on a fresh one; a
        // read changes nothing, so trying it twice is safe.
        if (!ok(result) && PQstatus(db) != CONNECTION_OK) {
            // Reset directly, because the link's backoff is not visible from inside the work.
            PQreset(db);
            if (PQstatus(db) == CONNECTION_OK) {
                startSession(db);
                result = query();
            }
        }
        if (!ok(result)) return failure(db, "cannot look for the actor");
        // An unknown actor is a success with an empty blob, not an error.
        if (hasRow(result)) blob = value(result, 0, 0);
        return {};
    });
    if (!looked) return platform::Error { looked.error() };
    return blob;
}

// Stores the thumbnail, then the make and its castings in one transaction, so a make is never seen
// with only some of its castings.
platform::Status PostgresStorage::addMake(const std::string& key, const std::string& templateId,
    int64_t categoryId, bool finalized, const std::vector<Casting>& castings,
    const std::vector<uint8_t>& jpeg, int64_t now)
{
    const std::string blob = "thumbnail-" + key + "-" + randomToken() + ".jpg";
    if (auto written = blobStore->put(blob, jpeg); !written) return written;
    auto stored = onSaveLink([&](PGconn* db) -> platform::Status {
        Transaction transaction(db);
        if (!transaction.open()) return failure(db, "cannot start storing the make");
        auto made = run(db,
            "INSERT INTO makes (make_key, template_id, category_id, finalized, thumbnail, created_at) VALUES "
            "($1, $2, $3, $4, $5, $6) RETURNING id",
            key, templateId, categoryId, std::string(finalized ? "true" : "false"), blob, now);
        // The insert returns the new id, so a missing row means that it failed.
        if (!hasRow(made)) return failure(db, "cannot store the make");
        const int64_t makeId = number(made, 0, 0);
        int64_t position = 0;
        for (const auto& casting : castings) {
            // The SELECT turns the public id into the actor's row id and inserts nothing when
            // there is no such actor. If the second of three castings names an unknown actor, 0
            // rows change, the function returns, and the make and its first casting are rolled
            // back. Positions count from 0 and keep the order for takeRenderJob.
            if (changed(run(db,
                    "INSERT INTO castings (make_id, position, role_id, actor_id) SELECT $1, $2, $3, id FROM "
                    "actors WHERE public_id = $4",
                    makeId, position++, casting.roleId, casting.actorPublicId))
                != 1)
                return failure(db, "cannot store a casting");
        }
        if (!transaction.commit()) return failure(db, "cannot commit the make");
        return {};
    });
    if (!stored) (void)blobStore->remove(blob);
    return stored;
}

platform::Result<std::optional<Storage::Make>> PostgresStorage::findMake(const std::string& key)
{
    std::lock_guard lock(mutex);
    auto result = read([&] {
        return run(connection, "SELECT id, template_id, thumbnail FROM makes WHERE make_key = $1", key);
    });
    if (!ok(result)) return failure(connection, "cannot look for the make");
    // No such make is an empty optional, so callers can tell it from a database error.
    if (!hasRow(result)) return std::optional<Make>();
    return std::optional(Make { number(result, 0, 0), value(result, 0, 1), value(result, 0, 2) });
}

// A make has at most one job. Asking again succeeds but changes nothing, whatever state the job is
// in, including done and failed.
platform::Status PostgresStorage::addRenderRequest(int64_t makeId, int64_t now)
{
    std::lock_guard lock(mutex);
    if (!connected()) return away();
    if (!ok(run(connection,
            "INSERT INTO render_jobs (make_id, state, requested_at, updated_at) VALUES ($1, 'queued', $2, "
            "$2) "
            "ON CONFLICT (make_id) DO NOTHING",
            makeId, now)))
        return failure(connection, "cannot record the render request");
    return {};
}

// Gives the worker the job with the lowest id that is free, or an empty optional. Free means
// queued with its retry time reached, or rendering with a lease that has run out because its
// worker stopped renewing. Picking and marking share a transaction, so two workers cannot take the
// same row.
platform::Result<std::optional<Storage::RenderJob>> PostgresStorage::takeRenderJob(
    const std::string& worker, int64_t now, int64_t leaseMillis, int maxAttempts)
{
    std::lock_guard lock(mutex);
    if (!connected()) return away();
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start taking a job");
    // Comes first so that a job out of attempts is not handed out again below. With maxAttempts 3,
    // an expired job taken three times becomes failed, while one taken twice can get its third
    // try. An error here needs no check of its own: it makes the next statement fail too.
    run(connection,
        "UPDATE render_jobs SET state = 'failed', reason = 'the render stopped before it finished', "
        "updated_at = $1 "
        "WHERE id IN (SELECT id FROM render_jobs WHERE state = 'rendering' AND lease_until < $1 AND attempts "
        ">= $2 "
        "FOR UPDATE SKIP LOCKED)",
        now, int64_t(maxAttempts));
    // Rows another worker is taking right now are skipped, not waited for.
    auto picked = run(connection,
        "SELECT id, make_id, attempts FROM render_jobs WHERE (state = 'queued' AND lease_until <= $1) OR "
        "(state = 'rendering' AND lease_until < $1) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED",
        now);
    if (!ok(picked)) return failure(connection, "cannot look for a job");
    if (!hasRow(picked)) {
        // Without this commit the rollback would undo the jobs just marked as failed.
        if (!transaction.commit()) return failure(connection, "cannot commit the failed jobs");
        return std::optional<RenderJob>();
    }
    RenderJob job;
    job.id = number(picked, 0, 0);
    job.makeId = number(picked, 0, 1);
    // The row still holds the count before this try; the update below adds the same 1.
    job.attempts = int(number(picked, 0, 2)) + 1;
    // With now at 1000000 and a lease of 60000, the job belongs to this worker through 1060000,
    // and from 1060001 another call may take it.
    if (changed(run(connection,
            "UPDATE render_jobs SET state = 'rendering', attempts = attempts + 1, lease_until = $1, worker = "
            "$2, "
            "updated_at = $3 WHERE id = $4",
            now + leaseMillis, worker, now, job.id))
        != 1)
        return failure(connection, "cannot take the job");
    auto castings = run(connection,
        "SELECT c.role_id, a.blob FROM castings c JOIN actors a ON a.id = c.actor_id WHERE c.make_id = $1 "
        "ORDER BY c.position",
        job.makeId);
    if (!ok(castings)) return failure(connection, "cannot read the job's castings");
    for (int row = 0; row < PQntuples(castings.get()); ++row)
        job.roleBlobs.emplace_back(value(castings, row, 0), value(castings, row, 1));
    if (!transaction.commit()) return failure(connection, "cannot commit the job");
    return std::optional(std::move(job));
}

// Moves the end of the lease to leaseMillis from now. False means the worker no longer holds the
// job, because it was finished, failed or given to another. A lease that has run out can still be
// renewed as long as nobody has taken the job.
platform::Result<bool> PostgresStorage::renewLease(
    int64_t jobId, const std::string& worker, int64_t now, int64_t leaseMillis)
{
    std::lock_guard lock(mutex);
    if (!connected()) return away();
    auto renewed = run(connection,
        "UPDATE render_jobs SET lease_until = $1, updated_at = $2 WHERE id = $3 AND worker = $4 AND state = "
        "'rendering'",
        now + leaseMillis, now, jobId, worker);
    if (!ok(renewed)) return failure(connection, "cannot renew the lease");
    return changed(renewed) == 1;
}

// Stores the video and poster and marks the job done, if this worker still holds it. False covers
// a failed blob write, an unreachable database and a lost job alike.
bool PostgresStorage::finishRenderJob(int64_t jobId, const std::string& worker,
    const std::vector<uint8_t>& mp4, const std::vector<uint8_t>& jpeg, int64_t now)
{
    const std::string token = randomToken();
    const std::string video = "video-" + token + ".mp4", poster = "poster-" + token + ".jpg";
    // Both blobs are written before the mutex is taken, so large files do not hold up the other
    // calls.
    if (!blobStore->put(video, mp4)) return false;
    if (!blobStore->put(poster, jpeg)) {
        (void)blobStore->remove(video);
        return false;
    }
    std::lock_guard lock(mutex);
    // The worker and state conditions turn away a worker whose job has since gone to another. Its
    // blobs are then named by no row and are removed.
    if (!connected()
        || changed(run(connection,
               "UPDATE render_jobs SET state = 'done', video = $1, poster = $2, reason = '', updated_at = $3 "
               "WHERE id = $4 AND worker = $5 AND state = 'rendering'",
               video, poster, now, jobId, worker))
            != 1) {
        (void)blobStore->remove(video);
        (void)blobStore->remove(poster);
        return false;
    }
    return true;
}

// Ends a try that went wrong. The attempt was already counted when the job was taken: with
// maxAttempts 3, a failure at 2 queues the job again and at 3 fails it for good. While the job is
// queued, lease_until serves as the earliest time for the next try, now + retryMillis. If the
// update does not get through, the job comes free when its lease runs out.
void PostgresStorage::failRenderJob(int64_t jobId, const std::string& worker, const std::string& reason,
    int maxAttempts, int64_t now, int64_t retryMillis)
{
    std::lock_guard lock(mutex);
    if (!connected()) return;
    run(connection,
        "UPDATE render_jobs SET state = CASE WHEN attempts >= $1 THEN 'failed' ELSE 'queued' END, reason = "
        "$2, "
        "lease_until = $3, updated_at = $4 WHERE id = $5 AND worker = $6 AND state = 'rendering'",
        int64_t(maxAttempts), reason.substr(0, 500), now + retryMillis, now, jobId, worker);
}

platform::Result<std::optional<Storage::RenderStatus>> PostgresStorage::renderStatus(int64_t makeId)
{
    std::lock_guard lock(mutex);
    auto result = read([&] {
        return run(connection,
            "SELECT state, attempts, reason, video, poster FROM render_jobs WHERE make_id = $1", makeId);
    });
    if (!ok(result)) return failure(connection, "cannot read the render");
    if (!hasRow(result)) return std::optional<RenderStatus>();
    RenderStatus status;
    const std::string state = value(result, 0, 0);
    // A state that matches none of the three names is reported as queued.
    status.state = state == "done" ? RenderState::Done
        : state == "failed"        ? RenderState::Failed
        : state == "rendering"     ? RenderState::Rendering
                                   : RenderState::Queued;
    status.attempts = int(number(result, 0, 1));
    // A queued or rendering job may still carry the reason of an earlier failed try;
    // finishRenderJob clears it.
    status.reason = value(result, 0, 2);
    status.video = value(result, 0, 3);
    status.poster = value(result, 0, 4);
    return std::optional(std::move(status));
}

// Queues all the mails or none: the first one that fails rolls back those before it.
platform::Status PostgresStorage::addMails(int64_t makeId, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(mutex);
    if (!connected()) return away();
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start storing the mails");
    for (const auto& mail : mails) {
        if (!ok(run(connection,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) VALUES ($1, $2, $3, "
                "$4, $5)",
                makeId, mail.sender, mail.recipient, std::string(mail.subscribe ? "true" : "false"), now)))
            return failure(connection, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(connection, "cannot commit the mails");
    return {};
}

// Finds the answer already given to the same share, if it was recorded later than since. One
// recorded exactly at since no longer counts.
platform::Result<std::optional<std::string>> PostgresStorage::shareAnswer(
    const std::string& signature, int64_t since)
{
    std::lock_guard lock(mutex);
    auto result = read([&] {
        return run(connection, "SELECT answer FROM shares WHERE signature = $1 AND created_at > $2",
            signature, since);
    });
    if (!ok(result)) return failure(connection, "cannot look for the share");
    if (!hasRow(result)) return std::optional<std::string>();
    return std::optional(value(result, 0, 0));
}

platform::Result<int> PostgresStorage::sharesSince(int64_t makeId, int64_t since)
{
    std::lock_guard lock(mutex);
    auto result = read([&] {
        return run(
            connection, "SELECT COUNT(*) FROM shares WHERE make_id = $1 AND created_at > $2", makeId, since);
    });
    // COUNT gives one row even when nothing matches, so no row can only mean an error.
    if (!hasRow(result)) return failure(connection, "cannot count the shares");
    return int(number(result, 0, 0));
}

// Records the share and queues its mails together, so a repeated request cannot queue them twice.
// True means this call recorded it, false that the signature was already there and nothing was
// changed.
platform::Result<bool> PostgresStorage::addShare(int64_t makeId, const std::string& signature,
    const std::string& answer, const std::vector<Mail>& mails, int64_t now)
{
    std::lock_guard lock(mutex);
    if (!connected()) return away();
    Transaction transaction(connection);
    if (!transaction.open()) return failure(connection, "cannot start storing the share");
    // The signature goes in before the mails. A second call with the same one waits here until the
    // first transaction ends, and then inserts nothing if that one committed.
    auto recorded = run(connection,
        "INSERT INTO shares (signature, make_id, answer, created_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (signature) DO NOTHING",
        signature, makeId, answer, now);
    if (!ok(recorded)) return failure(connection, "cannot store the share");
    if (changed(recorded) == 0) return false;
    for (const auto& mail : mails) {
        // Checked with ok and not with changed, because inserting nothing is fine: a recipient
        // already in the outbox for this make gets no second mail. The check also sees rows from
        // this loop, so mails to A, B and A queue two.
        if (!ok(run(connection,
                "INSERT INTO outbox (make_id, sender, recipient, subscribe, created_at) SELECT $1, $2, $3, "
                "$4, $5 "
                "WHERE NOT EXISTS (SELECT 1 FROM outbox WHERE make_id = $1 AND recipient = $3)",
                makeId, mail.sender, mail.recipient, std::string(mail.subscribe ? "true" : "false"), now)))
            return failure(connection, "cannot store a mail");
    }
    if (!transaction.commit()) return failure(connection, "cannot commit the share");
    return true;
}

// Returns undelivered mails in order of id, at most limit of them, each with its make's key for
// the link. With maxAttempts 5, mails tried 0 to 4 times are returned; one tried 5 times stays in
// the table but is not offered again.
platform::Result<std::vector<Storage::PendingMail>> PostgresStorage::pendingMails(int limit, int maxAttempts)
{
    std::lock_guard lock(mutex);
    std::vector<PendingMail> mails;
    auto result = read([&] {
        return run(connection,
            "SELECT o.id, o.sender, o.recipient, m.make_key FROM outbox o JOIN makes m ON m.id = o.make_id "
            "WHERE o.delivered_at IS NULL AND o.attempts < $1 ORDER BY o.id LIMIT $2",
            int64_t(maxAttempts), int64_t(limit));
    });
    if (!ok(result)) return failure(connection, "cannot read the outbox");
    mails.reserve(size_t(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row)
        mails.push_back(
            { number(result, row, 0), value(result, row, 1), value(result, row, 2), value(result, row, 3) });
    return mails;
}

void PostgresStorage::markDelivered(int64_t mailId, int64_t now)
{
    std::lock_guard lock(mutex);
    if (!connected()) return;
    // Setting delivered_at is what takes the mail out of pendingMails; the successful try is
    // counted as well.
    run(connection, "UPDATE outbox SET delivered_at = $1, attempts = attempts + 1 WHERE id = $2", now,
        mailId);
}

// Counts a failed try and leaves the mail pending until its attempts reach the limit.
void PostgresStorage::markAttempted(int64_t mailId)
{
    std::lock_guard lock(mutex);
    if (!connected()) return;
    run(connection, "UPDATE outbox SET attempts = attempts + 1 WHERE id = $1", mailId);
}

// Lists every blob name the tables hold, so a new column that names blobs must be added to this
// query. Renders without a video or poster yet are left out. A blob whose row is still being saved
// is not in the list either, since blobs are written first.
platform::Result<std::vector<std::string>> PostgresStorage::namedBlobs()
{
    std::lock_guard lock(mutex);
    auto result = read([&] {
        return run(connection,
            "SELECT blob FROM actors UNION ALL SELECT thumbnail FROM makes UNION ALL SELECT video FROM "
            "render_jobs WHERE video != '' UNION ALL SELECT poster FROM render_jobs WHERE poster != ''");
    });
    if (!ok(result)) return failure(connection, "cannot list the named blobs");
    std::vector<std::string> names;
    names.reserve(size_t(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row)
        names.push_back(value(result, row, 0));
    return names;
}

// Runs the work unless another database session holds the same lock number, in which case it
// returns false at once. True means the work was run.
platform::Result<bool> PostgresStorage::runAlone(int64_t lock, const std::function<void()>& work)
{
    {
        std::lock_guard guard(mutex);
        if (!connected()) return away();
        // This kind of lock belongs to the session, not to a transaction, so it stays held after
        // the statement and after the mutex is released.
        auto taken = run(connection, "SELECT pg_try_advisory_lock($1)", lock);
        if (!hasRow(taken)) return failure(connection, "cannot take the housekeeping lock");
        if (value(taken, 0, 0) != "t") return false;
    }
    // The work runs without the storage's mutex: it calls the storage itself. A connection lost
    // meanwhile lets the lock go with it, which at worst lets another node start the same work.
    work();
    // The unlock has to go over the same main connection, as only the session that took the lock
    // can release it.
    std::lock_guard guard(mutex);
    (void)run(connection, "SELECT pg_advisory_unlock($1)", lock);
    return true;
}

}
