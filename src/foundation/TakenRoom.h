#pragma once

#include <QByteArray>
#include <QString>

// Room on a disk taken ahead of need: a file of zeros with blocks of its own, so that what is
// written into it later, or what its removal frees, needs no room the disk may no longer have.
namespace TakenRoom {

// Takes `bytes` at `path` where nothing stands there yet. A file this made and could not fill
// goes again; nothing else is ever removed.
void take(const QString& path, qint64 bytes);
// Removes the room at `path` where it is still what take() made: a plain file of the user's,
// `bytes` long, holding only zeros. Anything else under that name (a link, a file put back from a
// backup, one the user wrote, one written into) is left as it is. True once removed.
bool giveBack(const QString& path, qint64 bytes);
// The file at `path` opened with `flags` (O_CREAT makes it, the user's alone) where it is a plain
// file of the user's; -1 otherwise. A link is never followed, another user's file never used.
int openOwn(const QByteArray& path, int flags);

} // namespace TakenRoom
