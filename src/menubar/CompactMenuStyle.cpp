/*
 * Keeps the proxied style's menu item widths but sets their heights: a fixed height for
 * separators, and for other rows the taller of text and icon plus padding above and below.
 */
#include "menubar/CompactMenuStyle.h"

#include "menubar/MenuSymbols.h"

#include <QStyleOptionMenuItem>

#include <algorithm>

CompactMenuStyle::CompactMenuStyle(QObject* parent)
{
    setParent(parent);
}

QSize CompactMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
    const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Any element other than a menu item, or an option that is not a menu item option, keeps the
    // base size.
    if (type != CT_MenuItem || !item)
        return size;
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        size.setHeight(kSeparatorHeight);
    else
        size.setHeight(std::max(item->fontMetrics.height(), MenuSymbols::kMenuIconSize) + 2 * kRowPadding);
    return size;
}
