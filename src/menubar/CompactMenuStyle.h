#pragma once

#include <QProxyStyle>

// The tray's popup menu, which the main window offers too where no tray shows, on a screen too
// short for it: the application's style with rows and separators only as tall as their text and
// symbol need. The style's own rows made the menu, with the current wallpaper's picture on top,
// taller than the smallest display beside a bar, and QMenu sets such a menu in columns side by
// side. GUI thread.
class CompactMenuStyle : public QProxyStyle {
public:
    // Above and below a row's text or symbol, whichever is taller.
    static constexpr int kRowPadding = 3;
    static constexpr int kSeparatorHeight = 5;

    explicit CompactMenuStyle(QObject* parent = nullptr);

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
        const QWidget* widget) const override;
};
