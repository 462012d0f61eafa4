#include "foundation/ListRecords.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/LoneSurrogates.h"

#include <QJsonValue>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

namespace {
// Large enough that a block costs little to hand around, small enough that what waits to be let
// go behind a reader stays small.
constexpr qsizetype kBlockBytes = 512 << 10;
// Blocks filled together before the text behind them is cut: enough to keep the cores busy.
constexpr qsizetype kStretchBlocks = 16;

// The keys the rows so far have taken, so that a key met again keeps a row of its own: an open
// table of rows by their key's hash, with no allocation for each of tens of thousands of keys.
class TakenKeys {
public:
    explicit TakenKeys(const RowKeys& keys) : keys_(keys) {}

    static size_t hashOf(QByteArrayView key) { return std::hash<std::string_view>()(std::string_view(key.data(), size_t(key.size()))); }
    bool contains(QByteArrayView key, size_t hash) const
    {
        if (slots_.empty())
            return false;
        for (size_t at = hash & mask(); slots_[at].row >= 0; at = (at + 1) & mask()) {
            if (slots_[at].hash == hash && keys_.utf8At(slots_[at].row) == key)
                return true;
        }
        return false;
    }
    // Takes the key `row` holds, whose hash is `hash`.
    void take(qsizetype row, size_t hash)
    {
        // At most half full, so that a search ends soon at a free slot.
        if (2 * (taken_ + 1) > qsizetype(slots_.size()))
            grow();
        place({hash, row});
        ++taken_;
    }

private:
    struct Slot {
        size_t hash = 0;
        qsizetype row = -1; // free
    };
    size_t mask() const { return slots_.size() - 1; }
    void place(Slot slot)
    {
        size_t at = slot.hash & mask();
        while (slots_[at].row >= 0)
            at = (at + 1) & mask();
        slots_[at] = slot;
    }
    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.row >= 0)
                place(slot);
        }
    }

    const RowKeys& keys_;
    std::vector<Slot> slots_;
    qsizetype taken_ = 0;
};
} // namespace

QString ListRecords::keyOf(const QJsonObject& record, const QString& idField)
{
    const QJsonValue id = record.value(idField);
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

std::optional<ListRecords> ListRecords::of(QByteArrayView text, const QString& idField, const QList<RecordMember>& required)
{
    return read(text, idField, required, nullptr);
}

std::optional<ListRecords> ListRecords::take(QByteArray& text, const QString& idField, const QList<RecordMember>& required)
{
    // Cutting a text shared with another holder, or one that starts past the front of its memory,
    // would copy what is left of it instead of giving memory back.
    const bool alone = text.isDetached() && text.data_ptr().freeSpaceAtBegin() == 0;
    std::optional<ListRecords> records = read(text, idField, required, alone ? &text : nullptr);
    if (records)
        text = QByteArray();
    return records;
}

std::optional<ListRecords> ListRecords::read(QByteArrayView text, const QString& idField, const QList<RecordMember>& required, QByteArray* owner)
{
    // Mended where the text lies when it is handed over, in a copy of its own otherwise; a text
    // that is no list stays as it was.
    const QByteArray id = idField.toUtf8();
    QByteArray mended;
    if (const QList<qsizetype> lone = LoneSurrogates::in(text); !lone.isEmpty() && JsonArrayElements::arrayStart(text, id, required)) {
        if (!owner) {
            mended = text.toByteArray();
            text = mended;
        }
        LoneSurrogates::mend(owner ? owner->data() : mended.data(), lone);
    }
    ListRecords records;
    TakenKeys taken(records.keys_);
    // Where each record lies in the text, until it is copied.
    QList<qsizetype> begins;
    qsizetype blockBytes = 0;
    const auto addRow = [&](qsizetype begin, qsizetype size, std::optional<QByteArrayView> key) {
        const qsizetype row = records.places_.size();
        if (records.firstRows_.isEmpty() || blockBytes + size > kBlockBytes) {
            records.firstRows_.append(row);
            blockBytes = 0;
        }
        records.places_.append({blockBytes, size});
        begins.append(begin);
        blockBytes += size;
        size_t hash = key ? TakenKeys::hashOf(*key) : 0;
        if (key && !taken.contains(*key, hash)) {
            records.keys_.append(*key);
        } else {
            const QByteArray own = "unread-" + QByteArray::number(row);
            records.keys_.append(QByteArrayView(own));
            hash = TakenKeys::hashOf(own);
        }
        taken.take(row, hash);
    };
    const auto element = [&](qsizetype begin, qsizetype size, std::optional<QByteArrayView> key) {
        if (text.at(begin) == '{')
            ++records.kept_;
        addRow(begin, size, key);
    };
    const auto unread = [&](qsizetype begin, qsizetype size, qsizetype held) {
        records.unread_ += held;
        addRow(begin, size, std::nullopt);
    };
    const JsonArrayElements::Salvaged read = JsonArrayElements::salvage(text, id, required, element, unread);
    if (read == JsonArrayElements::Salvaged::NoArray)
        return std::nullopt;
    records.whole_ = read == JsonArrayElements::Salvaged::Whole;
    records.cutShort_ = read == JsonArrayElements::Salvaged::CutShort;
    // Fresh memory for tens of megabytes costs several times the copy itself on one core: the
    // blocks are filled on several, a stretch of them at a time from the last, and a text handed
    // over is cut behind each stretch (a cut that keeps its start gives memory back in place).
    records.blocks_.resize(size_t(records.blockCount()));
    for (qsizetype end = records.blockCount(); end > 0;) {
        const qsizetype begin = std::max<qsizetype>(0, end - kStretchBlocks);
        const char* source = owner ? owner->constData() : text.data();
        QList<qsizetype> blocks(end - begin);
        std::iota(blocks.begin(), blocks.end(), begin);
        QtConcurrent::blockingMap(blocks, [&](qsizetype block) {
            const qsizetype first = records.firstRow(block);
            const qsizetype last = records.firstRow(block + 1) - 1;
            QByteArray filled(records.places_.at(last).first + records.places_.at(last).second, Qt::Uninitialized);
            for (qsizetype row = first; row <= last; ++row)
                std::memcpy(filled.data() + records.places_.at(row).first, source + begins.at(row), size_t(records.places_.at(row).second));
            records.blocks_[size_t(block)] = std::move(filled);
        });
        if (owner) {
            owner->truncate(begins.at(records.firstRow(begin)));
            owner->squeeze();
        }
        end = begin;
    }
    return records;
}

QByteArrayView ListRecords::record(qsizetype row) const
{
    const auto [begin, size] = places_.at(row);
    return QByteArrayView(blocks_.at(size_t(blockOf(row))).constData() + begin, size);
}

qsizetype ListRecords::blockOf(qsizetype row) const
{
    return std::upper_bound(firstRows_.cbegin(), firstRows_.cend(), row) - firstRows_.cbegin() - 1;
}

void ListRecords::letGoBefore(qsizetype row) const
{
    const qsizetype before = row >= size() ? blockCount() : blockOf(row);
    for (qsizetype block = 0; block < before; ++block)
        blocks_[size_t(block)] = QByteArray();
}
