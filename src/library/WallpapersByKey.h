#pragma once

#include "model/WallpaperModel.h"

#include <QHash>
#include <QList>

#include <initializer_list>
#include <utility>

// Wallpaper records by their key, as the personal lists publish them. The records lie one after
// another, each beside its key, and a small table keeps where each one lies. A hash of the
// records themselves keeps room for half as many again in its buckets, and each bucket's room
// is written the moment its first record goes in: for 78,036 liked that was some 40 MB, nearly
// all of it taken while the first few thousand were read. These take 32 MB, as they are read.
// Like a hash, they come in no particular order.
class WallpapersByKey {
public:
    using Entry = std::pair<qint64, WallpaperModel>;

    class const_iterator {
    public:
        const_iterator() = default;
        qint64 key() const { return at_->first; }
        const WallpaperModel& value() const { return at_->second; }
        const WallpaperModel& operator*() const { return at_->second; }
        const WallpaperModel* operator->() const { return &at_->second; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        friend class WallpapersByKey;
        explicit const_iterator(QList<Entry>::const_iterator at) : at_(at) {}
        QList<Entry>::const_iterator at_;
    };

    WallpapersByKey() = default;
    // A key given twice keeps its last record.
    WallpapersByKey(std::initializer_list<Entry> entries);

    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool contains(qint64 key) const { return places_.contains(key); }
    // The key's record, or an empty one.
    WallpaperModel value(qint64 key) const;
    QList<qint64> keys() const;

    const_iterator constFind(qint64 key) const;
    const_iterator begin() const { return const_iterator(entries_.cbegin()); }
    const_iterator end() const { return const_iterator(entries_.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constEnd() const { return end(); }

    // Room for `count` records: a long list taken in never moves the ones it has.
    void reserve(qsizetype count);
    // In place of the key's record, if it has one.
    void insert(qint64 key, WallpaperModel record);
    bool remove(qint64 key);
    void clear();

private:
    QList<Entry> entries_;
    // Where each key's entry lies.
    QHash<qint64, qsizetype> places_;
};
