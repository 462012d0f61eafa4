#pragma once

#include <QList>

// A long text or file taken in on several cores, a part at a time: enough bytes a part that
// handing the parts out costs little beside the work, few enough that every core gets some.
namespace Parts {

constexpr qsizetype kBytes = qsizetype(4) << 20;

// Where each part of [from, end) starts.
inline QList<qsizetype> startsIn(qsizetype from, qsizetype end)
{
    QList<qsizetype> starts;
    for (qsizetype at = from; at < end; at += kBytes)
        starts.append(at);
    return starts;
}

} // namespace Parts
