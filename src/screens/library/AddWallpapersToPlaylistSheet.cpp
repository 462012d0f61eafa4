/*
 * A picker sheet that starts with the playlist's keys selected, without repeats, and on Done
 * writes the selection back as the playlist's whole key list.
 */
#include "screens/library/AddWallpapersToPlaylistSheet.h"

#include "foundation/Text.h"
#include "library/WallpaperPlaylistService.h"
#include "screens/library/PlaylistPickerOffer.h"

namespace {
// Keeps the first of each key in order: [3, 1, 3] gives [3, 1].
QList<qint64> withoutRepeats(const QList<qint64>& keys)
{
    QList<qint64> once;
    for (const qint64 key : keys) {
        if (!once.contains(key))
            once.append(key);
    }
    return once;
}
} // namespace

AddWallpapersToPlaylistSheet::AddWallpapersToPlaylistSheet(const WallpaperPlaylist& playlist, QWidget* parent)
    : PlaylistPickerSheet(tr("Add wallpapers to \"%1\"").arg(Text::inSentence(playlist.name)), tr("Done"),
          withoutRepeats(playlist.wallpaperKeys), parent),
      playlist_(playlist), playlists_(WallpaperPlaylistService::shared())
{
    followSelection();
}

QList<WallpaperModel> AddWallpapersToPlaylistSheet::arrange(const QList<WallpaperModel>& combined) const
{
    return PlaylistPickerOffer::forPlaylist(combined, playlist_.wallpaperKeys);
}

void AddWallpapersToPlaylistSheet::confirm()
{
    // An empty selection writes nothing and leaves the sheet open.
    if (selectedKeys().isEmpty())
        return;
    // Keys added elsewhere while the sheet was open (the full-screen view) are kept.
    if (const auto stored = playlists_.playlist(playlist_.id)) {
        QList<qint64> keys = selectedKeys();
        for (const qint64 key : stored->wallpaperKeys) {
            if (!playlist_.wallpaperKeys.contains(key) && !keys.contains(key))
                keys.append(key);
        }
        playlists_.setWallpaperKeys(keys, playlist_.id);
    }
    dismiss();
}
