#include "foundation/LossNote.h"
#include "foundation/SettingsDatabase.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr qsizetype kReserveBytes = 64 << 10;

// The room the store keeps beside its database (the reserve, the loss note's block) is taken
// only where nothing stands under its name, and removed only while it is still that room: a file
// that merely stands there (a symbolic or hard link, one of another size, one written into or
// put back from a backup) is never filled, followed or removed. A note that notes nothing (an
// empty one an end left) goes with its domain.
TEST(ReserveRemovalTest, OnlyTheStoresOwnRoomIsRemoved)
{
    enum class Room { Reserve, Note };
    enum class Stands { Nothing, File, Link, HardLink };
    const QByteArray zeros(kReserveBytes, '\0');
    const struct {
        const char* name;
        Room room;
        Stands stands;
        QByteArray bytes;
        bool removed;
    } cases[] = {
        {"the reserve as the store made it", Room::Reserve, Stands::File, zeros, true},
        {"a reserve of another size", Room::Reserve, Stands::File, zeros.left(kReserveBytes / 2), false},
        {"a reserve's size holding something", Room::Reserve, Stands::File, "kept!" + zeros.mid(5), false},
        {"a link to the store's reserve", Room::Reserve, Stands::Link, zeros, false},
        {"a hard link to a file of zeros of the reserve's size", Room::Reserve, Stands::HardLink, zeros, false},
        {"no note yet: its room is taken, then given back", Room::Note, Stands::Nothing, {}, true},
        {"a note of the user's put back from a backup", Room::Note, Stands::File, "2026-12-13T09:40:01Z\t2\tfull\tplaylists\n", false},
        {"an empty note an end left: it notes nothing", Room::Note, Stands::File, {}, true},
        {"a link where the note goes", Room::Note, Stands::Link, {}, false},
        {"a hard link to a file of zeros of the note's size", Room::Note, Stands::HardLink, QByteArray(LossNote::kBytes, '\0'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        const QString database = folder.filePath(QStringLiteral("standard.sqlite3"));
        const QString path = database + QLatin1String(c.room == Room::Reserve ? SettingsDatabase::kReserveSuffix : LossNote::kSuffix);
        const QString target = folder.filePath(QStringLiteral("elsewhere"));
        const bool linked = c.stands == Stands::Link || c.stands == Stands::HardLink;
        const QString written = linked ? target : path;
        if (c.stands != Stands::Nothing) {
            ASSERT_TRUE(writeBytes(written, c.bytes));
        }
        if (c.stands == Stands::Link) {
            ASSERT_TRUE(QFile::link(target, path));
        }
        if (c.stands == Stands::HardLink) {
            ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
        }
        if (c.room == Room::Note) {
            LossNote::prepare(database);
            if (c.stands == Stands::Nothing) {
                EXPECT_EQ(QFileInfo(path).size(), LossNote::kBytes);
            } else {
                EXPECT_EQ(readFile(written), c.bytes) << "left as it was";
            }
        }
        EXPECT_EQ(c.room == Room::Reserve ? SettingsDatabase::removeReserve(database) : LossNote::removeEmpty(database), c.removed);
        EXPECT_EQ(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !c.removed);
        if (c.room == Room::Note) {
            EXPECT_EQ(QFileInfo::exists(database + QLatin1String(LossNote::kSpareSuffix)), !c.removed) << "the spare goes with the note";
        }
        if (linked) {
            EXPECT_EQ(readFile(target), c.bytes);
        }
    }
}

} // namespace
