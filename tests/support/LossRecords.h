#pragma once

#include "foundation/LossRecord.h"

// Loss records as tests build them: one loss at a fixed time, and a list's kind of change.
inline LossRecord lossOf(QList<LossRecord::Kind> kinds, const QString& reason = QStringLiteral("your disk quota is used up"),
    qsizetype times = 1)
{
    LossRecord loss;
    loss.at = QDateTime(QDate(2026, 12, 13), QTime(9, 40), Qt::UTC);
    loss.reasons = {reason};
    loss.times = times;
    loss.kinds = std::move(kinds);
    return loss;
}

inline LossRecord::Kind listOf(const QString& noun, qsizetype put, qsizetype removed, QStringList names = {})
{
    return {LossRecord::Of::List, noun, put, removed, std::move(names)};
}
