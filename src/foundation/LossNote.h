#pragma once

#include "foundation/LossRecord.h"

#include <QList>
#include <QString>

// What a session could keep nowhere, noted where later launches read it: "<database>-lost", a
// file whose room is taken while the disk has room (beside the store's reserve), so that on the
// full disk that caused the loss the note goes into blocks the file already has. One record a
// line (a compact JSON object, LossRecord), zeros after the last; the records stay until the user
// has read them (keepOnly()). Counts always fit: when room runs short, names go first, then the
// earlier sessions' records merge into one that still counts every kind, so a loss is never
// refused for want of room. Lines an earlier version wrote in words are read too
// (LegacyLossLine), and written again as records with the next loss. Only the note the store
// made is read or written: a plain file of the user's, kBytes long, all zeros or lines of losses
// followed by zeros. Whatever else stands under its name (a FIFO, a folder, a link, a file of the
// user's) is left as found, never waited on; the loss is then told only at the quit.
class LossNote {
public:
    // One block: a record counts each kind in a few bytes and names only a few records.
    static constexpr qint64 kBytes = 4 << 10;
    static constexpr const char* kSuffix = "-lost";

    // Takes the note's room, zeros, where nothing stands under its name yet.
    static void prepare(const QString& databasePath);
    // Notes `loss` as the record of its session: in place of the one that session noted before,
    // after the earlier sessions' records, which it keeps (merged, names left out, where room
    // runs short). The note is made where nothing stands under its name. True once on disk.
    static bool write(const QString& databasePath, const LossRecord& loss);
    // The losses noted, oldest first; none where no note is the store's own.
    static QList<LossRecord> read(const QString& databasePath);
    // Takes back what `session` noted: its changes were kept after all.
    static void withdraw(const QString& databasePath, const QString& session);
    // Leaves only what `session` noted (nothing for an empty one): the user read the rest.
    static void keepOnly(const QString& databasePath, const QString& session);

    // Removes the note where it is still the room prepare() took, noting nothing (its domain was
    // renamed); true once removed.
    static bool removeEmpty(const QString& databasePath);
};
