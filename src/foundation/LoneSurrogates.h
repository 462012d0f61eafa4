#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The "\uXXXX" escapes of a JSON text that name half a surrogate pair without its other half
// ("\ud800" alone): valid JSON by its grammar, and readers differ on them (Qt keeps the lone
// half, RapidJSON refuses a lone high one). Mended to "\ufffd", the replacement character, each
// record reads the same to every reader, and its key is the same text wherever it is read. The
// escapes are found a part at a time on several cores: a list of tens of megabytes costs one
// look at each backslash. Any thread.
namespace LoneSurrogates {

// Where the backslash of each lone surrogate escape lies, in order; `partBytes` is how much
// each core looks through at a time.
QList<qsizetype> in(QByteArrayView text, qsizetype partBytes = 0);

// Makes each escape found in `text` by in() a "\ufffd", in place: the text keeps its length.
void mend(char* text, const QList<qsizetype>& escapes);
// Finds and mends them in `text`, which is copied only when it holds one and shares its bytes;
// whether it held one.
bool mend(QByteArray& text);

} // namespace LoneSurrogates
