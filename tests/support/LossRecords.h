#pragma once

#include "foundation/LossNote.h"
#include "foundation/LossRecord.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

// Loss records as tests build them: one loss at a fixed time, and a list's kind of change.
inline LossRecord lossOf(QList<LossRecord::Kind> kinds, const QString& reason = QStringLiteral("your disk quota is used up"),
    qsizetype times = 1)
{
    LossRecord loss;
    loss.at = QDateTime(QDate(2026, 12, 13), QTime(9, 40), Qt::UTC);
    loss.reasons = {reason};
    loss.times = times;
    loss.kinds = std::move(kinds);
    return loss;
}

inline LossRecord::Kind listOf(const QString& noun, qsizetype put, qsizetype removed, QStringList names = {})
{
    return {LossRecord::Of::List, noun, put, removed, std::move(names)};
}

// A loss of several kinds an ended session left for the next launch to tell, in the note beside
// the standard settings; `own` adds a fifth kind, the own wallpapers.
inline bool noteALossOfSeveralKinds(bool own = false)
{
    QList<LossRecord::Kind> kinds{listOf(QStringLiteral("liked wallpapers"), 12, 1, {QStringLiteral("Dunes"), QStringLiteral("Rain")}),
        listOf(QStringLiteral("playlists"), 2, 0, {QStringLiteral("Calm")}),
        listOf(QStringLiteral("recent wallpapers"), 6, 0, {QStringLiteral("Cove")})};
    if (own)
        kinds.append(listOf(QStringLiteral("own wallpapers"), 3, 0, {QStringLiteral("Mine")}));
    kinds.append({LossRecord::Of::Settings, {}, 3, 0, {}});
    LossRecord loss = lossOf(std::move(kinds), QStringLiteral("the disk that holds your settings is full"), 2);
    loss.at = QDateTime::currentDateTimeUtc();
    const QString database = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
    return QDir().mkpath(QFileInfo(database).absolutePath()) && LossNote::write(database, loss);
}

// A loss of `kinds` kinds (five to seven: lists with long names, the settings, changes of no
// known kind), told after `ends` ends, in the note an ended session leaves for the next launch.
inline bool noteALossOf(int kinds, qsizetype ends)
{
    const QStringList names{QStringLiteral("An Evening Above the Northern Fjords in Late Autumn Light"),
        QStringLiteral("Dunes at Dusk Under a Sky of Falling Stars"), QStringLiteral("Rain on the Harbour")};
    QList<LossRecord::Kind> all{listOf(QStringLiteral("liked wallpapers"), 1234, 5, names), listOf(QStringLiteral("playlists"), 12, 2, names),
        listOf(QStringLiteral("recent wallpapers"), 48, 0, names), listOf(QStringLiteral("own wallpapers"), 7, 1, names),
        listOf(QStringLiteral("displays' wallpapers"), 3, 0, names), {LossRecord::Of::Settings, {}, 9, 0, {}},
        {LossRecord::Of::Unknown, {}, 2, 0, {}}};
    // The settings last but for what is of no known kind, as a store counts them.
    if (kinds < 7)
        all.removeLast();
    if (kinds < 6)
        all.removeAt(4);
    LossRecord loss = lossOf(all, QStringLiteral("the disk that holds your settings is full"), ends);
    loss.at = QDateTime::currentDateTimeUtc();
    const QString database = UserDefaults::databasePathOf(UserDefaults::kStandardDomain);
    return QDir().mkpath(QFileInfo(database).absolutePath()) && LossNote::write(database, loss);
}
