#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// Reads an old settings file whole, read-only: a pipe or device in its place is never waited on,
// a symbolic link may be refused rather than followed, and another user's file is refused. A file
// of root's counts as the user's: in the user's private folder only root or the user could have
// put it (a backup copied back with sudo). Any thread.
namespace LegacyFileRead {

struct Result {
    enum class Outcome {
        Missing, // nothing there (or a file where its folder goes)
        Read,
        Link, // a symbolic link, refused
        Foreign, // another user's file (neither the user's nor root's), refused
        Failed, // could not be read now: `reason` says why
    };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    QString reason;
};

enum class Links { Follow, Refuse };

Result read(const QString& path, Links links);

// Tests: the user whose files are read (root's count too) instead of the effective one; nothing
// for the effective one again. Lets a test run by root see root's file as another user would.
void setUser(std::optional<uid_t> user);

} // namespace LegacyFileRead
