#include "foundation/SettingsSalvage.h"

#include "foundation/SqliteConnection.h"

#include <sqlite3.h>

#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <span>

namespace {
// Whether a read from rowid `from` on starts: it fails where the rows from there lie on a
// damaged page.
bool startsAt(SqliteStatement& query, qint64 from)
{
    query.bind(1, from);
    const bool starts = query.next() || query.code() == SQLITE_DONE;
    query.reset();
    return starts;
}

// The first rowid after `failed` from which a read starts: further and further ahead until one
// does, then back by halves to the first that does. Where a sound page lies between damaged ones,
// the jumps may pass it: readTable finds its rows. Nothing when none does within reach.
std::optional<qint64> nextStart(SqliteStatement& query, qint64 failed)
{
    constexpr int kMostJumps = 63;
    qint64 lo = failed;
    qint64 skip = 1;
    std::optional<qint64> hi;
    for (int jump = 0; jump < kMostJumps && lo <= std::numeric_limits<qint64>::max() - skip; ++jump, skip *= 2) {
        if (startsAt(query, lo + skip)) {
            hi = lo + skip;
            break;
        }
        lo += skip;
    }
    if (!hi)
        return std::nullopt;
    // A read from `lo` fails and one from `hi` starts: the first start lies in (lo, hi].
    while (*hi - lo > 1) {
        const qint64 middle = lo + (*hi - lo) / 2;
        if (startsAt(query, middle))
            hi = middle;
        else
            lo = middle;
    }
    return hi;
}

// Reads a table by rowid, stepping over the rows a damaged page holds. `take` gets each row.
// False when the table cannot be read at all.
bool readByRowid(SqliteConnection& connection, const char* sql, const std::function<void(const SqliteStatement&)>& take)
{
    constexpr int kMostDamagedPages = 256;
    SqliteStatement* query = connection.statement(sql);
    if (!query)
        return false;
    // Rows are numbered from 1 up.
    qint64 from = 1;
    bool readAny = false;
    for (int damaged = 0; damaged < kMostDamagedPages; ++damaged) {
        query->bind(1, from);
        while (query->next()) {
            readAny = true;
            take(*query);
            const qint64 rowid = query->number(0);
            // No row lies past the greatest rowid, which a damaged page may give too.
            if (rowid == std::numeric_limits<qint64>::max()) {
                query->reset();
                return true;
            }
            // A damaged page may give a rowid below the last: the read never goes back.
            from = std::max(from, rowid + 1);
        }
        if (query->code() == SQLITE_DONE)
            return true;
        query->reset();
        const std::optional<qint64> next = nextStart(*query, from);
        if (!next)
            break;
        from = *next;
    }
    return readAny;
}

// How a table is read: its rows from a rowid on, its row of one rowid, and the rowids of all its
// rows as its indexes list them. Each index is read from both ends: a read stops at a damaged
// page of it, and the one from the other end reads up to that page.
struct Table {
    const char* fromRowid;
    const char* atRowid;
    std::span<const char* const> listings;
};

const char* const kEntriesListings[] = {
    "SELECT rowid FROM entries INDEXED BY sqlite_autoindex_entries_1 ORDER BY key",
    "SELECT rowid FROM entries INDEXED BY sqlite_autoindex_entries_1 ORDER BY key DESC",
};
const Table kEntries = {"SELECT rowid, key, entry FROM entries WHERE rowid >= ? ORDER BY rowid",
    "SELECT rowid, key, entry FROM entries WHERE rowid = ?", kEntriesListings};

const char* const kRowsListings[] = {
    "SELECT rowid FROM rows INDEXED BY sqlite_autoindex_rows_1 ORDER BY list, key",
    "SELECT rowid FROM rows INDEXED BY sqlite_autoindex_rows_1 ORDER BY list DESC, key DESC",
    "SELECT rowid FROM rows INDEXED BY rows_in_order ORDER BY list, position",
    "SELECT rowid FROM rows INDEXED BY rows_in_order ORDER BY list DESC, position DESC",
};
const Table kRows = {"SELECT rowid, list, key, position, record FROM rows WHERE rowid >= ? ORDER BY rowid",
    "SELECT rowid, list, key, position, record FROM rows WHERE rowid = ?", kRowsListings};

// Reads every row of a table that reads, each once. The search by rowid cannot tell where a
// damaged page ends, so it may step over a sound page between two damaged ones; the rows there
// are still listed by the indexes (unless their entries, too, lie on damaged pages), and each
// row listed that was not read is read by its rowid. False when the table cannot be read at all.
bool readTable(SqliteConnection& connection, const Table& table, const std::function<void(const SqliteStatement&)>& take)
{
    QSet<qint64> read;
    const auto takeOnce = [&read, &take](const SqliteStatement& row) {
        if (!read.contains(row.number(0))) {
            read.insert(row.number(0));
            take(row);
        }
    };
    bool readAny = readByRowid(connection, table.fromRowid, takeOnce);
    SqliteStatement* one = connection.statement(table.atRowid);
    for (const char* sql : table.listings) {
        SqliteStatement* listing = connection.statement(sql);
        // Read as far as it reads.
        while (one && listing && listing->next()) {
            const qint64 rowid = listing->number(0);
            if (read.contains(rowid) || !one->bind(1, rowid).next())
                continue;
            readAny = true;
            takeOnce(*one);
            one->reset();
        }
    }
    return readAny;
}

// The tables a salvage has yet to read: each is taken whole from the first read that can read it.
struct Unread {
    bool entries = true;
    bool rows = true;
};

// Reads into `salvaged` each table still unread that this connection can read.
void readWith(SqliteConnection& connection, SettingsSalvage::Salvaged& salvaged, Unread& unread)
{
    if (unread.entries)
        unread.entries = !readTable(connection, kEntries, [&salvaged](const SqliteStatement& row) {
            salvaged.change.entries.insert(row.text(1), row.blob(2));
            ++salvaged.entries;
        });
    if (unread.rows)
        unread.rows = !readTable(connection, kRows, [&salvaged](const SqliteStatement& row) {
            salvaged.change.lists[row.text(1)].put.append({row.text(2), row.number(3), row.blob(4)});
            ++salvaged.rows;
        });
}
} // namespace

std::optional<SettingsSalvage::Salvaged> SettingsSalvage::read(const QString& path)
{
    // The log holds what the session saved (and removed): a table is read from the file alone
    // only where the log's read cannot read it at all, however many more rows the file gives.
    // A log may read one table and not the other (a damaged page of its own, whose frame's
    // checksum still passes): the other one's rows are still in the file.
    Salvaged salvaged;
    Unread unread;
    for (const SqliteConnection::Mode mode : {SqliteConnection::Mode::ReadOnly, SqliteConnection::Mode::FileAlone}) {
        SqliteFailure failure;
        std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(path, mode, &failure);
        if (!connection)
            continue;
        // A file shorter than its header says is read as far as it goes, instead of refused whole.
        connection->execute("PRAGMA writable_schema=ON");
        readWith(*connection, salvaged, unread);
        if (!unread.entries && !unread.rows)
            break;
    }
    if (unread.entries && unread.rows)
        return std::nullopt;
    return salvaged;
}
