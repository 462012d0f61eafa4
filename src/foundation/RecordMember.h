#pragma once

#include <QString>

// A member every record of a list has, and the form its value takes: the list's decoders read no
// record whose member is missing, null or of another form (JsonReader's required fields), so the
// list's reader counts such a record as one that could not be read rather than keep it only for
// the decoders to skip. A member marked optional may be missing or null, but a value of another
// form fails the decoders all the same (JsonReader's optional fields): such a record is one that
// could not be read too.
struct RecordMember {
    enum class Form {
        Text, // a string
        Uuid, // a string holding a UUID in its canonical form (JsonReader::isUuidText)
        Integer, // a whole number within 64 bits
        Seconds, // a date: a number of seconds within JsonReader::kLargestDateSeconds
        List, // an array, whatever its elements
        Bool, // true or false
        Url, // a string holding a URL (JsonReader::isUrlText)
    };

    QString name;
    Form form = Form::Text;
    bool optional = false;

    bool operator==(const RecordMember&) const = default;
};
