#pragma once

#include "foundation/SettingsChange.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// What a quit could keep nowhere, noted where the next launch reads it: "<database>-lost", a
// file whose room is taken while the disk has room (beside the store's reserve), so that on the
// full disk that caused the loss the note goes into blocks the file already has. One line a
// loss, zeros after the last; the launch that told the user empties it in place. Only the note
// the store made is read or written: a plain file of the user's, kBytes long, all zeros or lines
// of losses followed by zeros. Whatever else stands under its name (a FIFO, a folder, a link, a
// file of the user's) is left as found, never waited on; the loss is then told only at the quit.
class LossNote {
public:
    struct Loss {
        QDateTime at;
        qsizetype count = 0;
        QString reason;
        QString what;

        bool operator==(const Loss&) const = default;
    };

    // One block: a loss names a few records of each list, so a line stays far shorter.
    static constexpr qint64 kBytes = 4 << 10;
    static constexpr const char* kSuffix = "-lost";

    // Takes the note's room, zeros, where nothing stands under its name yet.
    static void prepare(const QString& databasePath);
    // Notes `loss` after what earlier sessions noted, or over `*offset`, the line this session
    // noted before (-1 for none), which it replaces; `what` is shortened to the room left. The
    // note is made where nothing stands under its name. True once it is on disk, `*offset` then
    // where it stands.
    static bool write(const QString& databasePath, const Loss& loss, qint64* offset);
    // The losses noted and not told yet, oldest first; none where no note is the store's own.
    // Their words are read as a label shows them (Text::oneLine), each name isolated
    // (Text::inSentence), whatever version noted them.
    static QList<Loss> read(const QString& databasePath);
    // Empties the note from `from` on (a line noted there taken back), its room kept for a later
    // loss.
    static void clear(const QString& databasePath, qint64 from = 0);

    // Removes the note where it is still the room prepare() took, noting nothing (its domain was
    // renamed); true once removed.
    static bool removeEmpty(const QString& databasePath);

    // The values and rows `change` sets or removes, in words: for each list named in
    // `listNouns`, what is added (the first few by what they are called) and what removed.
    static QString describe(const SettingsChange& change, const QHash<QString, QString>& listNouns);
};
