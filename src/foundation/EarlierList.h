#pragma once

#include "foundation/RecordMember.h"

#include <QList>
#include <QString>

#include <optional>

class ListRecords;

// A list that earlier versions kept as one data value in their settings file, which the import
// takes straight into rows (UserDefaults::setEarlierLists): the member that keys its records,
// what the user calls it, and the members every record of it has with their forms (the list's own
// decoders refuse a record without one, or with one null or of another form), so that a record
// damaged down to a part of itself, or in a member's value, is told as lost.
struct EarlierList {
    QString idField;
    // As the user knows the list ("liked wallpapers"), never its key.
    QString noun;
    QList<RecordMember> required = {};

    // What the user is told of the list's `rows` as the earlier settings file at `legacyPath`
    // held them: how many of its records could not be read, how many were kept, and whether the
    // list breaks off; nothing where every record was read (a missing comma or a stray
    // character, string or bracket costs none).
    std::optional<QString> damageTold(const QString& legacyPath, const ListRecords& rows) const;
    // What the user is told where the earlier settings file at `legacyPath` holds the list in
    // a form no list of records reads from.
    QString unreadableTold(const QString& legacyPath) const;

private:
    // The words of a damage: `how` the list is damaged and `what` it cost.
    QString told(const QString& legacyPath, const QString& how, const QString& what) const;
};
