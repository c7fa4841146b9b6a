#include <libpq-fe.h>

#include "database.h"

namespace {

// Taken by every board process that migrates the schema, for the time of
// its transaction, so that two starting at once do not both make it.
constexpr const char* MIGRATION_LOCK = "SELECT pg_advisory_xact_lock(2026122201)";
constexpr unsigned BYTEA_TYPE = 17;

int nibble(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// A bytea column in the text form the server sends: \x and two hex digits
// a byte.
std::string from_hex(const char* text)
{
    std::string bytes;
    if (text[0] != '\\' || text[1] != 'x')
        return bytes;
    for (const char* p = text + 2; p[0] && p[1]; p += 2)
        bytes += static_cast<char>(nibble(p[0]) << 4 | nibble(p[1]));
    return bytes;
}

class PostgresConnection : public Connection {
public:
    explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str()))
    {
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string problem = std::string("PostgreSQL: ") + PQerrorMessage(conn_);
            PQfinish(conn_);
            throw DatabaseUnavailable(problem);
        }
        // "already exists, skipping" and the like are no news for the log.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
        // A lock held elsewhere is waited for as long as SQLite waits, not
        // for ever.
        try {
            query("SET lock_timeout = " + std::to_string(LOCK_WAIT_MS), {});
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override
    {
        std::vector<std::string> texts;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        texts.reserve(params.size());
        for (const Value& value : params) {
            texts.push_back(value.kind == Value::Kind::INTEGER ? std::to_string(value.integer) : value.bytes);
            values.push_back(texts.back().data());
            lengths.push_back(static_cast<int>(texts.back().size()));
            formats.push_back(value.kind == Value::Kind::BLOB ? 1 : 0);
        }
        PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                        lengths.data(), formats.data(), 0);
        Result owner{result};
        ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(result);
        std::vector<Row> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            Row row;
            for (int c = 0; c < PQnfields(result); ++c) {
                const char* text = PQgetvalue(result, r, c);
                row.push_back(PQftype(result, c) == BYTEA_TYPE ? from_hex(text) : std::string(text));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void begin_exclusive() override
    {
        query("BEGIN", {});
        query(MIGRATION_LOCK, {});
    }

    const char* skip_locked() const override { return " FOR UPDATE SKIP LOCKED"; }

    std::vector<std::vector<std::string>> migrations() const override
    {
        std::vector<std::vector<std::string>> steps{{"CREATE TABLE runs (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name TEXT NOT NULL, "
                 "score BIGINT NOT NULL, game_key TEXT NOT NULL UNIQUE, submitted_us BIGINT NOT NULL, "
                 "address TEXT NOT NULL, replay BYTEA NOT NULL)",
                 "CREATE INDEX runs_by_rank ON runs (score DESC, submitted_us, id)"}};
        for (auto& step : shared_migrations())
            steps.push_back(std::move(step));
        return steps;
    }

private:
    [[noreturn]] void fail(const PGresult* result)
    {
        const std::string problem = std::string("PostgreSQL: ") + PQerrorMessage(conn_);
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (PQstatus(conn_) != CONNECTION_OK || !state || is_outage(state))
            throw DatabaseUnavailable(problem);
        if (is_busy(state))
            throw DatabaseBusy(problem);
        throw DatabaseFault(problem);
    }

    // The SQLSTATE classes of a server that cannot serve: the connection,
    // its resources, an operator's shutdown, the system, its files
    // damaged. A statement refused for what it says is any other state but
    // a wait that gave up.
    static bool is_outage(const std::string& state)
    {
        for (const char* outage_class : {"08", "53", "57", "58", "XX"})
            if (state.rfind(outage_class, 0) == 0)
                return true;
        return false;
    }

    // A lock not had within the wait, a deadlock, a transaction that could
    // not be kept apart from another.
    static bool is_busy(const std::string& state)
    {
        for (const char* busy : {"55P03", "40P01", "40001"})
            if (state == busy)
                return true;
        return false;
    }

    struct Result {
        PGresult* result;
        ~Result() { PQclear(result); }
    };

    PGconn* conn_;
};

} // namespace

std::unique_ptr<Connection> connect_postgres(const std::string& url)
{
    return std::make_unique<PostgresConnection>(url);
}
