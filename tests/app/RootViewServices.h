#pragma once

#include "foundation/Shared.h"
#include "foundation/UserDefaults.h"
#include "state/DeepLinkWallpaperService.h"
#include "state/Delays.h"
#include "state/GravelnookDeepLinkService.h"
#include "state/NotificationManager.h"
#include "state/OnboardingSheetState.h"

#include <functional>

// What the root view reads on creation, fresh for each test.
struct RootViewServices {
    UserDefaults defaults_{QStringLiteral("test"), UserDefaults::Storage::InMemory};
    Shared<UserDefaults>::Override defaultsOverride_{defaults_};
    DeepLinkWallpaperService links_;
    Shared<DeepLinkWallpaperService>::Override linksOverride_{links_};
    GravelnookDeepLinkService partnerLinks_;
    Shared<GravelnookDeepLinkService>::Override partnerOverride_{partnerLinks_};
    OnboardingSheetState onboardingState_;
    Shared<OnboardingSheetState>::Override onboardingOverride_{onboardingState_};
    // A toast of the test's own: one an earlier test left up (a window's offline word lasts for
    // seconds) would keep the panel from what this test shows. Its timed hides run as timers do,
    // unless the test keeps its toasts up: one that waits for Home on a loaded machine may wait
    // longer than a toast's seconds.
    bool keepToastsUp_ = false;
    NotificationManager toasts_{Delays{Delays::real().sleep, [this](int ms, const QObject* context, std::function<void()> fn) {
        if (!keepToastsUp_)
            Delays::real().after(ms, context, std::move(fn));
    }}};
    Shared<NotificationManager>::Override toastsOverride_{toasts_};
};
