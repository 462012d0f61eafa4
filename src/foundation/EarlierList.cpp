/*
 * Builds the sentence the user is told about one earlier list imported from a settings file.
 * damageTold() picks its words from the counts the rows give, and unreadableTold() uses fixed
 * ones. Both hand them to told(), which adds the list's noun, the file's name and the name the
 * file was kept under.
 */
#include "foundation/EarlierList.h"

#include "foundation/LegacySettingsImport.h"
#include "foundation/ListRecords.h"

#include <QFileInfo>

std::optional<QString> EarlierList::damageTold(const QString& legacyPath, const ListRecords& rows) const
{
    // A list that breaks off is told even when no record in it is unread.
    if (rows.isWhole() || (rows.unread() == 0 && !rows.isCutShort()))
        return std::nullopt;
    // An element that is no object (a stray value between records) is no liked wallpaper kept.
    const qsizetype kept = rows.kept();
    const QString were = kept == 1 ? QStringLiteral("was") : QStringLiteral("were");
    QString what;
    // With nothing unread, the loss is the break alone: 4 kept gives "the 4 before the break were
    // kept".
    if (rows.unread() == 0) {
        what = kept == 0 ? QStringLiteral("none came before the break") : QStringLiteral("the %1 before the break %2 kept").arg(kept).arg(were);
    } else {
        const QString others = kept == 0 ? QStringLiteral("none was kept") : QStringLiteral("the other %1 %2 kept").arg(kept).arg(were);
        what = QStringLiteral("%1 of them could not be read; %2").arg(rows.unread()).arg(others);
    }
    const QString how = rows.isCutShort() ? QStringLiteral("break off before their end, so any after the break are missing")
                                          : QStringLiteral("are damaged in places");
    return told(legacyPath, how, what);
}

QString EarlierList::unreadableTold(const QString& legacyPath) const
{
    return told(legacyPath, QStringLiteral("are damaged"), QStringLiteral("none of them could be read"));
}

QString EarlierList::told(const QString& legacyPath, const QString& how, const QString& what) const
{
    return QStringLiteral("Your %1 in the settings file %2 %3: %4. The file was kept as %5.")
        .arg(noun, QFileInfo(legacyPath).fileName(), how, what, LegacySettingsImport::importedName(legacyPath));
}
