#include "library/WallpapersByKey.h"

#include <algorithm>

WallpapersByKey::WallpapersByKey(std::initializer_list<Entry> entries)
{
    reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

WallpaperModel WallpapersByKey::value(qint64 key) const
{
    const auto place = places_.constFind(key);
    return place == places_.cend() ? WallpaperModel() : entries_.at(*place).second;
}

QList<qint64> WallpapersByKey::keys() const
{
    QList<qint64> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_)
        keys.append(entry.first);
    return keys;
}

WallpapersByKey::const_iterator WallpapersByKey::constFind(qint64 key) const
{
    const auto place = places_.constFind(key);
    return place == places_.cend() ? end() : const_iterator(entries_.cbegin() + *place);
}

void WallpapersByKey::reserve(qsizetype count)
{
    // Asked for a little more at a time (slice by slice), the room still grows as it does when
    // records are added, rather than all of them being moved each time.
    if (count > entries_.capacity())
        entries_.reserve(std::max(count, entries_.capacity() * 3 / 2));
    places_.reserve(count);
}

void WallpapersByKey::insert(qint64 key, WallpaperModel record)
{
    // Looked up once: a key not there yet is added to the table as it is looked up.
    const qsizetype known = places_.size();
    qsizetype& place = places_[key];
    if (places_.size() == known) {
        entries_[place].second = std::move(record);
        return;
    }
    place = entries_.size();
    entries_.append({key, std::move(record)});
}

bool WallpapersByKey::remove(qint64 key)
{
    const auto place = places_.find(key);
    if (place == places_.end())
        return false;
    const qsizetype at = *place;
    places_.erase(place);
    // The last entry takes the removed one's place, so none of the others moves.
    if (at != entries_.size() - 1) {
        entries_[at] = std::move(entries_.last());
        places_[entries_.at(at).first] = at;
    }
    entries_.removeLast();
    return true;
}

void WallpapersByKey::clear()
{
    // The room goes with the records: a cleared list keeps its room, tens of megabytes for a
    // long one.
    entries_ = {};
    places_.clear();
}
