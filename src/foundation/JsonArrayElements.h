#pragma once

#include "foundation/RecordMember.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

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

// Where the array of a list's text starts: past a UTF-8 byte order mark and space; where other
// bytes stand before it, at the first bracket that stands before the list's first record and
// opens no list inside a record (a member's value, a list that closes where the record goes on),
// or, where no such bracket stands (a damaged one), at its first record (as salvage() finds one
// after a fault), as if its bracket stood just before it. A text that reads as a JSON value as it
// is (an object, a number) is no list. Nothing where no array starts.
struct ArrayStart {
    // Where its first element may stand: past its bracket, or on its first record.
    qsizetype from = 0;
    // Whether bytes other than a byte order mark and space stand before it.
    bool afterStray = false;
    // Where those bytes begin, when the list has no bracket of its own before its first record:
    // they may be what is left of a record lost with the bracket.
    std::optional<qsizetype> bracketLostAt;
};
std::optional<ArrayStart> arrayStart(QByteArrayView text, QByteArrayView idField = {}, const QList<RecordMember>& required = {});

// What salvage() found the text to be.
enum class Salvaged {
    NoArray, // no array starts in it: nothing was heard of
    Whole,
    Damaged, // damaged in places, the array's end there
    CutShort, // it breaks off before the array's end (a crash while it was written)
};
// A stretch of the array that held records that do not read whole: [begin, begin + size) of the
// text, from where it starts to where the next record starts (without the commas and space
// before it), and how many records it held (one at least).
using Unread = std::function<void(qsizetype begin, qsizetype size, qsizetype records)>;
// As read(), for an array that may be cut short or damaged, found by arrayStart() (stray bytes
// before it make it damaged): `element` hears of every element that reads whole, and `unread`
// of each stretch of records that do not (the record a cut went through, a damaged record), in
// the order they stand. `required` names the members every record of the list has and their
// forms (`idField` among them or not): an object without one of them, or where one is null or of
// another form, does not read whole as a record. Where an element may stand (after the array's
// bracket, an element, or commas), an object that reads whole as a record is an element whatever
// follows it (a missing comma, a stray character); any other value only where a comma or the
// array's end follows it, so that a stray quote before a record's brace, which reads as a string
// running into the record, is none. Anything else is a fault: the reading goes on from the next
// object that reads whole as a record of the array (holding `idField`, when one is asked for),
// even inside the damaged record's text, as a record cut short runs on into the next one. A fault
// that starts at a brace naming a member or at an object that does not read whole as a record,
// and each such brace or object that stands as an element before that next record, is a record
// that could not be read; an object that lacks a required member and shares none with the one
// before it is the rest of that record (a stray "},{" inside it). A stray character, string or
// bracket, a brace alone, is no record. A closing bracket with more after it is a stray one. So a
// damaged record costs only itself, whatever follows it, and a cut costs what it went through and
// what came after it. A stretch holding zero bytes (blocks lost in place, as a power cut leaves
// them) held the records it cut: what is left between the zeros tells some (each part left that
// holds a brace, a quote or a colon is of a record, and they are of one where no member's name
// stands twice in them); where no part left is longer than the records around it (the median of
// up to 8 whole records either side), the stretch held as many of their length as it is long,
// rounded, if more; never more than the parts tell where the list breaks off in it.
Salvaged salvage(QByteArrayView text, QByteArrayView idField, const QList<RecordMember>& required, const Element& element, const Unread& unread);

// Where a long text is cut into parts read on several cores: each part after the first starts
// just past one of these (the comma between two objects).
QList<qsizetype> partCuts(QByteArrayView text);

} // namespace JsonArrayElements
