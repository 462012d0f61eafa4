#pragma once

#include "foundation/LossRecord.h"

#include <QList>
#include <QString>

// What a session could keep nowhere, noted where later launches read it: "<database>-lost", a
// file whose room is taken while the disk has room (beside the store's reserve), so that on the
// full disk that caused the loss the note goes into blocks the file already has. One record a
// line (a compact JSON object, LossRecord), zeros after the last; the records stay until the user
// has read them (keepOnly()). Counts always fit: when room runs short, names go first, then the
// earlier sessions' records merge into one that still counts every kind and every end, and names
// the runs of those ends while there is room for them, so a loss is never refused for want of
// room. Lines an earlier version wrote in words are read too
// (LegacyLossLine), and written again as records with the next loss.
//
// Each change is written whole into a second room taken beside the note ("<database>-lost-spare")
// and the two swapped, so that a kill or a power cut leaves the note as it was or as it is now,
// never torn; where the file system cannot swap two names, the spare still keeps its room (see
// TakenRoom::swap). Both rooms are taken whole or not at all (TakenRoom::take). A note damaged all
// the same (by hand, or by an earlier version that wrote in place or left it empty) is still read:
// the lines that read are told, the others counted as one record of losses that could not be
// read, and the next change writes it anew. The note (and its spare) is the store's own whatever
// its bytes where it is a plain file of the user's under that one name, at most kBytes long.
// Whatever else stands under its name (a FIFO, a folder, a link, a file with a second name, a
// longer file) is left as found, never waited on; the loss is then told only at the quit.
class LossNote {
public:
    // One block: a record counts each kind in a few bytes and names only a few records.
    static constexpr qint64 kBytes = 4 << 10;
    static constexpr const char* kSuffix = "-lost";
    static constexpr const char* kSpareSuffix = "-lost-spare";

    // Takes the note's room and its spare's, zeros, where nothing stands under their names yet.
    static void prepare(const QString& databasePath);
    // Notes `loss` as the record of its session: in place of the one that session noted before,
    // after the earlier sessions' records, which it keeps (merged, names left out, where room
    // runs short). The note is made where nothing stands under its name. True once on disk.
    static bool write(const QString& databasePath, const LossRecord& loss);
    // The losses noted, oldest first, lines that could not be read counted as one record first;
    // none where no note is the store's own. A swap of the note and its spare that an end cut
    // short is completed first.
    static QList<LossRecord> read(const QString& databasePath);
    // The same as a launch tells them: the record of `kept` (a session whose changes the database
    // took after all) left out, and the note written anew without it and without damage.
    static QList<LossRecord> settle(const QString& databasePath, const QString& kept);
    // Takes back what `session` noted: its changes were kept after all.
    static void withdraw(const QString& databasePath, const QString& session);
    // Leaves only what `session` noted (nothing for an empty one): the user read the rest.
    static void keepOnly(const QString& databasePath, const QString& session);

    // Removes the note where it notes nothing, holding only zeros or none (its domain was
    // renamed), and its spare with it; true once the note is removed.
    static bool removeEmpty(const QString& databasePath);
};
