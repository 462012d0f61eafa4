/*
 * Appends each key's bytes to one array and notes where it ends, so a row's key is the slice
 * between ends.
 */
#include "foundation/RowKeys.h"

void RowKeys::append(QByteArrayView utf8)
{
    bytes_ += utf8;
    ends_.append(bytes_.size());
}

QByteArrayView RowKeys::utf8At(qsizetype row) const
{
    // Keys "ab" then "c" leave ends_ at 2, 3: row 1 is bytes [2, 3).
    const qsizetype begin = row == 0 ? 0 : ends_.at(row - 1);
    return QByteArrayView(bytes_.constData() + begin, ends_.at(row) - begin);
}

QStringList RowKeys::all() const
{
    QStringList keys;
    keys.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        keys.append(at(row));
    return keys;
}
