#include "foundation/LossSummary.h"

#include "foundation/Text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

// What one kind of change came to over the losses: a list's (by its noun), the settings, or the
// changes no words of a note told (an empty noun, settings false).
struct Kind {
    QString noun;
    bool settings = false;
    qsizetype count = 0;
    // Of the list's records added or changed, and the names the notes gave of them.
    qsizetype added = 0;
    QStringList names;
};

QString tr(const char* text) { return QCoreApplication::translate("LossSummary", text); }

const QChar kOpen(u'“');
const QChar kClose(u'”');

// `text` split at `separator` where it lies outside a name: a name may hold anything.
QStringList outsideNames(const QString& text, const QString& separator)
{
    QStringList pieces;
    qsizetype start = 0;
    bool inName = false;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at) == kOpen) {
            inName = true;
        } else if (text.at(at) == kClose) {
            inName = false;
        } else if (!inName && QStringView(text).sliced(at).startsWith(separator)) {
            pieces.append(text.mid(start, at - start));
            start = at + separator.size();
            at = start - 1;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

// The names a part of a note gives, each up to its closing mark or, where a cut took that, the end.
QStringList namesIn(const QString& part)
{
    QStringList names;
    for (qsizetype open = part.indexOf(kOpen); open >= 0; open = part.indexOf(kOpen, open + 1)) {
        const qsizetype close = part.indexOf(kClose, open + 1);
        names.append(part.mid(open + 1, close < 0 ? -1 : close - open - 1));
        if (close < 0)
            break;
        open = close;
    }
    return names;
}

Kind& kindOf(QList<Kind>& kinds, const QString& noun, bool settings)
{
    const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& kind) { return kind.noun == noun && kind.settings == settings; });
    if (found != kinds.end())
        return *found;
    Kind kind;
    kind.noun = noun;
    kind.settings = settings;
    kinds.append(kind);
    return kinds.last();
}

// Counts the words of one note into `kinds` ("liked wallpapers: 2 added or changed (“A”, “B”), 1
// removed; 3 other settings"); false when they tell nothing it can count.
bool countInto(QList<Kind>& kinds, const QString& what)
{
    static const QRegularExpression settings(QStringLiteral("^(\\d+) (?:other )?settings?$"));
    static const QRegularExpression added(QStringLiteral("^(\\d+) added or changed"));
    static const QRegularExpression removed(QStringLiteral("(?:^|, )(\\d+) removed$"));
    bool counted = false;
    for (const QString& part : outsideNames(what, QStringLiteral("; "))) {
        if (const QRegularExpressionMatch match = settings.match(part); match.hasMatch()) {
            kindOf(kinds, QString(), true).count += match.captured(1).toLongLong();
            counted = true;
            continue;
        }
        const qsizetype colon = part.indexOf(QStringLiteral(": "));
        if (colon <= 0 || part.left(colon).contains(kOpen))
            continue;
        const QString said = part.mid(colon + 2);
        const QRegularExpressionMatch put = added.match(said);
        const QRegularExpressionMatch gone = removed.match(said);
        if (!put.hasMatch() && !gone.hasMatch())
            continue;
        Kind& kind = kindOf(kinds, part.left(colon), false);
        const qsizetype putCount = put.hasMatch() ? put.captured(1).toLongLong() : 0;
        kind.count += putCount + (gone.hasMatch() ? gone.captured(1).toLongLong() : 0);
        kind.added += putCount;
        kind.names += namesIn(said);
        counted = true;
    }
    return counted;
}

// A name as the message shows it: one line, shortened, isolated.
QString shownName(const QString& name)
{
    return kOpen + Text::inSentence(Text::truncated(Text::oneLine(name), LossSummary::kNameGraphemes, QStringLiteral("…"))) + kClose;
}

QString countLine(const Kind& kind)
{
    if (kind.settings)
        return kind.count == 1 ? tr("1 setting") : tr("%1 settings").arg(kind.count);
    if (kind.noun.isEmpty())
        return kind.count == 1 ? tr("1 other change") : tr("%1 other changes").arg(kind.count);
    return kind.count == 1 ? tr("1 change to %1").arg(kind.noun) : tr("%1 changes to %2").arg(kind.count).arg(kind.noun);
}

// "Liked wallpapers: “A”, “B” and 3 more", or nothing where the notes named none.
QString namesLine(const Kind& kind)
{
    QStringList names;
    for (qsizetype at = 0; at < kind.names.size() && names.size() < LossSummary::kNamesShown; ++at)
        if (!Text::showsNothing(kind.names[at]))
            names.append(shownName(kind.names[at]));
    if (names.isEmpty())
        return {};
    const qsizetype more = kind.added - names.size();
    const QString list = kind.noun.left(1).toUpper() + kind.noun.mid(1);
    return list + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + (more > 0 ? tr(" and %1 more").arg(more) : QString());
}

} // namespace

QString LossSummary::message(const QList<LossNote::Loss>& losses)
{
    if (losses.isEmpty())
        return {};
    QList<Kind> kinds;
    QStringList reasons;
    QDateTime last = losses.first().at;
    for (const LossNote::Loss& loss : losses) {
        if (!countInto(kinds, loss.what))
            kindOf(kinds, QString(), false).count += loss.count;
        if (const QString reason = Text::oneLine(loss.reason); !reason.isEmpty() && !reasons.contains(reason))
            reasons.append(reason);
        last = std::max(last, loss.at);
    }
    const QString when = QLocale().toString(last.toLocalTime(), QLocale::ShortFormat);
    const QString why = reasons.join(QStringLiteral("; "));
    QStringList lines;
    lines.append(losses.size() == 1
            ? tr("Quorvelle ended on %1 before it could save these changes (%2), and they are lost:").arg(when, why)
            : tr("Quorvelle ended %1 times before it could save changes, the last on %2 (%3), and they are lost:")
                  .arg(QString::number(losses.size()), when, why));
    // Every count comes before any name: a card too short for the whole message (a small window)
    // cuts names, never a kind of change.
    for (const Kind& kind : std::as_const(kinds))
        lines.append(QStringLiteral("• ") + countLine(kind));
    for (const Kind& kind : std::as_const(kinds))
        if (const QString names = namesLine(kind); !names.isEmpty())
            lines.append(names);
    return lines.join(u'\n');
}
