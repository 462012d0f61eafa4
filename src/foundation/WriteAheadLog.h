#pragma once

#include <QString>

// Reads SQLite's write-ahead log format: each frame carries the running checksum of the log up to
// it, so a frame can be checked against the one before it. SQLite stops replaying a log at its
// first frame that does not check, silently: the transactions after a damaged frame are lost.
namespace WriteAheadLog {

// True where the log shows that SQLite drops a commit that was written whole, which neither its
// open nor its integrity check tells: a header it cannot read while frames follow, or, past the
// first frame that does not check, a commit frame of the log that checks against the frame before
// it (the frames of a committed transaction after a flipped bit or a zeroed sector still chain
// from one another's stored checksums). The frame that does not check never counts itself: a
// crash between a frame's header and its page, in a log that started over, leaves exactly such a
// frame, of a transaction whose commit never returned. Anything else about the log is SQLite's to
// judge. False for no log.
bool losesCommits(const QString& logPath);

// How many bytes from its start SQLite replays of the log: its header and its frames up to the
// last commit frame before the first frame that does not check; 0 when it replays no commit.
// What lies past them a writer may write over, as it adds frames after the last commit.
qint64 replayedBytes(const QString& logPath);

} // namespace WriteAheadLog
