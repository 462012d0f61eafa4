/*
 * Reads a stored data entry by checking its fixed prefix and suffix, decoding the Base64 between
 * them into the array's bytes, and finding each element's text as a view into those bytes, trying
 * once more after mending lone surrogate escapes. Splices replace views in the element list, and
 * each inserted element's bytes are kept in inserted_ for its view to point into. takeEntry()
 * joins the views into a new array and encodes it back into the same entry form. apply() checks
 * nothing itself, so fits() must pass first.
 */
#include "foundation/LegacyDataList.h"

#include "foundation/JsonArrayElements.h"
#include "foundation/LoneSurrogates.h"

#include <algorithm>

namespace {
// The one form the settings store wrote a data entry in.
constexpr QByteArrayView kDataPrefix = "{\"type\":\"data\",\"value\":\"";
constexpr QByteArrayView kDataSuffix = "\"}";


// The elements of a JSON array's text, without the space around them; nothing for other text.
std::optional<QList<QByteArrayView>> elementsOf(QByteArrayView text)
{
    QList<QByteArrayView> elements;
    const auto element = [&](qsizetype begin, qsizetype size, std::optional<QByteArrayView>) { elements.append(text.sliced(begin, size)); };
    if (!JsonArrayElements::read(text, {}, element))
        return std::nullopt;
    return elements;
}

void appendBase64(QByteArray& out, QByteArrayView bytes)
{
    // In parts of whole groups, so no second whole copy is made on the way.
    constexpr qsizetype kPart = qsizetype(3) << 20;
    // kPart is 3 MiB, a multiple of 3, so only the last part can carry padding and the parts join
    // into the same Base64 as one encoding. For example, 7 MiB encodes as parts of 3, 3 and 1 MiB.
    for (qsizetype at = 0; at < bytes.size(); at += kPart)
        out += QByteArray::fromRawData(bytes.data() + at, std::min(kPart, bytes.size() - at)).toBase64();
}
} // namespace

std::optional<LegacyDataList> LegacyDataList::open(const QByteArray& entry)
{
    // The size check refuses an entry where the prefix and suffix overlap, which would make length
    // negative.
    if (!entry.startsWith(kDataPrefix) || !entry.endsWith(kDataSuffix) || entry.size() < kDataPrefix.size() + kDataSuffix.size())
        return std::nullopt;
    const qsizetype length = entry.size() - kDataPrefix.size() - kDataSuffix.size();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(entry.constData() + kDataPrefix.size(), length),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    LegacyDataList list;
    list.array_ = std::move(decoded.decoded);
    std::optional<QList<QByteArrayView>> elements = elementsOf(list.array_);
    // A lone surrogate escape, which the reader refuses, reads as the list's own move into rows
    // reads it (ListRecords).
    if (!elements && LoneSurrogates::mend(list.array_))
        elements = elementsOf(list.array_);
    if (!elements)
        return std::nullopt;
    list.elements_ = *std::move(elements);
    return list;
}

bool LegacyDataList::fits(const QList<Splice>& splices) const
{
    qsizetype size = elements_.size();
    for (const Splice& splice : splices) {
        // For example, with 5 elements a splice at 4 removing 2 fails because 2 > 5 - 4. A splice
        // at 5 removing 0 appends.
        if (splice.at < 0 || splice.removed < 0 || splice.at > size || splice.removed > size - splice.at)
            return false;
        size += splice.inserted.size() - splice.removed;
    }
    return true;
}

void LegacyDataList::apply(const QList<Splice>& splices)
{
    for (const Splice& splice : splices) {
        elements_.remove(splice.at, splice.removed);
        // Empty views are placed first, then filled, so the inserted elements keep their order
        // starting at `at`.
        elements_.insert(splice.at, splice.inserted.size(), QByteArrayView());
        for (qsizetype index = 0; index < splice.inserted.size(); ++index) {
            inserted_.append(splice.inserted.at(index));
            elements_[splice.at + index] = inserted_.constLast();
        }
    }
}

QByteArray LegacyDataList::takeEntry() &&
{
    // Two bytes for the brackets, plus one per element for its comma; this is one byte more than
    // the commas need.
    qsizetype size = 2;
    for (const QByteArrayView element : std::as_const(elements_))
        size += element.size() + 1;
    QByteArray joined;
    joined.reserve(size);
    joined += '[';
    for (qsizetype index = 0; index < elements_.size(); ++index) {
        if (index > 0)
            joined += ',';
        joined += elements_.at(index);
    }
    joined += ']';
    // Letting go of the source bytes before encoding leaves only the joined array and the entry as
    // large buffers.
    elements_.clear();
    array_ = {};
    inserted_.clear();
    QByteArray entry;
    // Base64 of n bytes takes (n + 2) / 3 * 4 characters. For example, 10 bytes gives 16.
    entry.reserve(kDataPrefix.size() + (joined.size() + 2) / 3 * 4 + kDataSuffix.size());
    entry += kDataPrefix;
    appendBase64(entry, joined);
    entry += kDataSuffix;
    return entry;
}
