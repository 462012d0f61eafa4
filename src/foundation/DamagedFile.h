#pragma once

#include <QString>

#include <optional>

// Keeps a state file that could not be read: as "<file>.damaged-<yyyyMMdd-HHmmss>" (with "-2",
// "-3", ... when that name is taken) beside it, so the user's data is still there to be
// recovered. A copy is never removed; one identical to a copy already kept is not kept twice.
namespace DamagedFile {

// Renames the file aside; the name it is kept under (an identical copy's, the file then being
// removed), or nothing when it could not be (the file is then where it was).
std::optional<QString> moveAside(const QString& path);

// A file kept with the copy, under the copy's name + `suffix`: the one at `from` (none when
// there is none there).
struct Companion {
    QString suffix;
    QString from;
};

// Copies the file aside whole, with its companions, synced; the copy's name, or nothing (and
// why) when it could not be made. A kept copy of the same bytes is the copy: where an end kept
// companions from following it, they are copied now.
std::optional<QString> copyAside(const QString& path, const QList<Companion>& companions, QString* failure);

// Removes what a copyAside() of the file at `path` that an end cut short left in the making.
void removePartialCopies(const QString& path, const QList<Companion>& companions);

// Copies the file at `from` into a new file `to`, its owner's alone, never over a file nor
// through a link, synced, written under `partial` (`to` + ".partial" when empty) until whole;
// false (and why) when it could not be, with no part of it left.
bool copyNew(const QString& from, const QString& to, QString* failure, const QString& partial = {});

// True when the file at `path` begins with the first `bytes` of the file at `start` (all of them
// when negative); false when either cannot be read or `start` is shorter.
bool beginsWith(const QString& path, const QString& start, qint64 bytes = -1);

// True while a file kept aside from `path` is there.
bool hasCopies(const QString& path);

} // namespace DamagedFile
