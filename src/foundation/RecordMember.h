#pragma once

#include <QString>

// A member every record of a list has, and the form its value takes: the list's decoders read no
// record whose member is missing, null or of another form (JsonReader's required fields), so the
// list's reader counts such a record as one that could not be read rather than keep it only for
// the decoders to skip.
struct RecordMember {
    enum class Form {
        Text, // a string
        Uuid, // a string holding a UUID in its canonical form (JsonReader::isUuidText)
        Integer, // a whole number within 64 bits
        Seconds, // a date: a number of seconds within JsonReader::kLargestDateSeconds
        List, // an array, whatever its elements
    };

    QString name;
    Form form = Form::Text;

    bool operator==(const RecordMember&) const = default;
};
