/*
 * Runs the board's SQL as pieces of work handed to with_connection, which borrows an idle
 * connection or makes one, and pools it again only when the work ends without an exception. The
 * first connection made is migrated before it is used. Adding or removing a run changes its row
 * and its rank counts in one transaction, and rank_of depends on the two agreeing. Render jobs
 * pass from request to claim, renewal and finish through single statements that compare the stored
 * lease with the clock. The pool and the reason for a loss share idle_mutex_.
 */
#include "database.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <chrono>
#include <exception>
#include <random>
#include <utility>

#include "rules/replay_format.h"

namespace {

// run_of reads these columns by position, so a change of their order must be made there too.
constexpr const char* RUN_COLUMNS = "SELECT id, name, score, submitted_us FROM runs";

// The scores the rank tree counts: every score a replay file can hold.
constexpr long long RANK_SCORES = 1 << 15;
static_assert(RECORDED_FRAMES < RANK_SCORES, "the rank tree must count every score a replay can hold");
constexpr int RANK_STRIPES = 8;
constexpr int ADD_ATTEMPTS = 3;

// A score's place in the tree: the highest score first, from 1.
long long rank_key(int score)
{
    // Score 32767 gets key 1 and score 0 gets key 32768. The clamp keeps a key from ever being 0,
    // which has no lowest bit: the climb in count_in_ranks would stay on it without end.
    return RANK_SCORES - std::clamp<long long>(score, 0, RANK_SCORES - 1);
}

long long lowest_bit(long long node)
{
    // In two's complement this leaves the lowest set bit alone: 12 (1100) gives 4. A node counts
    // that many keys, the last of them its own number, so node 12 covers keys 9 to 12.
    return node & -node;
}

// The nodes whose counts together are the runs of keys up to key.
std::string prefix_nodes(long long key)
{
    std::string nodes;
    // Key 13 gives nodes 13, 12 and 8, which cover keys 13, 9 to 12 and 1 to 8: each key once,
    // with one node for each set bit.
    for (long long node = key; node > 0; node -= lowest_bit(node))
        nodes += (nodes.empty() ? "" : ",") + std::to_string(node);
    // The highest score asks for the keys up to 0, which are none. An empty IN list is an error in
    // PostgreSQL, while node 0 is never written and so adds nothing to the sum.
    return nodes.empty() ? "0" : nodes;
}

long long now_us()
{
    // The wall clock, since these times are stored and compared by other board processes, to which
    // a steady clock's count would mean nothing.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch()).count();
}

long long us_of(std::chrono::milliseconds span)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(span).count();
}

int stripe_of_this_transaction()
{
    // One generator a thread, seeded at its first use, so that no lock is needed around it.
    thread_local std::minstd_rand random(std::random_device{}());
    return static_cast<int>(random() % RANK_STRIPES);
}

// A whole number the database gave: one that is none (SQLite keeps what
// it is given, so a row written by hand may hold a word) is a fault in
// what the database holds, not a reason to end the board.
long long number_in(const std::string& value)
{
    long long number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, number);
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 and only the
    // check of stop refuses it. Empty text and a number too large for long long come back as an
    // error.
    if (error != std::errc() || stop != end)
        throw DatabaseFault("the database holds a value that is no whole number where one belongs");
    return number;
}

int score_in(const std::string& value)
{
    const long long score = number_in(value);
    if (score < std::numeric_limits<int>::min() || score > std::numeric_limits<int>::max())
        throw DatabaseFault("the database holds a score no game can have");
    return static_cast<int>(score);
}

} // namespace

Database::Database(ConnectionMaker maker) : maker_(std::move(maker)) {}

DatabaseKind Database::kind_of(const std::string& where)
{
    // A search from the end that may start no later than position 0 can match only there, so this
    // tests the prefix without scanning the rest.
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return DatabaseKind::POSTGRESQL;
    return where.find("://") == std::string::npos ? DatabaseKind::SQLITE : DatabaseKind::UNKNOWN;
}

std::unique_ptr<Database> Database::open(const std::string& where)
{
    // The maker is kept and called long after this returns, so it holds its own copy of where.
    // Whatever is not PostgreSQL is opened as an SQLite path, hence the caller's need to sort out
    // UNKNOWN with kind_of beforehand.
    if (kind_of(where) == DatabaseKind::POSTGRESQL)
        return std::make_unique<Database>([where] { return connect_postgres(where); });
    return std::make_unique<Database>([where] { return connect_sqlite(where); });
}

std::unique_ptr<Connection> Database::take(bool& fresh)
{
    {
        std::lock_guard<std::mutex> lock(idle_mutex_);
        fresh = idle_.empty();
        if (!fresh) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    // Connecting may be slow, so it is done without idle_mutex_ and the other threads can go on
    // using the pool. Threads that connect during the first migration wait at migrate_mutex_ until
    // the schema is ready. If migrate throws, migrated_ stays false and the next new connection
    // tries again.
    auto connection = maker_();
    std::lock_guard<std::mutex> lock(migrate_mutex_);
    if (!migrated_) {
        migrate(*connection);
        migrated_ = true;
    }
    return connection;
}

void Database::give_back(std::unique_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> lock(idle_mutex_);
    idle_.push_back(std::move(connection));
}

void Database::refuse_when_lost()
{
    std::lock_guard<std::mutex> lock(idle_mutex_);
    if (!lost_.empty())
        throw DatabaseLost(lost_);
}

template <typename Work>
auto Database::with_connection(Work work) -> decltype(work(std::declval<Connection&>()))
{
    // At most two rounds: the second throws even if it drew another pooled connection. The work
    // may therefore run twice from its start, and must not rely on anything its first run left
    // behind.
    for (bool retried = false;; retried = true) {
        bool fresh = false;
        auto connection = take(fresh);
        try {
            auto result = work(*connection);
            give_back(std::move(connection));
            return result;
        } catch (const DatabaseLost& e) {
            // This handler and the one for DatabaseBusy must come before that for
            // DatabaseUnavailable, their base class, which would otherwise catch both and try the
            // work again. The reason kept here is what refuse_when_lost throws from then on.
            ++errors_;
            std::lock_guard<std::mutex> lock(idle_mutex_);
            lost_ = e.what();
            throw;
        } catch (const DatabaseBusy&) {
            ++errors_;
            throw;
        } catch (const DatabaseUnavailable&) {
            ++errors_;
            if (fresh || retried)
                throw;
            // The others idle beside it went through the same restart.
            std::lock_guard<std::mutex> lock(idle_mutex_);
            idle_.clear();
        } catch (const DatabaseFault&) {
            // Not given back: it may be inside the transaction the fault
            // broke off, which closing it rolls back.
            ++errors_;
            throw;
        }
    }
}

void Database::migrate(Connection& connection)
{
    // The version and the steps change in one transaction, so a step that fails leaves the schema
    // as it was. A second board starting at the same time waits here, then reads the version the
    // first one wrote and finds no step left to run.
    connection.begin_exclusive();
    try {
        connection.query("CREATE TABLE IF NOT EXISTS board_schema (version BIGINT NOT NULL)");
        auto rows = connection.query("SELECT version FROM board_schema");
        // The UPDATE at the end changes only a row that exists, so a new database gets its row
        // first.
        if (rows.empty())
            connection.query("INSERT INTO board_schema (version) VALUES (0)");
        int have = rows.empty() ? 0 : static_cast<int>(number_in(rows[0][0]));
        auto steps = connection.migrations();
        if (have > static_cast<int>(steps.size()))
            throw DatabaseFault("the database's schema (version " + std::to_string(have)
                                     + ") is newer than this board's (" + std::to_string(steps.size()) + ")");
        // The version is the number of steps already run, and so also the index of the next one:
        // at version 2 of 4, steps[2] and steps[3] are run.
        for (std::size_t version = have; version < steps.size(); ++version)
            for (const std::string& statement : steps[version])
                connection.query(statement);
        connection.query("UPDATE board_schema SET version = $1", {Value::of(static_cast<long long>(steps.size()))});
        connection.commit();
    } catch (...) {
        connection.query("ROLLBACK");
        throw;
    }
}

Run Database::run_of(const Row& row, long long rank)
{
    Run run;
    run.id = number_in(row[0]);
    run.name = row[1];
    run.score = score_in(row[2]);
    run.submitted_us = number_in(row[3]);
    run.rank = rank;
    return run;
}

std::vector<std::vector<std::string>> shared_migrations()
{
    // The tree's nodes from the runs there are: each run counted in the
    // node of its key and in every node above it.
    const std::string keys = std::to_string(RANK_SCORES);
    // Each inner list is one version's step. Databases remember only how many they have run, so a
    // new step belongs at the end; one put in between would shift those after it. The recursive
    // query climbs as count_in_ranks does and puts the existing runs in stripe 0, which serves as
    // well as another because rank_of sums over the stripes.
    return {{"CREATE TABLE render_jobs (run_id BIGINT PRIMARY KEY, owner TEXT NOT NULL DEFAULT '', "
             "lease_until_us BIGINT NOT NULL DEFAULT 0, requested_us BIGINT NOT NULL, problem TEXT, "
             "finished_us BIGINT)",
             "CREATE INDEX render_jobs_by_age ON render_jobs (requested_us)"},
            {"CREATE TABLE rank_tree (node BIGINT NOT NULL, stripe BIGINT NOT NULL, n BIGINT NOT NULL, "
             "PRIMARY KEY (node, stripe))",
             "WITH RECURSIVE up(node) AS (SELECT " + keys + " - score FROM runs UNION ALL "
             "SELECT node + (node & -node) FROM up WHERE node + (node & -node) <= " + keys + ") "
             "INSERT INTO rank_tree (node, stripe, n) SELECT node, 0, COUNT(*) FROM up GROUP BY node"},
            // Each name by its confusable skeleton: the spelling it was
            // first taken under, and the player's key that claimed it ('' while
            // no key has). Made only where it is missing, as a test that winds
            // the version back to remake the ranks leaves it standing.
            {"CREATE TABLE IF NOT EXISTS names (skeleton TEXT PRIMARY KEY, name TEXT NOT NULL, player_key TEXT NOT NULL DEFAULT '')"}};
}

long long Database::rank_of(Connection& connection, const Run& run)
{
    // Better scores have smaller keys, so the tree is summed up to the key just before the run's
    // own. Equal scores are then ordered by time and id, as ranked() orders them. With three runs
    // of higher score and one earlier run of the same score, the rank is 3 + 1 + 1 = 5.
    auto rows = connection.query(
        "SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_tree WHERE node IN (" + prefix_nodes(rank_key(run.score) - 1)
            + ")), (SELECT COUNT(*) FROM runs WHERE score = $1 AND (submitted_us < $2 OR (submitted_us = $2 AND id < $3)))",
        {Value::of(run.score), Value::of(run.submitted_us), Value::of(run.id)});
    return number_in(rows.at(0).at(0)) + number_in(rows.at(0).at(1)) + 1;
}

// Within the transaction that adds or removes the run. The nodes are
// written in ascending order in every transaction, so that two on one
// stripe wait for each other rather than deadlock.
void Database::count_in_ranks(Connection& connection, int score, int change)
{
    // Key 5 is counted in nodes 5, 6, 8, 16 and so on by doubling up to 32768. A sum up to key 7
    // reads nodes 7, 6 and 4 and so meets it once, at 6. No climb writes more than 16 nodes.
    std::string values;
    const std::string stripe = std::to_string(stripe_of_this_transaction());
    for (long long node = rank_key(score); node <= RANK_SCORES; node += lowest_bit(node))
        values += (values.empty() ? "(" : ", (") + std::to_string(node) + ", " + stripe + ", $1)";
    // The first count for a node and stripe makes the row, later ones add to it. A run may be
    // added in one stripe and removed in another, so a single row's n can fall below zero; only
    // the sum over a node's stripes has a meaning.
    connection.query("INSERT INTO rank_tree (node, stripe, n) VALUES " + values
                         + " ON CONFLICT (node, stripe) DO UPDATE SET n = rank_tree.n + excluded.n",
                     {Value::of(change)});
}

Taken Database::add(const NewRun& run)
{
    refuse_when_lost();
    // The run its game matched may be removed by the moderator between the
    // two statements: it is then taken afresh.
    for (int attempt = 0; attempt < ADD_ATTEMPTS; ++attempt)
        if (auto taken = add_once(run))
            return *taken;
    throw DatabaseUnavailable("the run was removed each time it was taken");
}

std::optional<Taken> Database::add_once(const NewRun& run)
{
    return with_connection([&](Connection& connection) -> std::optional<Taken> {
        connection.query("BEGIN");
        // A game that is already there returns no row, so an empty result means nothing was added.
        // The ranks are counted only for a row really inserted, or a game sent twice would count
        // twice.
        auto inserted = connection.query(
            "INSERT INTO runs (name, score, game_key, submitted_us, address, replay) VALUES ($1, $2, $3, $4, $5, $6) "
            "ON CONFLICT (game_key) DO NOTHING RETURNING id",
            {Value::text(run.name), Value::of(run.score), Value::text(run.game_key), Value::of(now_us()),
             Value::text(run.address), Value::blob(run.replay)});
        if (!inserted.empty())
            count_in_ranks(connection, run.score, 1);
        connection.commit();
        // Looked up by game key because a conflict gives no id. For a repeated game this brings
        // back the name, score and time of the run first stored, not those just sent.
        auto rows = connection.query(std::string(RUN_COLUMNS) + " WHERE game_key = $1", {Value::text(run.game_key)});
        if (rows.empty())
            return std::nullopt;
        // Before the run is acknowledged: written where the database is.
        std::string lost = connection.lost();
        // The commit has already happened, but into files that are no longer the database's, so
        // the caller gets an error instead of a rank.
        if (!lost.empty())
            throw DatabaseLost(lost);
        Taken taken;
        taken.existed = inserted.empty();
        taken.run = run_of(rows[0], 0);
        taken.run.rank = rank_of(connection, taken.run);
        return taken;
    });
}

NameTaken Database::take_name(const std::string& shown, const std::string& skeleton, const std::string& player_key)
{
    return with_connection([&](Connection& connection) {
        // One statement, so that a release between taking and reading the
        // name cannot come between them.
        auto rows = connection.query(
            "INSERT INTO names (skeleton, name, player_key) VALUES ($1, $2, $3) ON CONFLICT (skeleton) DO UPDATE "
            "SET player_key = CASE WHEN names.player_key = '' THEN excluded.player_key ELSE names.player_key END "
            "RETURNING name, player_key",
            {Value::text(skeleton), Value::text(shown), Value::text(player_key)});
        NameTaken taken;
        taken.shown = rows[0][0];
        // The key read here is the one after the statement. An unclaimed name sent with key K now
        // holds K and is allowed; a name held by K and sent unsigned returns K, which differs from
        // "", and is refused.
        taken.allowed = rows[0][1].empty() || rows[0][1] == player_key;
        return taken;
    });
}

bool Database::release_name(const std::string& skeleton)
{
    return with_connection([&](Connection& connection) {
        return !connection.query("DELETE FROM names WHERE skeleton = $1 RETURNING skeleton", {Value::text(skeleton)})
                    .empty();
    });
}

std::vector<Run> Database::ranked(long long limit, long long offset)
{
    return with_connection([&](Connection& connection) {
        auto rows = connection.query(std::string(RUN_COLUMNS)
                                         + " ORDER BY score DESC, submitted_us, id LIMIT $1 OFFSET $2",
                                     {Value::of(limit), Value::of(offset)});
        std::vector<Run> runs;
        // The rank is the row's place in the order, without a query for each run: at offset 20 the
        // first row gets 20 + 0 + 1 = 21. That holds only while this ORDER BY and the tie rule in
        // rank_of agree.
        for (const Row& row : rows)
            runs.push_back(run_of(row, offset + static_cast<long long>(runs.size()) + 1));
        return runs;
    });
}

std::optional<Run> Database::find(long long id)
{
    return with_connection([&](Connection& connection) -> std::optional<Run> {
        auto rows = connection.query(std::string(RUN_COLUMNS) + " WHERE id = $1", {Value::of(id)});
        if (rows.empty())
            return std::nullopt;
        Run run = run_of(rows[0], 0);
        run.rank = rank_of(connection, run);
        return run;
    });
}

std::optional<std::vector<unsigned char>> Database::replay(long long id, long long* submitted_us)
{
    return with_connection([&](Connection& connection) -> std::optional<std::vector<unsigned char>> {
        auto rows = connection.query("SELECT replay, submitted_us FROM runs WHERE id = $1", {Value::of(id)});
        if (rows.empty())
            return std::nullopt;
        // Written only when the run exists; otherwise the caller's variable keeps its value.
        if (submitted_us)
            *submitted_us = number_in(rows[0][1]);
        return std::vector<unsigned char>(rows[0][0].begin(), rows[0][0].end());
    });
}

bool Database::remove(long long id)
{
    refuse_when_lost();
    return with_connection([&](Connection& connection) {
        connection.query("BEGIN");
        // The deleted row hands back its score, which names the tree nodes to lower. If two calls
        // remove the same run, only the one that gets the row lowers them.
        auto removed = connection.query("DELETE FROM runs WHERE id = $1 RETURNING score", {Value::of(id)});
        if (!removed.empty())
            count_in_ranks(connection, score_in(removed[0][0]), -1);
        connection.query("DELETE FROM render_jobs WHERE run_id = $1", {Value::of(id)});
        connection.commit();
        return !removed.empty();
    });
}

void Database::ping()
{
    refuse_when_lost();
    with_connection([](Connection& connection) {
        connection.query("SELECT 1");
        std::string lost = connection.lost();
        if (!lost.empty())
            throw DatabaseLost(lost);
        // with_connection stores what the work returns, so the work cannot return void, even where
        // nobody needs the result.
        return 0;
    });
}

bool Database::intact()
{
    return with_connection([](Connection& connection) { return connection.intact(); });
}

bool Database::request_render(long long id, long long queue_limit)
{
    // The conflict branch touches only a job with a problem, so one that is waiting or being
    // rendered keeps its place and its lease. The limit counts jobs without a running lease, not
    // those being rendered. The second query then answers whether a job exists, whoever asked for
    // it.
    return with_connection([&](Connection& connection) {
        // One statement, so that a job is asked for once however many
        // boards ask at the same moment; the queue's bound is as exact as
        // the boards' view of it.
        connection.query(
            "INSERT INTO render_jobs (run_id, requested_us) SELECT CAST($1 AS BIGINT), CAST($2 AS BIGINT) "
            "WHERE (SELECT COUNT(*) FROM render_jobs WHERE problem IS NULL AND lease_until_us < $2) < $3 "
            "ON CONFLICT (run_id) DO UPDATE SET owner = '', lease_until_us = 0, requested_us = excluded.requested_us, "
            "problem = NULL, finished_us = NULL WHERE render_jobs.problem IS NOT NULL",
            {Value::of(id), Value::of(now_us()), Value::of(queue_limit)});
        return !connection.query("SELECT 1 FROM render_jobs WHERE run_id = $1", {Value::of(id)}).empty();
    });
}

std::optional<long long> Database::claim_render(const std::string& owner, std::chrono::milliseconds lease)
{
    return with_connection([&](Connection& connection) -> std::optional<long long> {
        // Read once, so that the test for an expired lease and the new lease's end use the same
        // moment. A job never claimed has lease 0 and passes the same test as one whose lease ran
        // out.
        long long now = now_us();
        auto rows = connection.query(
            std::string("UPDATE render_jobs SET owner = $1, lease_until_us = $2 WHERE run_id = (SELECT run_id FROM "
                        "render_jobs WHERE problem IS NULL AND lease_until_us < $3 ORDER BY requested_us LIMIT 1")
                + connection.skip_locked() + ") RETURNING run_id",
            {Value::text(owner), Value::of(now + us_of(lease)), Value::of(now)});
        if (rows.empty())
            return std::nullopt;
        return number_in(rows[0][0]);
    });
}

void Database::renew_renders(const std::string& owner, std::chrono::milliseconds lease)
{
    with_connection([&](Connection& connection) {
        // Claiming a job replaces its owner, so a board that lost one to another no longer matches
        // it here and cannot extend the new holder's lease.
        return connection.query("UPDATE render_jobs SET lease_until_us = $1 WHERE owner = $2 AND problem IS NULL",
                                {Value::of(now_us() + us_of(lease)), Value::text(owner)});
    });
}

void Database::finish_render(long long id, const std::string& owner, const std::string& problem)
{
    with_connection([&](Connection& connection) {
        // A success removes the job whoever holds it by now. A failure is recorded only while
        // owner still has the job, so a board that lost its lease cannot fail a job another has
        // claimed.
        if (problem.empty())
            return connection.query("DELETE FROM render_jobs WHERE run_id = $1", {Value::of(id)});
        return connection.query(
            "UPDATE render_jobs SET problem = $1, finished_us = $2 WHERE run_id = $3 AND owner = $4",
            {Value::text(problem), Value::of(now_us()), Value::of(id), Value::text(owner)});
    });
}

void Database::release_render(long long id, const std::string& owner)
{
    with_connection([&](Connection& connection) {
        // Lease 0 counts as expired, which lets the next claim take the job at once. requested_us
        // is left alone, so the job keeps its age in the queue.
        return connection.query(
            "UPDATE render_jobs SET owner = '', lease_until_us = 0 WHERE run_id = $1 AND owner = $2 AND problem IS NULL",
            {Value::of(id), Value::text(owner)});
    });
}

RenderJob Database::render_job(long long id)
{
    return with_connection([&](Connection& connection) {
        // A NULL problem is read as empty text, which makes the job pending. The lease test is the
        // exact opposite of the one in claim_render: a pending job that is not held can be
        // claimed.
        auto rows = connection.query(
            "SELECT COALESCE(problem, ''), lease_until_us >= $2 FROM render_jobs WHERE run_id = $1",
            {Value::of(id), Value::of(now_us())});
        RenderJob job;
        if (rows.empty())
            return job;
        job.problem = rows[0][0];
        job.pending = job.problem.empty();
        // A truth value as each database writes it.
        job.held = job.pending && (rows[0][1] == "1" || rows[0][1] == "t");
        return job;
    });
}

long long Database::render_queue_depth()
{
    return with_connection([&](Connection& connection) {
        // The same condition as in claim_render, so jobs whose lease ran out count as waiting
        // again.
        auto rows = connection.query(
            "SELECT COUNT(*) FROM render_jobs WHERE problem IS NULL AND lease_until_us < $1", {Value::of(now_us())});
        return number_in(rows.at(0).at(0));
    });
}
