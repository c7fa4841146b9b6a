#ifndef DISCS_BOARD_DATABASE_H
#define DISCS_BOARD_DATABASE_H

// Where the board keeps its runs: SQLite in a file (WAL, every commit
// synced before it returns) or PostgreSQL, behind one interface, with the
// same statements for both (SQLite takes $N parameters too). The server
// creates the schema and brings an older one up to date itself; the
// version table says how far it is.
//
// A run is kept with its replay file, so that any number of board
// processes on one database serve every run. A game is one run however
// often it is sent: its key is a digest of the bytes that decide its play,
// and the first name it came with stays. A name is kept by its confusable
// skeleton, with the spelling it was first taken under and the key of the
// player who claimed it.
//
// A run's rank is read from a count of the runs by score kept beside them
// (a Fenwick tree over the scores, in the table rank_tree, written in the
// same transaction as the run): the runs above it are the sum of a few of
// its rows, whatever the number of runs, and only the runs of its very
// score are counted one by one. Each node is kept in a few stripes, each
// transaction adding to one of them, so that writers on PostgreSQL do not
// queue up behind the one row every submission touches.
//
// The videos to make are jobs in the database too (render_jobs), one a run:
// any board process may claim one, holds it by a lease it renews while it
// renders, and a job whose lease ran out (its board died) is claimed again.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Every failure of the database, its message naming the database's own
// error.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An outage: the database cannot be reached (the connection refused or
// lost), stayed locked past the board's wait, or its files are gone or
// unusable. The request can be tried again later.
class DatabaseUnavailable : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Locked by another transaction for longer than LOCK_WAIT_MS: an outage
// that a fresh connection would wait out no sooner.
class DatabaseBusy : public DatabaseUnavailable {
public:
    using DatabaseUnavailable::DatabaseUnavailable;
};

// How long a statement waits for a lock another transaction holds, in
// either database.
constexpr int LOCK_WAIT_MS = 10000;

// A statement the database refused for what it says, not for being out of
// reach: a broken constraint, a table or column that is not there, bad
// SQL. The board's own fault, which trying again does not mend.
class DatabaseFault : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// The database's files are not those the board opened any more (removed,
// or replaced under it): what it writes would not survive, so it writes
// nothing more and says why.
class DatabaseLost : public DatabaseUnavailable {
public:
    using DatabaseUnavailable::DatabaseUnavailable;
};

struct Run {
    long long id = 0;
    std::string name;
    int score = 0;
    // When it was first taken, in microseconds since 1970 (UTC).
    long long submitted_us = 0;
    // 1 for the highest score; equal scores by the time they came.
    long long rank = 0;
};

struct NewRun {
    std::string name;
    int score = 0;
    std::string game_key;
    std::string address;
    std::vector<unsigned char> replay;
};

// What the board makes of a name a run is sent under.
struct NameTaken {
    // The run may be kept under it: no key has claimed it, or the run's key
    // has.
    bool allowed = false;
    // The spelling the name was first taken under, which its runs show.
    std::string shown;
};

struct Taken {
    Run run;
    // The game was there already, under the run's first name.
    bool existed = false;
};

// A statement's parameter: an integer, a text or a blob.
struct Value {
    enum class Kind { INTEGER, TEXT, BLOB } kind;
    long long integer = 0;
    std::string bytes;
    static Value of(long long v) { return {Kind::INTEGER, v, {}}; }
    static Value text(std::string v) { return {Kind::TEXT, 0, std::move(v)}; }
    static Value blob(const std::vector<unsigned char>& v) { return {Kind::BLOB, 0, std::string(v.begin(), v.end())}; }
};

// A render job as the board that asked for it sees it.
struct RenderJob {
    // Waiting or being made; false when it is not there (made, or never
    // asked for).
    bool pending = false;
    // A board renders it (its lease has not run out).
    bool held = false;
    // Why the video could not be made, when its render failed.
    std::string problem;
};

// One row of a result: every column as its bytes (an integer in decimal).
using Row = std::vector<std::string>;

// One connection to the database, used by one thread at a time.
class Connection {
public:
    virtual ~Connection() = default;
    virtual std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // A transaction that no other board process migrating at once can enter.
    virtual void begin_exclusive() = 0;
    void commit() { query("COMMIT"); }
    // Version N of the schema is made from version N - 1 by the statements
    // of entry N - 1, the first from nothing.
    virtual std::vector<std::vector<std::string>> migrations() const = 0;
    // Whether the database passes its own check of its files.
    virtual bool intact() { return true; }
    // What a query that claims a row adds so that rows other transactions
    // hold are passed over (SQLite has one writer at a time and needs none).
    virtual const char* skip_locked() const { return ""; }
    // Why the files this connection writes are not the database's any
    // more; empty while they are.
    virtual std::string lost() { return {}; }
};

// The schema's steps that read the same in both databases, after each
// one's own first step.
std::vector<std::vector<std::string>> shared_migrations();

using ConnectionMaker = std::function<std::unique_ptr<Connection>()>;

// What a --db argument names.
enum class DatabaseKind { SQLITE, POSTGRESQL, UNKNOWN };

class Database {
public:
    // postgresql://... or postgres://... is PostgreSQL; any other
    // scheme://... a database the board does not know; anything else the
    // path of an SQLite file.
    static DatabaseKind kind_of(const std::string& where);
    // Connects lazily; migrates the schema with the first connection.
    explicit Database(ConnectionMaker maker);
    // By the --db argument, of a kind the board knows.
    static std::unique_ptr<Database> open(const std::string& where);

    Taken add(const NewRun& run);
    // The name (its spelling, its skeleton) for a run signed with the
    // player's key ("" for an unsigned run): the first run under a skeleton
    // takes its spelling, and the first signed one claims it for its key.
    NameTaken take_name(const std::string& shown, const std::string& skeleton, const std::string& player_key);
    // The moderator frees a name: its claim and its spelling go, and the
    // next run under it takes it afresh. False when no run has taken it.
    bool release_name(const std::string& skeleton);
    std::vector<Run> ranked(long long limit, long long offset);
    std::optional<Run> find(long long id);
    // The run's replay file, and when it was taken.
    std::optional<std::vector<unsigned char>> replay(long long id, long long* submitted_us = nullptr);
    bool remove(long long id);
    // Throws DatabaseUnavailable when it cannot be reached, DatabaseLost
    // when its files were removed or replaced.
    void ping();
    bool intact();

    // Asks for the run's video unless it is asked for already (a failed
    // job is asked for again); false when it is not and queue_limit jobs
    // are waiting already.
    bool request_render(long long id, long long queue_limit);
    // The oldest job nobody holds, now held by owner for the lease.
    std::optional<long long> claim_render(const std::string& owner, std::chrono::milliseconds lease);
    // Extends owner's leases on the jobs it holds.
    void renew_renders(const std::string& owner, std::chrono::milliseconds lease);
    // The job done: removed when the video was made, else kept with why
    // not, for those waiting for it.
    void finish_render(long long id, const std::string& owner, const std::string& problem);
    // The job given up by its owner, for another board to claim at once.
    void release_render(long long id, const std::string& owner);
    RenderJob render_job(long long id);
    // The jobs nobody holds.
    long long render_queue_depth();
    // The operations that failed so far, tried again or not.
    std::uint64_t errors() const { return errors_; }

private:
    // The work on a connection out of the idle ones. A pooled connection
    // that cannot reach the database (a server restarted since it was
    // made) is dropped with the other idle ones and the work is tried once
    // more on a fresh one; a fresh one that fails is the database's answer.
    // A fault is the answer at once, and its connection is closed.
    template <typename Work>
    auto with_connection(Work work) -> decltype(work(std::declval<Connection&>()));
    std::unique_ptr<Connection> take(bool& fresh);
    // Once the files were found lost, every write and ping after is
    // refused with the same reason: the runs the board took since are in
    // files nobody will find again, and a new connection would not know.
    void refuse_when_lost();
    void give_back(std::unique_ptr<Connection> connection);
    // The run added, or nothing when the run its game matched was removed
    // before it could be read.
    std::optional<Taken> add_once(const NewRun& run);
    void migrate(Connection& connection);
    Run run_of(const Row& row, long long rank);
    long long rank_of(Connection& connection, const Run& run);
    void count_in_ranks(Connection& connection, int score, int change);

    ConnectionMaker maker_;
    std::mutex idle_mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    bool migrated_ = false;
    std::atomic<std::uint64_t> errors_{0};
    std::string lost_;
    std::mutex migrate_mutex_;
};

std::unique_ptr<Connection> connect_sqlite(const std::string& path);
std::unique_ptr<Connection> connect_postgres(const std::string& url);

#endif
