-- The reference service's database. The version below is the schema's: the service applies this
-- file to an empty database and refuses to open one of another version.
PRAGMA user_version = 3;

CREATE TABLE actors (
    id          INTEGER PRIMARY KEY,
    public_id   TEXT    NOT NULL UNIQUE,
    blob        TEXT    NOT NULL,
    created_at  INTEGER NOT NULL
);

CREATE TABLE makes (
    id            INTEGER PRIMARY KEY,
    make_key      TEXT    NOT NULL UNIQUE,
    template_id   TEXT    NOT NULL,
    category_id   INTEGER NOT NULL,
    finalized     INTEGER NOT NULL,
    thumbnail     TEXT    NOT NULL,
    created_at    INTEGER NOT NULL
);

CREATE TABLE castings (
    make_id   INTEGER NOT NULL REFERENCES makes(id),
    position  INTEGER NOT NULL,
    role_id   TEXT    NOT NULL,
    actor_id  INTEGER NOT NULL REFERENCES actors(id),
    PRIMARY KEY (make_id, position)
);

-- One render per make, however many times it was asked for. A worker holds a job while its lease
-- runs; a job whose lease ran out is taken again, until its attempts are used up.
CREATE TABLE render_jobs (
    id            INTEGER PRIMARY KEY,
    make_id       INTEGER NOT NULL UNIQUE REFERENCES makes(id),
    state         TEXT    NOT NULL CHECK (state IN ('queued', 'rendering', 'done', 'failed')),
    attempts      INTEGER NOT NULL DEFAULT 0,
    lease_until   INTEGER NOT NULL DEFAULT 0,
    worker        TEXT    NOT NULL DEFAULT '',
    reason        TEXT    NOT NULL DEFAULT '',
    video         TEXT    NOT NULL DEFAULT '',
    poster        TEXT    NOT NULL DEFAULT '',
    requested_at  INTEGER NOT NULL,
    updated_at    INTEGER NOT NULL
);
CREATE INDEX render_jobs_waiting ON render_jobs (state, lease_until);

-- One accepted e-mail per row; delivered_at stays empty until an SMTP server takes it.
CREATE TABLE outbox (
    id            INTEGER PRIMARY KEY,
    make_id       INTEGER NOT NULL REFERENCES makes(id),
    sender        TEXT    NOT NULL,
    recipient     TEXT    NOT NULL,
    subscribe     INTEGER NOT NULL,
    created_at    INTEGER NOT NULL,
    delivered_at  INTEGER,
    attempts      INTEGER NOT NULL DEFAULT 0
);

-- Shares answered, by the request's signature: the same request again gets the same answer and
-- sends nothing, and a make's shares in the last hour are counted.
CREATE TABLE shares (
    signature   TEXT    PRIMARY KEY,
    make_id     INTEGER NOT NULL REFERENCES makes(id),
    answer      TEXT    NOT NULL,
    created_at  INTEGER NOT NULL
);
CREATE INDEX shares_of_make ON shares (make_id, created_at);
CREATE INDEX outbox_of_make ON outbox (make_id, recipient);
