-- The reference service's database on PostgreSQL, for several service instances and render workers
-- sharing one. The version row is the schema's: the service applies this file to an empty database
-- and refuses one of another version.
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version VALUES (3);

CREATE TABLE actors (
    id          BIGSERIAL PRIMARY KEY,
    public_id   TEXT   NOT NULL UNIQUE,
    blob        TEXT   NOT NULL,
    created_at  BIGINT NOT NULL
);

CREATE TABLE makes (
    id            BIGSERIAL PRIMARY KEY,
    make_key      TEXT    NOT NULL UNIQUE,
    template_id   TEXT    NOT NULL,
    category_id   BIGINT  NOT NULL,
    finalized     BOOLEAN NOT NULL,
    thumbnail     TEXT    NOT NULL,
    created_at    BIGINT  NOT NULL
);

CREATE TABLE castings (
    make_id   BIGINT NOT NULL REFERENCES makes(id),
    position  INTEGER NOT NULL,
    role_id   TEXT   NOT NULL,
    actor_id  BIGINT NOT NULL REFERENCES actors(id),
    PRIMARY KEY (make_id, position)
);

CREATE TABLE render_jobs (
    id            BIGSERIAL PRIMARY KEY,
    make_id       BIGINT  NOT NULL UNIQUE REFERENCES makes(id),
    state         TEXT    NOT NULL CHECK (state IN ('queued', 'rendering', 'done', 'failed')),
    attempts      INTEGER NOT NULL DEFAULT 0,
    lease_until   BIGINT  NOT NULL DEFAULT 0,
    worker        TEXT    NOT NULL DEFAULT '',
    reason        TEXT    NOT NULL DEFAULT '',
    video         TEXT    NOT NULL DEFAULT '',
    poster        TEXT    NOT NULL DEFAULT '',
    requested_at  BIGINT  NOT NULL,
    updated_at    BIGINT  NOT NULL
);
CREATE INDEX render_jobs_waiting ON render_jobs (state, lease_until);

CREATE TABLE outbox (
    id            BIGSERIAL PRIMARY KEY,
    make_id       BIGINT  NOT NULL REFERENCES makes(id),
    sender        TEXT    NOT NULL,
    recipient     TEXT    NOT NULL,
    subscribe     BOOLEAN NOT NULL,
    created_at    BIGINT  NOT NULL,
    delivered_at  BIGINT,
    attempts      INTEGER NOT NULL DEFAULT 0
);

-- Shares answered, by the request's signature: the same request again gets the same answer and
-- sends nothing, and a make's shares in the last hour are counted.
CREATE TABLE shares (
    signature   TEXT    PRIMARY KEY,
    make_id     BIGINT  NOT NULL REFERENCES makes(id),
    answer      TEXT    NOT NULL,
    created_at  BIGINT  NOT NULL
);
CREATE INDEX shares_of_make ON shares (make_id, created_at);
CREATE INDEX outbox_of_make ON outbox (make_id, recipient);
