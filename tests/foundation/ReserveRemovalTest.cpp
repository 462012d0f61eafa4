#include "foundation/LossNote.h"
#include "foundation/SettingsDatabase.h"


#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kReserveBytes = 64 << 10;

// Only the room the store kept is given back: a file that merely stands under its name (a link,
// one of another size, one put back from a backup holding something) stays as it is.
TEST(ReserveRemovalTest, OnlyTheStoresOwnRoomIsRemoved)
{
    enum class Kind { Zeros, OtherSize, Written, Link };
    const struct {
        const char* name;
        Kind kind;
        bool removed;
    } cases[] = {
        {"the store's own, zeros of its size", Kind::Zeros, true},
        {"a file of another size", Kind::OtherSize, false},
        {"a file of its size that holds something", Kind::Written, false},
        {"a link to the store's own", Kind::Link, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        const QString reserve = database + QLatin1String(SettingsDatabase::kReserveSuffix);
        const QString target = folder.filePath(QStringLiteral("elsewhere"));
        QFile file(c.kind == Kind::Link ? target : reserve);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(c.kind == Kind::OtherSize ? kReserveBytes / 2 : kReserveBytes, '\0');
        if (c.kind == Kind::Written)
            bytes.replace(0, 5, "kept!");
        file.write(bytes);
        file.close();
        if (c.kind == Kind::Link) {
            ASSERT_TRUE(QFile::link(target, reserve));
        }
        EXPECT_EQ(SettingsDatabase::removeReserve(database), c.removed);
        EXPECT_EQ(QFileInfo::exists(reserve) || QFileInfo(reserve).isSymLink(), !c.removed);
        if (c.kind == Kind::Link) {
            EXPECT_TRUE(QFileInfo::exists(target));
        }
    }
}

// The loss note's room is taken only where nothing stands under its name, and removed only while
// it is that room: a file of the user's there (one written into, or put back from a backup, or an
// empty one a full disk left), or a link, is never filled, followed or removed.
TEST(ReserveRemovalTest, TheLossNotesRoomIsTakenAndGivenBackOnlyWhereItIsTheStores)
{
    enum class Kind { Nothing, Written, Empty, Link };
    const struct {
        const char* name;
        Kind kind;
        bool removed;
    } cases[] = {
        {"nothing there: taken, then given back", Kind::Nothing, true},
        {"a note of the user's put back from a backup", Kind::Written, false},
        {"an empty file left by a full disk", Kind::Empty, false},
        {"a link to a file elsewhere", Kind::Link, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        const QString note = database + QLatin1String(LossNote::kSuffix);
        const QString target = folder.filePath(QStringLiteral("elsewhere"));
        const QByteArray before = c.kind == Kind::Written ? QByteArray("2026-12-13T09:40:01.250Z\t2\tfull\tplaylists\n") : QByteArray();
        if (c.kind != Kind::Nothing) {
            QFile file(c.kind == Kind::Link ? target : note);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        if (c.kind == Kind::Link) {
            ASSERT_TRUE(QFile::link(target, note));
        }
        LossNote::prepare(database);
        const QString kept = c.kind == Kind::Link ? target : note;
        if (c.kind == Kind::Nothing) {
            EXPECT_EQ(QFileInfo(note).size(), LossNote::kBytes);
        } else {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before) << "left as it was";
        }
        EXPECT_EQ(LossNote::removeEmpty(database), c.removed);
        EXPECT_EQ(QFileInfo::exists(kept), !c.removed);
    }
}

} // namespace
