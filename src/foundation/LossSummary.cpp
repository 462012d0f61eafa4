#include "foundation/LossSummary.h"

#include "foundation/Text.h"

#include <QCoreApplication>
#include <QLocale>

#include <QtNumeric>

#include <algorithm>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("LossSummary", text); }

// A count as the user reads it, grouped as their locale groups digits: a note may count past
// belief, and nineteen digits in a row cannot be read.
QString number(qsizetype count) { return QLocale().toString(qlonglong(count)); }

// Counts added up never wrap round: past the largest count, the largest.
qsizetype sum(qsizetype a, qsizetype b) { return LossRecord::counted(a, b); }

// A name as the words show it: one line, isolated in its own direction, in quotes.
QString shownName(const QString& name)
{
    return QStringLiteral("“") + Text::inSentence(LossRecord::shortened(name, LossRecord::kNameGraphemes, LossRecord::kNameBytes))
        + QStringLiteral("”");
}

// The first few names that show something, as the words show them.
QStringList shownNames(const QStringList& names, qsizetype most)
{
    QStringList shown;
    for (qsizetype at = 0; at < names.size() && shown.size() < most; ++at)
        if (!Text::showsNothing(names[at]))
            shown.append(shownName(names[at]));
    return shown;
}

// A list's noun is the program's own word, kept one line whatever a note holds.
QString noun(const LossRecord::Kind& kind) { return Text::oneLine(kind.noun); }

// Records of the note that could not be read: each was a loss, of what is not known.
QString unreadLine(qsizetype count)
{
    return count == 1 ? tr("1 noted loss could not be read") : tr("%1 noted losses could not be read").arg(number(count));
}

QString countLine(const LossRecord::Kind& kind)
{
    const qsizetype count = kind.count();
    switch (kind.of) {
    case LossRecord::Of::Settings: return count == 1 ? tr("1 setting") : tr("%1 settings").arg(number(count));
    case LossRecord::Of::Unknown: return count == 1 ? tr("1 other change") : tr("%1 other changes").arg(number(count));
    case LossRecord::Of::Unread: return unreadLine(count);
    case LossRecord::Of::List: break;
    }
    return count == 1 ? tr("1 change to %1").arg(noun(kind)) : tr("%1 changes to %2").arg(number(count), noun(kind));
}

// "Liked wallpapers: “A”, “B” and 3 more", or nothing where no name shows.
QString namesLine(const LossRecord::Kind& kind)
{
    const QStringList names = shownNames(kind.names, LossSummary::kNamesShown);
    if (names.isEmpty())
        return {};
    const qsizetype more = kind.put - names.size();
    const QString list = noun(kind);
    return list.left(1).toUpper() + list.mid(1) + QStringLiteral(": ") + names.join(QStringLiteral(", "))
        + (more > 0 ? tr(" and %1 more").arg(number(more)) : QString());
}

// Every kind over `losses`, counted once, with all their names.
QList<LossRecord::Kind> together(const QList<LossRecord>& losses)
{
    LossRecord all;
    for (const LossRecord& loss : losses)
        for (const LossRecord::Kind& kind : loss.kinds)
            all.add(kind);
    return all.kinds;
}

QString reasonsOf(const QList<LossRecord>& losses)
{
    QStringList reasons;
    for (const LossRecord& loss : losses)
        for (const QString& said : loss.reasons)
            if (const QString reason = Text::oneLine(said); !reason.isEmpty() && !reasons.contains(reason))
                reasons.append(reason);
    // A record of the note that could not be read says nothing of why.
    return reasons.isEmpty() ? tr("no reason was noted") : reasons.join(QStringLiteral("; "));
}

QString whenOf(const QDateTime& at) { return QLocale().toString(at.toLocalTime(), QLocale::ShortFormat); }

} // namespace

QString LossSummary::changes(const LossRecord& loss)
{
    QStringList parts;
    qsizetype settings = 0;
    qsizetype unknown = 0;
    qsizetype unread = 0;
    for (const LossRecord::Kind& kind : loss.kinds) {
        if (kind.of == LossRecord::Of::Unread) {
            unread = sum(unread, kind.count());
            continue;
        }
        if (kind.of == LossRecord::Of::Settings) {
            settings = sum(settings, kind.count());
            continue;
        }
        if (kind.of == LossRecord::Of::Unknown) {
            unknown = sum(unknown, kind.count());
            continue;
        }
        QStringList said;
        if (kind.put > 0) {
            QStringList called = shownNames(kind.names, LossRecord::kNamesKept);
            if (!called.isEmpty() && kind.put > called.size())
                called.append(tr("%1 more").arg(number(kind.put - called.size())));
            said.append(tr("%1 added or changed").arg(number(kind.put)) + (called.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(called.join(QStringLiteral(", ")))));
        }
        if (kind.removed > 0)
            said.append(tr("%1 removed").arg(number(kind.removed)));
        parts.append(QStringLiteral("%1: %2").arg(noun(kind), said.join(QStringLiteral(", "))));
    }
    // Settings alone are settings; beside a list's records, the other ones.
    if (settings > 0)
        parts.append(parts.isEmpty() ? (settings == 1 ? tr("1 setting") : tr("%1 settings").arg(number(settings)))
                                     : (settings == 1 ? tr("1 other setting") : tr("%1 other settings").arg(number(settings))));
    if (unknown > 0)
        parts.append(unknown == 1 ? tr("1 other change") : tr("%1 other changes").arg(number(unknown)));
    if (unread > 0)
        parts.append(unreadLine(unread));
    return parts.join(QStringLiteral("; "));
}

QString LossSummary::heading(const QList<LossRecord>& losses)
{
    if (losses.isEmpty())
        return {};
    qsizetype times = 0;
    QDateTime last = losses.first().at;
    for (const LossRecord& loss : losses) {
        times = sum(times, loss.times);
        last = std::max(last, loss.at);
    }
    return times <= 1 ? tr("Quorvelle ended on %1 before it could save these changes (%2), and they are lost:").arg(whenOf(last), reasonsOf(losses))
                      : tr("Quorvelle ended %1 times before it could save changes, the last on %2 (%3), and they are lost:")
                            .arg(number(times), whenOf(last), reasonsOf(losses));
}

QList<LossSummary::Told> LossSummary::kinds(const QList<LossRecord>& losses)
{
    QList<Told> told;
    for (const LossRecord::Kind& kind : together(losses))
        told.append({countLine(kind), namesLine(kind)});
    return told;
}

QString LossSummary::message(const QList<LossRecord>& losses)
{
    if (losses.isEmpty())
        return {};
    const QList<Told> told = kinds(losses);
    QStringList lines{heading(losses)};
    for (const Told& kind : told)
        lines.append(QStringLiteral("• ") + kind.count);
    for (const Told& kind : told)
        if (!kind.names.isEmpty())
            lines.append(kind.names);
    return lines.join(u'\n');
}

QString LossSummary::sentence(const LossRecord& loss)
{
    // The banner's words for this one loss, run on: its heading, each count, then the names.
    QStringList counts;
    QStringList names;
    for (const Told& kind : kinds({loss})) {
        counts.append(kind.count);
        if (!kind.names.isEmpty())
            names.append(kind.names + u'.');
    }
    QStringList words{heading({loss})};
    if (!counts.isEmpty())
        words.append(counts.join(QStringLiteral("; ")) + u'.');
    return (words + names).join(u' ');
}

qsizetype LossSummary::total(const QList<LossRecord>& losses)
{
    qsizetype all = 0;
    for (const LossRecord& loss : losses)
        all = sum(all, loss.count());
    return all;
}
