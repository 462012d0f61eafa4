#pragma once

#include <QString>

#include <optional>

class ListRecords;

// A list that earlier versions kept as one data value in their settings file, which the import
// takes straight into rows (UserDefaults::setEarlierLists): the member that keys its records, and
// what the user calls it.
struct EarlierList {
    QString idField;
    // As the user knows the list ("liked wallpapers"), never its key.
    QString noun;

    // What the user is told of the list's `rows` as the earlier settings file at `legacyPath`
    // held them: how many of its records could not be read, how many were kept, and whether the
    // list breaks off; nothing where every record was read (a missing comma or a stray
    // character, string or bracket costs none).
    std::optional<QString> damageTold(const QString& legacyPath, const ListRecords& rows) const;
};
