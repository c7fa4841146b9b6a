#include "database.h"

#include <chrono>
#include <exception>
#include <utility>

namespace {

constexpr const char* RUN_COLUMNS = "SELECT id, name, score, submitted_us FROM runs";

} // namespace

Database::Database(ConnectionMaker maker) : maker_(std::move(maker)) {}

DatabaseKind Database::kind_of(const std::string& where)
{
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return DatabaseKind::POSTGRESQL;
    return where.find("://") == std::string::npos ? DatabaseKind::SQLITE : DatabaseKind::UNKNOWN;
}

std::unique_ptr<Database> Database::open(const std::string& where)
{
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
    for (bool retried = false;; retried = true) {
        bool fresh = false;
        auto connection = take(fresh);
        try {
            auto result = work(*connection);
            give_back(std::move(connection));
            return result;
        } catch (const DatabaseLost& e) {
            std::lock_guard<std::mutex> lock(idle_mutex_);
            lost_ = e.what();
            throw;
        } catch (const DatabaseUnavailable&) {
            if (fresh || retried)
                throw;
            // The others idle beside it went through the same restart.
            std::lock_guard<std::mutex> lock(idle_mutex_);
            idle_.clear();
        }
    }
}

void Database::migrate(Connection& connection)
{
    connection.begin_exclusive();
    try {
        connection.query("CREATE TABLE IF NOT EXISTS board_schema (version BIGINT NOT NULL)");
        auto rows = connection.query("SELECT version FROM board_schema");
        if (rows.empty())
            connection.query("INSERT INTO board_schema (version) VALUES (0)");
        int have = rows.empty() ? 0 : std::stoi(rows[0][0]);
        auto steps = connection.migrations();
        if (have > static_cast<int>(steps.size()))
            throw std::runtime_error("the database's schema (version " + std::to_string(have)
                                     + ") is newer than this board's (" + std::to_string(steps.size()) + ")");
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
    run.id = std::stoll(row[0]);
    run.name = row[1];
    run.score = std::stoi(row[2]);
    run.submitted_us = std::stoll(row[3]);
    run.rank = rank;
    return run;
}

long long Database::rank_of(Connection& connection, const Run& run)
{
    auto rows = connection.query(
        "SELECT COUNT(*) FROM runs WHERE score > $1 OR (score = $1 AND (submitted_us < $2 OR (submitted_us = $2 AND id < $3)))",
        {Value::of(run.score), Value::of(run.submitted_us), Value::of(run.id)});
    return std::stoll(rows.at(0).at(0)) + 1;
}

Taken Database::add(const NewRun& run)
{
    refuse_when_lost();
    return with_connection([&](Connection& connection) {
        auto inserted = connection.query(
            "INSERT INTO runs (name, score, game_key, submitted_us, address, replay) VALUES ($1, $2, $3, $4, $5, $6) "
            "ON CONFLICT (game_key) DO NOTHING RETURNING id",
            {Value::text(run.name), Value::of(run.score), Value::text(run.game_key),
             Value::of(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count()),
             Value::text(run.address), Value::blob(run.replay)});
        auto rows = connection.query(std::string(RUN_COLUMNS) + " WHERE game_key = $1", {Value::text(run.game_key)});
        if (rows.empty())
            throw DatabaseUnavailable("the run was removed while it was taken");
        // Before the run is acknowledged: written where the database is.
        std::string lost = connection.lost();
        if (!lost.empty())
            throw DatabaseLost(lost);
        Taken taken;
        taken.existed = inserted.empty();
        taken.run = run_of(rows[0], 0);
        taken.run.rank = rank_of(connection, taken.run);
        return taken;
    });
}

std::vector<Run> Database::ranked(long long limit, long long offset)
{
    return with_connection([&](Connection& connection) {
        auto rows = connection.query(std::string(RUN_COLUMNS)
                                         + " ORDER BY score DESC, submitted_us, id LIMIT $1 OFFSET $2",
                                     {Value::of(limit), Value::of(offset)});
        std::vector<Run> runs;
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
        if (submitted_us)
            *submitted_us = std::stoll(rows[0][1]);
        return std::vector<unsigned char>(rows[0][0].begin(), rows[0][0].end());
    });
}

bool Database::remove(long long id)
{
    refuse_when_lost();
    return with_connection([&](Connection& connection) {
        return !connection.query("DELETE FROM runs WHERE id = $1 RETURNING id", {Value::of(id)}).empty();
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
        return 0;
    });
}

bool Database::intact()
{
    return with_connection([](Connection& connection) { return connection.intact(); });
}
