#pragma once

#include <QString>

// Reads SQLite's write-ahead log format: each frame carries the running checksum of the log up to
// it, so a frame can be checked against the one before it. SQLite stops replaying a log at its
// first frame that does not check, silently: the transactions after a damaged frame are lost.
namespace WriteAheadLog {

// SQLite would stop replaying the log before a commit that was written whole: at a header it
// cannot read (a flipped bit, a zeroed sector) while frames follow, at a frame of the log whose
// salts changed, or at a frame whose bytes changed or that is foreign (a zeroed sector) where a
// commit frame of the log lies from there on. With a sync at every commit what such a frame held
// was saved, so the log itself is damaged. A transaction a crash cut short (its last frames never
// written) is not damage, nor are the frames of one that rolled back after it spilled into the
// log. False for no log.
bool losesCommits(const QString& logPath);

} // namespace WriteAheadLog
