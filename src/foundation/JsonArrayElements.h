#pragma once

#include <QByteArrayView>

#include <functional>
#include <optional>

// The elements of a JSON array's text, read in one pass by RapidJSON's SAX reader: where each
// lies ([begin, begin + size) of the text, without the space around it) and, for an object, the
// key its member `idField` gives it. Nothing is copied: a list of tens of megabytes costs its
// pass alone. Any thread.
namespace JsonArrayElements {

// `element` hears of each element in order: its key as UTF-8 (valid during the call) when it is
// an object holding `idField` (none asked for when empty). The key is what the record's parse
// gives it: its text for a string, the number written out for a whole number that fits 64 bits,
// "0" for any other value, the last one of a member named twice. False when the text is not one
// whole JSON array; the elements heard of until then are all of it that reads.
using Element = std::function<void(qsizetype begin, qsizetype size, std::optional<QByteArrayView> key)>;
bool read(QByteArrayView text, QByteArrayView idField, const Element& element);

} // namespace JsonArrayElements
