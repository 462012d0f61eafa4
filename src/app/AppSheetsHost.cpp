/*
 * Keeps the onboarding sheet in step with the shared presented flag: the flag turning on presents
 * a sheet built by the factory, turning off dismisses it, a dismissal from the sheet host clears
 * the flag, and completing saves that fact and shows explore.
 */
#include "app/AppSheetsHost.h"

#include "app/ShellDefaults.h"
#include "foundation/UserDefaults.h"
#include "state/AppStore.h"
#include "state/OnboardingSheetState.h"
#include "ui/SheetHost.h"

AppSheetsHost::AppSheetsHost(SheetHost& sheets, OnboardingSheetState& state, UserDefaults& defaults, AppStore& appStore,
    SheetFactory makeSheet, std::function<void()> showExplore, QObject* parent)
    : QObject(parent), sheets_(sheets), state_(state), defaults_(defaults), appStore_(appStore),
      makeSheet_(std::move(makeSheet)), showExplore_(std::move(showExplore))
{
    connect(&state_, &OnboardingSheetState::isPresentedChanged, this, &AppSheetsHost::follow);
    // Escape or any other dismissal closes the sheet without completing it.
    connect(&sheets_, &SheetHost::dismissed, this, [this] {
        // Another sheet was dismissed while this one still shows: nothing changes.
        if (!sheet_ || sheets_.sheet() == sheet_)
            return;
        sheet_ = nullptr;
        if (state_.isPresented())
            state_.setPresented(false);
    });
    // A flag already set when this is built presents the sheet at once.
    follow();
}

OnboardingContent AppSheetsHost::content(const AppStore& appStore)
{
    OnboardingContent content;
    content.subtitle = tr("Hey there 👋");
    content.title = tr("Welcome to Quorvelle");
    // No lock screen of a Linux desktop shows a video: the sheet promises what the desktop shows.
    content.description = tr("Discover stunning live wallpapers and curated collections - all in one place. ")
        + QStringLiteral("\n\n") + tr("Make your desktop truly yours.");
    content.buttonText = tr("Get Started");
    // Without stats or their video the sheet gets no video URL.
    if (const auto& stats = appStore.platformStats(); stats && stats->onBoardingScreenVideo)
        content.videoUrl = QUrl(*stats->onBoardingScreenVideo);
    return content;
}

void AppSheetsHost::follow()
{
    if (state_.isPresented() && !sheet_) {
        sheet_ = makeSheet_(content(appStore_), [this] { completed(); });
        sheets_.present(sheet_);
    } else if (!state_.isPresented() && sheet_ && sheets_.sheet() == sheet_) {
        sheets_.dismiss();
    }
}

void AppSheetsHost::completed()
{
    defaults_.setBool(ShellDefaults::onboardingSheetCompleted, true);
    if (showExplore_)
        showExplore_();
    // Cleared last, so follow() dismisses the sheet after the flag is saved and explore shows.
    state_.setPresented(false);
}
