/*
 * Turns a wallpaper's resolution, file size and duration into icon-and-text items, in that order,
 * leaving out each fact that is absent or empty.
 */
#include "ui/DetailItem.h"

#include "model/MediaFactsText.h"

QList<DetailItem> DetailItem::of(const WallpaperModel& wallpaper)
{
    QList<DetailItem> items;
    const auto add = [&](const QString& icon, const std::optional<QString>& text) {
        if (text && !text->isEmpty())
            items.append(DetailItem{icon, *text});
    };
    add(QStringLiteral("ratio.frame"), wallpaper.resolution);
    add(QStringLiteral("doc"), wallpaper.fileSize);
    if (wallpaper.duration)
        add(QStringLiteral("clock"), MediaFactsText::duration(*wallpaper.duration));
    return items;
}
