#pragma once

#include <QWidget>

class LaunchLosses;
class LinkText;
class TextLabel;
class UserDefaults;

// The settings page's word on the stored state while it matters: a damaged copy that was kept,
// or what earlier sessions lost in any store the launch watches (until the user dismisses it,
// here or in the window's banner), or settings that cannot be opened (while that lasts). Hidden
// when all is well; follows the store and the losses.
class StoredStateNotice : public QWidget {
    Q_OBJECT

public:
    StoredStateNotice(UserDefaults& defaults, LaunchLosses& losses, QWidget* parent = nullptr);

private:
    void follow();

    UserDefaults& defaults_;
    LaunchLosses& losses_;
    TextLabel* text_ = nullptr;
    LinkText* dismiss_ = nullptr;
};
