#include "foundation/SettingsDatabase.h"
#include "foundation/SettingsSalvage.h"

#include "support/FileBytes.h"
#include "support/RawDatabase.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>

namespace {

constexpr int kCount = 40;
constexpr qsizetype kPageSize = 4096;
// The first byte of a page's header: which kind of b-tree page it is.
constexpr char kTableLeaf = 0x0d;
constexpr char kIndexLeaf = 0x0a;
const QString kLiked = QStringLiteral("liked");

// Keys long enough that an index of them spans pages: about twenty to a page.
QString rowKey(int n) { return QStringLiteral("k%1 ").arg(n, 4, 10, QLatin1Char('0')) + QString(200, u'-'); }
QString entryKey(int n) { return QStringLiteral("e%1 ").arg(n, 4, 10, QLatin1Char('0')) + QString(200, u'-'); }
// Bytes that only the cell of the row (or entry) under `key` holds: the key alone is in an index
// too.
QByteArray mark(const QString& key) { return "mark " + key.toUtf8() + ';'; }
// With its key, about a fifth of a page: four rows (or entries) to a page.
QByteArray stored(const QString& key) { return R"({"mark":")" + mark(key) + R"(","pad":")" + QByteArray(450, 'a') + "\"}"; }

// The page (counted from 0) of `type` that holds `bytes`; -1 when none does.
qsizetype pageHolding(const QByteArray& file, const QByteArray& bytes, char type)
{
    for (qsizetype at = file.indexOf(bytes); at >= 0; at = file.indexOf(bytes, at + 1)) {
        const qsizetype page = at / kPageSize;
        // The first page begins with the file's header.
        if (file.at(page * kPageSize + (page == 0 ? 100 : 0)) == type)
            return page;
    }
    return -1;
}

// The pages (counted from 0) a write-ahead log writes.
QSet<qsizetype> pagesIn(const QByteArray& log)
{
    constexpr qsizetype kHeader = 32;
    constexpr qsizetype kFrameHeader = 24;
    QSet<qsizetype> pages;
    for (qsizetype at = kHeader; at + kFrameHeader + kPageSize <= log.size(); at += kFrameHeader + kPageSize)
        pages.insert(qFromBigEndian<quint32>(log.constData() + at) - 1);
    return pages;
}

// Overwrites with garbage the page (counted from 0) wherever a frame of `log` writes it, and gives
// each frame the checksum SQLite's WAL checksum expects of it there, so that SQLite still takes the
// log whole: a damage no checksum tells. False when no frame writes the page.
bool damageInLog(QByteArray& log, qsizetype page)
{
    constexpr qsizetype kHeader = 32;
    constexpr qsizetype kFrameHeader = 24;
    // The log's words are big-endian where the last bit of its magic number is set.
    const bool bigEndianWords = (qFromBigEndian<quint32>(log.constData()) & 1) != 0;
    const auto word = [&log, bigEndianWords](qsizetype at) {
        return bigEndianWords ? qFromBigEndian<quint32>(log.constData() + at) : qFromLittleEndian<quint32>(log.constData() + at);
    };
    quint32 s0 = qFromBigEndian<quint32>(log.constData() + 24);
    quint32 s1 = qFromBigEndian<quint32>(log.constData() + 28);
    const auto add = [&](qsizetype from, qsizetype size) {
        for (qsizetype at = from; at < from + size; at += 8) {
            s0 += word(at) + s1;
            s1 += word(at + 4) + s0;
        }
    };
    bool damaged = false;
    // Only the frames that carry the log's salts are its own: SQLite stops at the first that does not.
    for (qsizetype at = kHeader; at + kFrameHeader + kPageSize <= log.size() && log.mid(at + 8, 8) == log.mid(16, 8);
         at += kFrameHeader + kPageSize) {
        if (qFromBigEndian<quint32>(log.constData() + at) - 1 == page) {
            log.replace(at + kFrameHeader, kPageSize, QByteArray(kPageSize, char(0xa5)));
            damaged = true;
        }
        add(at, 8);
        add(at + kFrameHeader, kPageSize);
        qToBigEndian(s0, log.data() + at + 16);
        qToBigEndian(s1, log.data() + at + 20);
    }
    return damaged;
}

// A page to overwrite with garbage: the one of `type` that holds `bytes`.
struct Damage {
    char type;
    QByteArray bytes;
};
Damage rowPage(int n) { return {kTableLeaf, mark(rowKey(n))}; }
// The pages of row n and of entry n, for each n.
QList<Damage> rowAndEntryPages(std::initializer_list<int> ns)
{
    QList<Damage> pages;
    for (const int n : ns)
        pages << rowPage(n) << Damage{kTableLeaf, mark(entryKey(n))};
    return pages;
}
// A page of the index of rows by list and key.
Damage rowKeyIndexPage(int n) { return {kIndexLeaf, rowKey(n).toUtf8()}; }
Damage entryKeyIndexPage(int n) { return {kIndexLeaf, entryKey(n).toUtf8()}; }

class SettingsSalvageTest : public ::testing::Test {
protected:
    QString file() const { return temp_.file(QStringLiteral("settings.sqlite3")); }

    // Entries and liked rows 1 to kCount in the file, each table in rowid order of n; the database
    // is left open, so that a change can stay in its log.
    std::unique_ptr<SettingsDatabase> fill() const
    {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file() + suffix);
        std::unique_ptr<SettingsDatabase> database = SettingsDatabase::open(file(), SettingsDatabase::Role::Main).database;
        SettingsChange rows;
        for (int n = 1; n <= kCount; ++n)
            rows.lists[kLiked].put.append({rowKey(n), n * kRowGap, stored(rowKey(n))});
        SqliteFailure failure;
        bool written = database && database->apply(rows, &failure);
        // One change each: a change's entries go in in no order.
        for (int n = 1; written && n <= kCount; ++n) {
            SettingsChange entry;
            entry.entries.insert(entryKey(n), stored(entryKey(n)));
            written = database->apply(entry, &failure);
        }
        return written && database->checkpoint() ? std::move(database) : nullptr;
    }

    // Overwrites the pages with garbage; their numbers.
    static QSet<qsizetype> damage(QByteArray& file, const QList<Damage>& damages)
    {
        QSet<qsizetype> pages;
        for (const Damage& damage : damages) {
            const qsizetype page = pageHolding(file, damage.bytes, damage.type);
            EXPECT_GE(page, 1) << damage.bytes.toStdString();
            if (page >= 1)
                pages.insert(page);
        }
        for (const qsizetype page : pages)
            file.replace(page * kPageSize, kPageSize, QByteArray(kPageSize, char(0xa5)));
        return pages;
    }

    // The keys of rows (or entries, by `keyOf`) `from` to `to` whose cells lie on none of the
    // `damaged` pages of `file` (as it was before).
    static QStringList readable(const QByteArray& file, const QSet<qsizetype>& damaged, int from, int to, QString (*keyOf)(int))
    {
        QStringList keys;
        for (int n = from; n <= to; ++n)
            if (!damaged.contains(pageHolding(file, mark(keyOf(n)), kTableLeaf)))
                keys.append(keyOf(n));
        return keys;
    }

    // The keys of the rows salvaged, each with its record as written.
    static QStringList rowKeys(const SettingsSalvage::Salvaged& salvaged)
    {
        QStringList keys;
        for (const StoredRow& row : salvaged.change.lists.value(kLiked).put) {
            EXPECT_EQ(row.record, stored(row.key));
            keys.append(row.key);
        }
        keys.sort();
        return keys;
    }

    TempFolder temp_;
};

// Every row and entry whose page reads is kept, wherever the damaged pages lie: between two of
// them, at the end, with a page of an index damaged too, up to the greatest rowid there is.
TEST_F(SettingsSalvageTest, EveryRowWhosePageReadsIsKept)
{
    struct Case {
        const char* name;
        QList<Damage> damaged;
        // One more row, kCount + 1, at the greatest rowid SQLite gives.
        bool rowAtGreatestRowid = false;
    };
    const Case cases[] = {
        {"one damaged page", rowAndEntryPages({13})},
        {"two damaged pages around a sound one", rowAndEntryPages({13, 17, 25})},
        {"a damaged page at the end", rowAndEntryPages({kCount})},
        {"an index page damaged as well", rowAndEntryPages({13, 17, 25}) << rowKeyIndexPage(22) << entryKeyIndexPage(1)},
        {"a row at the greatest rowid", rowAndEntryPages({13}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fill());
        if (c.rowAtGreatestRowid) {
            RawDatabase raw(file());
            const QString key = rowKey(kCount + 1);
            ASSERT_TRUE(raw.execute(QStringLiteral("INSERT INTO rows(rowid, list, key, position, record) "
                                                   "VALUES(%1, '%2', '%3', 0, CAST('%4' AS BLOB))")
                                        .arg(std::numeric_limits<qint64>::max())
                                        .arg(kLiked, key, QString::fromUtf8(stored(key)))));
        }
        const QByteArray sound = readFile(file());
        QByteArray bytes = sound;
        const QSet<qsizetype> damaged = damage(bytes, c.damaged);
        ASSERT_TRUE(writeBytes(file(), bytes));

        const std::optional<SettingsSalvage::Salvaged> salvaged = SettingsSalvage::read(file());
        ASSERT_TRUE(salvaged);
        const QStringList rows = readable(sound, damaged, 1, c.rowAtGreatestRowid ? kCount + 1 : kCount, rowKey);
        EXPECT_EQ(rowKeys(*salvaged), rows);
        EXPECT_EQ(salvaged->rows, rows.size());
        QStringList entries = salvaged->change.entries.keys();
        entries.sort();
        EXPECT_EQ(entries, readable(sound, damaged, 1, kCount, entryKey));
        EXPECT_EQ(salvaged->entries, entries.size());
    }
}

// A log that removes rows and changes a value: the salvage gives what the log holds, table by
// table. Beside a file damaged in a page the log does not write, the log's rows are kept though
// the file alone reads more; where the log's rows table cannot be read at all (a damaged page in
// a frame whose checksum passes), the file's rows are, and still the log's entries.
TEST_F(SettingsSalvageTest, TheLogsChangesAreKept)
{
    constexpr int kRemoved = 5;
    const QByteArray changed = "changed";
    struct Case {
        const char* name;
        // The damage is in the log, on the root page of its rows table, not in the file.
        bool logsRowsRootDamaged;
        // The first of the rows still there.
        int firstRowKept;
    };
    const Case cases[] = {
        {"a damaged page of the file", false, kRemoved + 1},
        {"the log's rows table unreadable", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype rowsRoot = 0;
        {
            std::unique_ptr<SettingsDatabase> database = fill();
            ASSERT_TRUE(database);
            rowsRoot = RawDatabase(file(), SQLITE_OPEN_READONLY)
                           .text(QStringLiteral("SELECT rootpage - 1 FROM sqlite_schema WHERE name = 'rows'"))
                           .toLongLong();
            SettingsChange change;
            change.entries.insert(entryKey(1), changed);
            for (int n = 1; n <= kRemoved; ++n)
                change.lists[kLiked].removed.append(rowKey(n));
            SqliteFailure failure;
            ASSERT_TRUE(database->apply(change, &failure, SettingsDatabase::Checkpoint::ByCaller)) << failure.message.toStdString();
            database->abandon();
        }
        const QString logPath = file() + QStringLiteral("-wal");
        const QByteArray sound = readFile(file());
        QSet<qsizetype> damaged;
        if (c.logsRowsRootDamaged) {
            QByteArray log = readFile(logPath);
            ASSERT_TRUE(damageInLog(log, rowsRoot)) << "the log writes the rows table's root page";
            ASSERT_TRUE(writeBytes(logPath, log));
        } else {
            QByteArray bytes = sound;
            damaged = damage(bytes, {rowPage(33)});
            ASSERT_FALSE(damaged.intersects(pagesIn(readFile(logPath)))) << "the log would hide the damage";
            ASSERT_TRUE(writeBytes(file(), bytes));
        }

        const std::optional<SettingsSalvage::Salvaged> salvaged = SettingsSalvage::read(file());
        ASSERT_TRUE(salvaged);
        EXPECT_EQ(rowKeys(*salvaged), readable(sound, damaged, c.firstRowKept, kCount, rowKey));
        EXPECT_EQ(salvaged->change.entries.value(entryKey(1)), changed);
        EXPECT_EQ(salvaged->entries, kCount);
    }
}

} // namespace
