#pragma once

#include <QWidget>

class LaunchLosses;
class LinkText;
class TextLabel;
class UserDefaults;

// The settings page's word on the stored state while it matters: a damaged copy that was kept,
// or what earlier sessions lost in its store and any other the launch watches, one sentence an
// end in the banner's words (until the user dismisses it, here or in the window's banner), or
// settings that cannot be opened (while that lasts). Hidden when all is well; follows the store
// and the losses, and has the losses watch its store.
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
