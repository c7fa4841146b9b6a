/*
 * Runs the board's SQL on one SQLite file through a single handle. The constructor opens the file
 * and sets up its journal; from then on statements pass through query(), which prepares, binds,
 * steps and copies the rows out, while fail() turns an SQLite error into a busy, unavailable or
 * fault exception. Apart from that path, lost() looks at the files on disk and remembers the log's
 * identity between calls. The handle is opened without SQLite's own mutex, so only one thread at a
 * time may use a connection.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "database.h"

namespace {

constexpr auto BUSY_PAUSE = std::chrono::milliseconds(20);

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(const std::string& path) : path_(path)
    {
        int status = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
        if (status != SQLITE_OK) {
            // A failed open normally still yields a handle, which carries the message and has to
            // be closed; it is null only when there was no memory for it, and closing null does
            // nothing.
            std::string problem = path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status));
            sqlite3_close(db_);
            throw DatabaseUnavailable(problem);
        }
        sqlite3_busy_timeout(db_, LOCK_WAIT_MS);
        // A taken run is on disk before its answer is sent: WAL with every
        // commit synced.
        try {
            while_busy("PRAGMA journal_mode = WAL");
            while_busy("PRAGMA synchronous = FULL");
        } catch (...) {
            // The destructor does not run for a constructor that throws, so the handle is closed
            // here.
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteConnection() override { sqlite3_close(db_); }

    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params) override
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            fail();
        // Finalizes the statement on every way out, a throw from bind() or fail() included; fail()
        // has read the error message by then.
        Statement owner{statement};
        // Values are bound by name, params[0] to $1, so the SQL may use one twice or in any order.
        // A value whose name the SQL lacks gets index 0, which SQLite refuses.
        for (std::size_t i = 0; i < params.size(); ++i)
            bind(statement, sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str()), params[i]);
        std::vector<Row> rows;
        int status;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW)
            rows.push_back(row_of(statement));
        if (status != SQLITE_DONE)
            fail();
        return rows;
    }

    // IMMEDIATE takes the write lock here and not at the first write, so a rival writer shows up
    // as DatabaseBusy before any work is done.
    void begin_exclusive() override { query("BEGIN IMMEDIATE", {}); }

    std::vector<std::vector<std::string>> migrations() const override
    {
        std::vector<std::vector<std::string>> steps{{"CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, score BIGINT NOT NULL, "
                 "game_key TEXT NOT NULL UNIQUE, submitted_us BIGINT NOT NULL, address TEXT NOT NULL, "
                 "replay BLOB NOT NULL)",
                 "CREATE INDEX runs_by_rank ON runs (score DESC, submitted_us, id)"}};
        for (auto& step : shared_migrations())
            steps.push_back(std::move(step));
        return steps;
    }

    std::string lost() override
    {
        // Asks SQLite whether the file it holds open is still the one at its path; if it cannot
        // tell, the check goes on to the log.
        int moved = 0;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
            return path_ + " was removed or replaced under the board";
        // The log holds the commits not yet in the file itself: while this
        // connection is open SQLite never removes it.
        std::string wal = path_ + "-wal";
        struct stat st;
        if (stat(wal.c_str(), &st) != 0)
            return wal + " was removed under the board";
        // The first call that finds the log records its inode and device, 0 meaning none recorded
        // yet; later calls compare both, as an inode number is unique only within its device.
        if (wal_inode_ == 0) {
            wal_inode_ = st.st_ino;
            wal_device_ = st.st_dev;
        } else if (st.st_ino != wal_inode_ || st.st_dev != wal_device_) {
            return wal + " was replaced under the board";
        }
        return {};
    }

    bool intact() override
    {
        auto rows = query("PRAGMA integrity_check", {});
        return rows.size() == 1 && rows[0][0] == "ok";
    }

private:
    struct Statement {
        sqlite3_stmt* statement;
        ~Statement() { sqlite3_finalize(statement); }
    };

    // A statement the busy handler does not cover: changing the journal
    // mode of a new file while another board opens it answers "database is
    // locked" at once.
    void while_busy(const char* sql)
    {
        // The deadline is looked at only after a busy attempt, so the statement is tried at least
        // once; any other error leaves at once.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LOCK_WAIT_MS);
        for (;;) {
            try {
                query(sql, {});
                return;
            } catch (const DatabaseBusy&) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw;
                std::this_thread::sleep_for(BUSY_PAUSE);
            }
        }
    }

    // Must come before any other call on the handle, which could overwrite the error it reads.
    [[noreturn]] void fail()
    {
        const std::string problem = std::string("SQLite: ") + sqlite3_errmsg(db_);
        // The low byte is the primary code: the extended 2067, a broken UNIQUE constraint, becomes
        // 19, SQLITE_CONSTRAINT, and so ends as a DatabaseFault.
        const int code = sqlite3_errcode(db_) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DatabaseBusy(problem);
        if (is_outage(code))
            throw DatabaseUnavailable(problem);
        throw DatabaseFault(problem);
    }

    // The files unreadable, unwritable, gone, full or damaged, or no
    // memory: the database is out of use, not the statement wrong.
    static bool is_outage(int code)
    {
        switch (code) {
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_PROTOCOL:
        case SQLITE_NOMEM:
            return true;
        default:
            return false;
        }
    }

    void bind(sqlite3_stmt* statement, int index, const Value& value)
    {
        int status = SQLITE_OK;
        switch (value.kind) {
        case Value::Kind::INTEGER:
            status = sqlite3_bind_int64(statement, index, value.integer);
            break;
        case Value::Kind::TEXT:
            status = sqlite3_bind_text(statement, index, value.bytes.data(), static_cast<int>(value.bytes.size()),
                                       SQLITE_TRANSIENT);
            break;
        case Value::Kind::BLOB:
            status = sqlite3_bind_blob(statement, index, value.bytes.data(), static_cast<int>(value.bytes.size()),
                                       SQLITE_TRANSIENT);
            break;
        }
        if (status != SQLITE_OK)
            fail();
    }

    static Row row_of(sqlite3_stmt* statement)
    {
        Row row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
                // Integers travel as decimal text, 42 as "42".
                row.push_back(std::to_string(sqlite3_column_int64(statement, column)));
                continue;
            }
            // The pointer is fetched before the size, since fetching may convert the value and the
            // size is that of the result. NULL and an empty blob both give a null pointer and so
            // an empty string.
            const void* bytes = sqlite3_column_blob(statement, column);
            int size = sqlite3_column_bytes(statement, column);
            row.emplace_back(bytes ? static_cast<const char*>(bytes) : "", bytes ? size : 0);
        }
        return row;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    ino_t wal_inode_ = 0;
    dev_t wal_device_ = 0;
};

} // namespace

std::unique_ptr<Connection> connect_sqlite(const std::string& path)
{
    return std::make_unique<SqliteConnection>(path);
}
