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

// What the content of a room of at most this size may be for it to be the room taken: exactly
// the room's size of zeros where there is none.
using Content = std::function<bool(const QByteArray& bytes)>;

// The name a room for `path` is made under before it takes `path`'s own ("<path>-new"). It is the
// store's own: what an end left there is a room not yet whole (or, beside a spare, the note a swap
// was moving to the spare's name), which the next take() reuses and nothing else keeps.
QString makingPath(const QString& path);

// Takes `bytes` at `path` where nothing stands there yet, whole or not at all: the room is made
// under its making name (reusing what an end left there), allocated (written with zeros where
// the file system cannot allocate) and synced, then renamed into place and its folder synced, so
// that no end (a kill, a power cut) leaves a room short of its blocks under `path`. A room that
// could not be made whole, as its blocks tell once written, goes again; nothing else is ever
// removed. A room of the store's already there (a plain file of the user's under that one name, at
// most `bytes` long) that holds fewer blocks than `bytes` (made on a full disk, cut by hand) is
// given them in place, its bytes kept (where the blocks are written, a shorter room grows to
// `bytes` with zeros): a room is never trusted by its length.
void take(const QString& path, qint64 bytes);
// Removes the room at `path` where it is still what take() made: a plain file of the user's under
// that one name, `bytes` long, holding only zeros (or, at most `bytes` long, what `content`
// accepts), and what an end left under its making name. Anything else under that name (a link, a
// file put back from a backup, one the user wrote, one written into) is left as it is. True once
// the room is removed.
bool giveBack(const QString& path, qint64 bytes, const Content& content = {});
// The room at `path` opened with `flags` (O_RDONLY or O_RDWR) where it is the room taken: a plain
// file of the user's under that one name, at most `bytes` long, whose content `content` accepts
// (`bytes` of zeros where there is none); -1 otherwise. Nothing is waited on (a FIFO), followed (a
// link) or read beyond `bytes`.
int openTaken(const QString& path, int flags, qint64 bytes, const Content& content = {});
// The room at `path` made `bytes` long and opened for writing, where nothing stood under its name
// (a room that a full disk kept from being taken); -1 where something does or it cannot be made.
int makeTaken(const QString& path, qint64 bytes);
// Swaps the rooms at `spare` and `path` and syncs their folder, so that an end at any point
// leaves `path` to one whole file, what it held or what was written into the spare and synced,
// and the blocks of both rooms kept. Where the file system cannot swap two names in one step, the
// old file is held under a second name while the spare takes its place (finishSwap() completes
// what an end cut short). True once the spare's file stands under `path`.
bool swap(const QString& spare, const QString& path, qint64 bytes);
// Completes a swap() an end cut short between its steps, before `path` or `spare` is opened: a
// file held under a second name goes back to being the one name's, and a room whose swap was done
// takes the spare's name.
void finishSwap(const QString& spare, const QString& path, qint64 bytes);

} // namespace TakenRoom
