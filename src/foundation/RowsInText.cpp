/*
 * Each row's record span and key are appended together, so both lists share the row's index.
 */
#include "foundation/RowsInText.h"

void RowsInText::reserve(qsizetype rows)
{
    records_.reserve(rows);
    keys_.reserve(rows);
}

void RowsInText::append(QByteArrayView utf8Key, qsizetype begin, qsizetype size)
{
    records_.append({begin, size});
    keys_.append(utf8Key);
}

QByteArray RowsInText::record(qsizetype row) const
{
    // fromRawData copies no bytes.
    return QByteArray::fromRawData(text_.constData() + records_.at(row).first, records_.at(row).second);
}
