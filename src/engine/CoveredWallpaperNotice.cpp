/*
 * Keeps the window's covered-wallpaper word in step with the engine: a change of its entries and a
 * change of the obstacle both read the engine's notice again, but only a change of entries brings
 * a dismissed word back.
 */
#include "engine/CoveredWallpaperNotice.h"

#include "engine/HomeScreenWallpaperEngine.h"
#include "foundation/Shared.h"
#include "platform/LiveWallpaperSupport.h"

CoveredWallpaperNotice::CoveredWallpaperNotice(QObject* parent)
    : CoveredWallpaperNotice(HomeScreenWallpaperEngine::shared(), LiveWallpaperSupport::shared(), parent)
{
}

CoveredWallpaperNotice::CoveredWallpaperNotice(HomeScreenWallpaperEngine& engine, LiveWallpaperSupport& support, QObject* parent)
    : QObject(parent), engine_(engine)
{
    connect(&engine_, &HomeScreenWallpaperEngine::entriesChanged, this, [this] { follow(true); });
    connect(&support, &LiveWallpaperSupport::obstacleChanged, this, [this] { follow(false); });
    follow(true);
}

CoveredWallpaperNotice& CoveredWallpaperNotice::shared() { return Shared<CoveredWallpaperNotice>::instance(); }

void CoveredWallpaperNotice::dismiss()
{
    // Dismissing while there is nothing to say does nothing, so a later word is not hidden before
    // it appears.
    if (dismissed_ || covered_.isEmpty())
        return;
    dismissed_ = true;
    Q_EMIT textChanged();
}

void CoveredWallpaperNotice::follow(bool placed)
{
    const QString before = text();
    covered_ = engine_.coveredNotice().value_or(QString());
    // Seen once, or put there anew, the next hiding is news again.
    if (covered_.isEmpty() || placed)
        dismissed_ = false;
    // Compares the visible text, so an obstacle change while the word is dismissed emits nothing.
    if (text() != before)
        Q_EMIT textChanged();
}
