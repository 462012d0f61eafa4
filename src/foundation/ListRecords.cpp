#include "foundation/ListRecords.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/LoneSurrogates.h"

#include <QJsonValue>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_set>

namespace {
// Large enough that a block costs little to hand around, small enough that what waits to be let
// go behind a reader stays small.
constexpr qsizetype kBlockBytes = 512 << 10;
// Blocks filled together before the text behind them is cut: enough to keep the cores busy.
constexpr qsizetype kStretchBlocks = 16;

// The rows whose keys are taken, looked up by a key's bytes where RowKeys holds them.
struct TakenKeys {
    struct Hash {
        using is_transparent = void;
        const RowKeys* keys;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
        size_t operator()(qsizetype row) const { return (*this)(view(*keys, row)); }
    };
    struct Equal {
        using is_transparent = void;
        const RowKeys* keys;
        std::string_view of(std::string_view key) const { return key; }
        std::string_view of(qsizetype row) const { return view(*keys, row); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const { return of(a) == of(b); }
    };
    static std::string_view view(const RowKeys& keys, qsizetype row)
    {
        const QByteArrayView key = keys.utf8At(row);
        return {key.data(), size_t(key.size())};
    }
};
} // namespace

QString ListRecords::keyOf(const QJsonObject& record, const QString& idField)
{
    const QJsonValue id = record.value(idField);
    return id.isString() ? id.toString() : QString::number(id.toInteger());
}

std::optional<ListRecords> ListRecords::of(QByteArrayView text, const QString& idField, const QStringList& required)
{
    return read(text, idField, required, nullptr);
}

std::optional<ListRecords> ListRecords::take(QByteArray& text, const QString& idField, const QStringList& required)
{
    // Cutting a text shared with another holder, or one that starts past the front of its memory,
    // would copy what is left of it instead of giving memory back.
    const bool alone = text.isDetached() && text.data_ptr().freeSpaceAtBegin() == 0;
    std::optional<ListRecords> records = read(text, idField, required, alone ? &text : nullptr);
    if (records)
        text = QByteArray();
    return records;
}

std::optional<ListRecords> ListRecords::read(QByteArrayView text, const QString& idField, const QStringList& required, QByteArray* owner)
{
    // Mended where the text lies when it is handed over, in a copy of its own otherwise; a text
    // that is no list stays as it was.
    QByteArray mended;
    if (const QList<qsizetype> lone = LoneSurrogates::in(text); !lone.isEmpty() && JsonArrayElements::arrayStart(text)) {
        if (!owner) {
            mended = text.toByteArray();
            text = mended;
        }
        LoneSurrogates::mend(owner ? owner->data() : mended.data(), lone);
    }
    ListRecords records;
    std::unordered_set<qsizetype, TakenKeys::Hash, TakenKeys::Equal> taken(0, TakenKeys::Hash{&records.keys_},
        TakenKeys::Equal{&records.keys_});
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
        const std::string_view asRead = key ? std::string_view(key->data(), size_t(key->size())) : std::string_view();
        if (key && !taken.contains(asRead))
            records.keys_.append(*key);
        else
            records.keys_.append(QByteArrayView(QByteArray("unread-" + QByteArray::number(row))));
        taken.insert(row);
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
    QList<QByteArray> members;
    for (const QString& member : required)
        members.append(member.toUtf8());
    const JsonArrayElements::Salvaged read = JsonArrayElements::salvage(text, idField.toUtf8(), members, element, unread);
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
