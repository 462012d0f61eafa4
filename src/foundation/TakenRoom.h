#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Room on a disk taken ahead of need: a file of zeros with blocks of its own, so that what is
// written into it later, or what its removal frees, needs no room the disk may no longer have.
// What stands under the room's name and is not the room this made (a FIFO, a folder, a symbolic
// link, a file with another name too, a file of the user's) is never waited on, written into,
// emptied or removed.
namespace TakenRoom {

// What the content of a room of this size may be for it to be the room taken: all zeros
// (nothing: only zeros are).
using Content = std::function<bool(const QByteArray& bytes)>;

// Takes `bytes` at `path` where nothing stands there yet. A file this made and could not fill
// goes again; nothing else is ever removed.
void take(const QString& path, qint64 bytes);
// Removes the room at `path` where it is still what take() made: a plain file of the user's under
// that one name, `bytes` long, holding only zeros (or what `content` accepts). Anything else under
// that name (a link, a file put back from a backup, one the user wrote, one written into) is left
// as it is. True once removed.
bool giveBack(const QString& path, qint64 bytes, const Content& content = {});
// The room at `path` opened with `flags` (O_RDONLY or O_RDWR) where it is the room taken: a plain
// file of the user's under that one name, `bytes` long, whose content `content` accepts (only zeros where there is
// none); -1 otherwise. Nothing is waited on (a FIFO), followed (a link) or read beyond `bytes`.
int openTaken(const QString& path, int flags, qint64 bytes, const Content& content = {});
// The room at `path` made `bytes` long and opened for writing, where nothing stood under its name
// (a room that a full disk kept from being taken); -1 where something does or it cannot be made.
int makeTaken(const QString& path, qint64 bytes);
// Swaps the rooms at `spare` and `path` in one step and syncs their folder, so that an end at any
// point leaves each name to one whole file: what was written into the spare and synced takes the
// place of what `path` held. Where the file system cannot swap two names, the spare is renamed over
// `path` and a room is taken again at `spare`. True once done.
bool swap(const QString& spare, const QString& path, qint64 bytes);

} // namespace TakenRoom
