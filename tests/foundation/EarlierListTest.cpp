#include "foundation/EarlierList.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/ListRecords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Long enough to be read in parts.
constexpr qsizetype kRecords = 5000;

QByteArray recordOf(qsizetype index)
{
    const QByteArray number = QByteArray::number(index);
    return "{\"key\":" + number + ",\"title\":\"Liked " + number + "\",\"videoUrl\":\"https://assets.example/" + number + "/"
        + QByteArray(200 + index % 100, char('a' + index % 26)) + ".mp4\"}";
}

enum class Damage {
    HalfRecord, // the record's second half is missing, the next record follows as ever
    GarbledRecord, // a byte in the middle of the record is damaged
    MissingComma, // the comma before the record is missing
    StrayCharacter, // a stray character stands before the record
    CutInRecord, // the text breaks off in the middle of the record
    CutBeforeRecord, // the text breaks off after the comma before the record
};

// An earlier liked list damaged at one record, and what of it survives.
struct DamagedList {
    QByteArray text;
    // The records it holds, whole or not, in their order.
    QList<qsizetype> records;
    // The one that does not read, if any: it keeps a row of its own in its place.
    std::optional<qsizetype> lost;
    bool cut = false;
};

DamagedList damaged(Damage damage, qsizetype at)
{
    DamagedList list;
    list.text = "[";
    list.cut = damage == Damage::CutInRecord || damage == Damage::CutBeforeRecord;
    for (qsizetype index = 0; index < kRecords; ++index) {
        QByteArray record = recordOf(index);
        if (index > 0 && !(index == at && damage == Damage::MissingComma))
            list.text += ',';
        if (index == at && damage == Damage::CutBeforeRecord)
            return list;
        if (index == at && damage == Damage::StrayCharacter)
            list.text += '#';
        if (index == at && (damage == Damage::HalfRecord || damage == Damage::CutInRecord))
            record.truncate(record.size() / 2);
        if (index == at && damage == Damage::GarbledRecord)
            record[record.size() / 2] = '\x01';
        list.text += record;
        list.records.append(index);
        if (index == at && (damage == Damage::HalfRecord || damage == Damage::GarbledRecord || damage == Damage::CutInRecord))
            list.lost = index;
        if (index == at && damage == Damage::CutInRecord)
            return list;
    }
    list.text += ']';
    return list;
}

// What the user is to be told of the list, in their words.
std::optional<QString> toldOf(const DamagedList& list, const QString& imported)
{
    const qsizetype kept = list.records.size() - (list.lost ? 1 : 0);
    if (list.cut && !list.lost) {
        return QStringLiteral("Your liked wallpapers in the settings file standard.json break off before their end, so any after the "
                              "break are missing: %1. The file was kept as %2.")
            .arg(kept == 0 ? QStringLiteral("none came before the break") : QStringLiteral("the %1 before the break %2 kept").arg(kept).arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were")),
                imported);
    }
    if (!list.lost)
        return std::nullopt;
    const QString others = kept == 0 ? QStringLiteral("none was kept")
                                     : QStringLiteral("the other %1 %2 kept").arg(kept).arg(kept == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return QStringLiteral("Your liked wallpapers in the settings file standard.json %1: 1 of them could not be read; %2. The file was "
                          "kept as %3.")
        .arg(list.cut ? QStringLiteral("break off before their end, so any after the break are missing") : QStringLiteral("are damaged in places"),
            others, imported);
}

// An earlier version's liked list keeps every whole record, whatever damages another (half of it
// missing, a damaged byte, a missing comma, a stray character, the text breaking off) and wherever
// that stands: the first record, the last, one in the middle of a part the list is read in, or
// one either side of where two parts meet. The user is told, in their words, exactly how many
// could not be read, and nothing where none was lost.
TEST(EarlierListTest, EveryWholeRecordSurvivesAndTheLossToldIsExact)
{
    QByteArray undamaged = "[";
    for (qsizetype index = 0; index < kRecords; ++index)
        undamaged += (index > 0 ? "," : "") + recordOf(index);
    undamaged += ']';
    const QList<qsizetype> cuts = JsonArrayElements::partCuts(undamaged);
    ASSERT_FALSE(cuts.isEmpty()) << "too short to be read in parts";
    // The record that starts just past the first part's end.
    const qsizetype afterCut = std::count(undamaged.cbegin(), undamaged.cbegin() + cuts.first(), '{');
    const struct {
        const char* name;
        qsizetype at;
    } positions[] = {
        {"the first record", 0},
        {"the second record", 1},
        {"a record in the middle of a part", kRecords / 2},
        {"the record before two parts meet", afterCut - 1},
        {"the record after two parts meet", afterCut},
        {"the last record", kRecords - 1},
    };
    const struct {
        const char* name;
        Damage damage;
    } damages[] = {
        {"half a record", Damage::HalfRecord},
        {"a damaged byte", Damage::GarbledRecord},
        {"a missing comma", Damage::MissingComma},
        {"a stray character", Damage::StrayCharacter},
        {"a cut in a record", Damage::CutInRecord},
        {"a cut between records", Damage::CutBeforeRecord},
    };
    const QTemporaryDir folder;
    const QString legacyPath = folder.filePath(QStringLiteral("standard.json"));
    const EarlierList liked{QStringLiteral("key"), QStringLiteral("liked wallpapers")};
    for (const auto& damage : damages) {
        for (const auto& position : positions) {
            if (damage.damage == Damage::MissingComma && position.at == 0)
                continue; // no comma before the first record
            SCOPED_TRACE(std::string(damage.name) + " at " + position.name);
            const DamagedList list = damaged(damage.damage, position.at);
            const std::optional<ListRecords> rows = ListRecords::of(list.text, QStringLiteral("key"));
            ASSERT_TRUE(rows);
            ASSERT_EQ(rows->size(), list.records.size());
            EXPECT_EQ(rows->unread(), list.lost ? 1 : 0);
            EXPECT_EQ(rows->isCutShort(), list.cut);
            EXPECT_FALSE(rows->isWhole());
            for (qsizetype row = 0; row < rows->size(); ++row) {
                const qsizetype index = list.records.at(row);
                if (index == list.lost) {
                    EXPECT_EQ(rows->key(row), QStringLiteral("unread-%1").arg(row));
                    EXPECT_TRUE(recordOf(index).startsWith(rows->record(row).first(20))) << "row " << row;
                    continue;
                }
                ASSERT_EQ(rows->key(row), QString::number(index)) << "row " << row;
                ASSERT_EQ(rows->record(row), recordOf(index)) << "row " << row;
            }
            EXPECT_EQ(liked.damageTold(legacyPath, *rows), toldOf(list, legacyPath + QStringLiteral(".imported")));
        }
    }
}

} // namespace
