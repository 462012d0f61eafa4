#include "foundation/LossSummary.h"

#include "foundation/Text.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

QString tr(const char* text, int count = -1) { return QCoreApplication::translate("LossSummary", text, nullptr, count); }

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
    return count == 1 ? tr("1 noted loss could not be read") : tr("%1 noted losses could not be read").arg(count);
}

QString countLine(const LossRecord::Kind& kind)
{
    const qsizetype count = kind.count();
    switch (kind.of) {
    case LossRecord::Of::Settings: return count == 1 ? tr("1 setting") : tr("%1 settings").arg(count);
    case LossRecord::Of::Unknown: return count == 1 ? tr("1 other change") : tr("%1 other changes").arg(count);
    case LossRecord::Of::Unread: return unreadLine(count);
    case LossRecord::Of::List: break;
    }
    return count == 1 ? tr("1 change to %1").arg(noun(kind)) : tr("%1 changes to %2").arg(count).arg(noun(kind));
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
        + (more > 0 ? tr(" and %1 more").arg(more) : QString());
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
            unread += kind.count();
            continue;
        }
        if (kind.of == LossRecord::Of::Settings) {
            settings += kind.count();
            continue;
        }
        if (kind.of == LossRecord::Of::Unknown) {
            unknown += kind.count();
            continue;
        }
        QStringList said;
        if (kind.put > 0) {
            QStringList called = shownNames(kind.names, LossRecord::kNamesKept);
            if (!called.isEmpty() && kind.put > called.size())
                called.append(tr("%n more", int(kind.put - called.size())));
            said.append(tr("%n added or changed", int(kind.put)) + (called.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(called.join(QStringLiteral(", ")))));
        }
        if (kind.removed > 0)
            said.append(tr("%n removed", int(kind.removed)));
        parts.append(QStringLiteral("%1: %2").arg(noun(kind), said.join(QStringLiteral(", "))));
    }
    // Settings alone are settings; beside a list's records, the other ones.
    if (settings > 0)
        parts.append(parts.isEmpty() ? (settings == 1 ? tr("1 setting") : tr("%n settings", int(settings)))
                                     : (settings == 1 ? tr("1 other setting") : tr("%n other settings", int(settings))));
    if (unknown > 0)
        parts.append(unknown == 1 ? tr("1 other change") : tr("%n other changes", int(unknown)));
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
        times += loss.times;
        last = std::max(last, loss.at);
    }
    return times == 1 ? tr("Quorvelle ended on %1 before it could save these changes (%2), and they are lost:").arg(whenOf(last), reasonsOf(losses))
                      : tr("Quorvelle ended %1 times before it could save changes, the last on %2 (%3), and they are lost:")
                            .arg(QString::number(times), whenOf(last), reasonsOf(losses));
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
    const QString why = reasonsOf({loss});
    const QString what = changes(loss);
    const qsizetype count = loss.count();
    if (loss.times > 1)
        return tr("Quorvelle quit %1 times, the last on %2, with %3 changes it could not keep anywhere (%4), and they are lost: %5.")
            .arg(QString::number(loss.times), whenOf(loss.at), QString::number(count), why, what);
    return count == 1 ? tr("Quorvelle quit on %1 with a change it could not keep anywhere (%2), and it is lost: %3.").arg(whenOf(loss.at), why, what)
                      : tr("Quorvelle quit on %1 with %2 changes it could not keep anywhere (%3), and they are lost: %4.")
                            .arg(whenOf(loss.at), QString::number(count), why, what);
}
