#include "foundation/JsonArrayElements.h"

#include "foundation/JsonTextStream.h"

#include <QByteArray>
#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <rapidjson/reader.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

namespace {
constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The key a record's parse gives a number (QJsonValue::toInteger): a whole one within 64 bits,
// or 0.
QByteArray keyOfDouble(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value != std::trunc(value) || value < -kLimit || value >= kLimit)
        return QByteArrayLiteral("0");
    return QByteArray::number(qint64(value));
}

class Elements : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Elements> {
public:
    // The pass stops once `limit` elements are heard of (none when negative).
    Elements(const JsonTextStream& stream, QByteArrayView text, QByteArrayView idField, const JsonArrayElements::Element& element,
        qsizetype limit)
        : stream_(stream), text_(text), idField_(idField), element_(element), limit_(limit)
    {
    }

    bool StartArray()
    {
        if (depth_ == 0)
            after_ = stream_.at() + 1; // on the array's bracket
        return open();
    }
    bool StartObject()
    {
        if (depth_ == 0)
            return false; // not an array
        if (depth_ == 1) {
            key_.reset();
            keyNext_ = false;
        }
        return open();
    }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (depth_ == 2 && !idField_.isEmpty())
            keyNext_ = stream_.isPlain(name, length) ? QByteArrayView(name, length) == idField_ : stream_.value(name, length) == idField_;
        return true;
    }
    bool String(const char* string, rapidjson::SizeType length, bool)
    {
        if (keyNext_ && depth_ == 2)
            key_ = stream_.value(string, length);
        return scalar();
    }
    bool Int(int value) { return integer(value); }
    bool Uint(unsigned value) { return integer(value); }
    bool Int64(int64_t value) { return integer(value); }
    bool Uint64(uint64_t value)
    {
        return value > uint64_t(std::numeric_limits<qint64>::max()) ? number(keyOfDouble(double(value))) : integer(qint64(value));
    }
    bool Double(double value) { return number(keyOfDouble(value)); }
    bool Null() { return number(QByteArrayLiteral("0")); }
    bool Bool(bool) { return number(QByteArrayLiteral("0")); }

    // Whether the array's closing bracket was read, and where the text goes on past it.
    bool closed() const { return closed_; }
    qsizetype closedAt() const { return closedAt_; }

private:
    bool open()
    {
        if (depth_ == 2 && keyNext_)
            setKey(QByteArrayLiteral("0"));
        ++depth_;
        return true;
    }
    bool close()
    {
        if (--depth_ == 1)
            return ended(stream_.at() + 1); // on the closing bracket
        if (depth_ == 0) {
            closed_ = true;
            closedAt_ = stream_.at() + 1;
        }
        return true;
    }
    bool integer(qint64 value) { return number(QByteArray::number(value)); }
    bool number(const QByteArray& key)
    {
        if (depth_ == 2 && keyNext_)
            setKey(key);
        return scalar();
    }
    void setKey(const QByteArray& key)
    {
        key_ = key;
        keyNext_ = false;
    }
    bool scalar()
    {
        keyNext_ = false;
        if (depth_ == 0)
            return false; // not an array
        if (depth_ == 1) {
            key_.reset();
            return ended(stream_.at()); // just past it
        }
        return true;
    }
    // The element that ends at `end`: it starts past the space and comma before it. False once
    // the pass has heard of all it asked for.
    bool ended(qsizetype end)
    {
        qsizetype begin = after_;
        while (begin < end && (isSpace(text_.at(begin)) || text_.at(begin) == ','))
            ++begin;
        after_ = end;
        element_(begin, end - begin, key_ ? std::optional<QByteArrayView>(*key_) : std::nullopt);
        return ++heard_ != limit_;
    }

    const JsonTextStream& stream_;
    const QByteArrayView text_;
    const QByteArrayView idField_;
    const JsonArrayElements::Element& element_;
    const qsizetype limit_;
    qsizetype heard_ = 0;
    int depth_ = 0;
    bool closed_ = false;
    qsizetype closedAt_ = 0;
    // Where the last element ended, or past the array's bracket.
    qsizetype after_ = 0;
    // Whether the next value of the current record is its key, and the key read.
    bool keyNext_ = false;
    std::optional<QByteArray> key_;
};
} // namespace

namespace {
// An element a part's pass found, for the whole text.
struct Found {
    qsizetype begin;
    qsizetype size;
    // Short keys (a number's digits) stay inside it.
    std::optional<std::string> key;
};

// A long array is read in parts of about this size on several cores.
constexpr qsizetype kPartBytes = qsizetype(1) << 20;

// A pass of the reader over the text from `from` to `to` (its end when negative), as if `opening`
// came before it and `closing` after it (none where '\0').
// It stops once `limit` elements are heard of (none when negative).
struct Pass {
    rapidjson::ParseResult result;
    bool closed = false;
    // Past the closing bracket, when closed.
    qsizetype closedAt = 0;
};
Pass readPart(QByteArrayView text, qsizetype from, JsonTextStream::Ch opening, qsizetype to, JsonTextStream::Ch closing,
    QByteArrayView idField, const JsonArrayElements::Element& element, qsizetype limit = -1)
{
    JsonTextStream stream(text, from, opening, to, closing);
    Elements elements(stream, text, idField, element, limit);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, elements);
    return {result, elements.closed(), elements.closedAt()};
}

// Keeps each element heard of in `found`.
JsonArrayElements::Element keepingIn(QList<Found>& found)
{
    return [&found](qsizetype begin, qsizetype size, std::optional<QByteArrayView> key) {
        found.append({begin, size, key ? std::optional<std::string>(std::string(key->data(), size_t(key->size()))) : std::nullopt});
    };
}

// The elements a pass hears of, kept until it is known whether they count.
struct Heard {
    QList<Found> found;
    Pass pass;
};
Heard hear(QByteArrayView text, qsizetype from, JsonTextStream::Ch opening, QByteArrayView idField, qsizetype limit = -1)
{
    Heard heard;
    heard.pass = readPart(text, from, opening, -1, '\0', idField, keepingIn(heard.found), limit);
    return heard;
}

void tell(const QList<Found>& found, const JsonArrayElements::Element& element)
{
    for (const Found& one : found)
        element(one.begin, one.size, one.key ? std::optional<QByteArrayView>(*one.key) : std::nullopt);
}

qsizetype pastSpace(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isSpace(text.at(at)))
        ++at;
    return at;
}

// The first brace at or after `from`.
std::optional<qsizetype> nextObject(QByteArrayView text, qsizetype from)
{
    if (from >= text.size())
        return std::nullopt;
    const void* brace = std::memchr(text.data() + from, '{', size_t(text.size() - from));
    if (!brace)
        return std::nullopt;
    return static_cast<const char*>(brace) - text.data();
}

// Whether an element ending at `end` may be one of the array: what follows it is none of what
// follows an object inside a record (the record's next member, its end).
bool standsAsElement(QByteArrayView text, qsizetype end)
{
    qsizetype at = pastSpace(text, end);
    if (at == text.size())
        return true;
    const char next = text.at(at);
    if (next == '}' || next == ':' || next == '"')
        return false;
    if (next != ',')
        return true; // the next record, where a comma is missing, or a stray character
    at = pastSpace(text, at + 1);
    return at == text.size() || text.at(at) != '"';
}

// Whether a value other than an object that ends at `end` is an element of the array: a comma or
// the array's end follows it. A stray quote before a record's brace reads as a string that runs
// into the record, which is none.
bool followedAsElement(QByteArrayView text, qsizetype end)
{
    const qsizetype at = pastSpace(text, end);
    return at < text.size() && (text.at(at) == ',' || text.at(at) == ']');
}

// Whether a bracket that closes an array, just before `at`, closes a list inside a record: the
// record goes on past it.
bool closesInRecord(QByteArrayView text, qsizetype at)
{
    at = pastSpace(text, at);
    return at < text.size() && (text.at(at) == ',' || text.at(at) == '}' || text.at(at) == ']');
}

// Whether the brace at `at` is followed by a member's name and its colon: what is left of a record
// that does not read whole, rather than a stray brace.
bool namesMember(QByteArrayView text, qsizetype at)
{
    at = pastSpace(text, at + 1);
    if (at == text.size() || text.at(at) != '"')
        return false;
    for (++at; at < text.size() && text.at(at) != '"'; ++at) {
        if (text.at(at) == '\\')
            ++at;
    }
    if (at >= text.size())
        return false;
    at = pastSpace(text, at + 1);
    return at < text.size() && text.at(at) == ':';
}

bool isBetween(char c) { return isSpace(c) || c == ','; }

qsizetype pastSeparators(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && isBetween(text.at(at)))
        ++at;
    return at;
}

// Where a record that does not read, starting at `begin`, ends when the next one starts at `end`:
// without the commas and space before it, nor the array's closing bracket at the text's end.
qsizetype lostRecordEnd(QByteArrayView text, qsizetype begin, qsizetype end)
{
    qsizetype stop = end;
    while (stop > begin && isBetween(text.at(stop - 1)))
        --stop;
    if (end == text.size() && stop > begin && text.at(stop - 1) == ']') {
        while (--stop > begin && isBetween(text.at(stop - 1))) {
        }
    }
    return stop;
}

// The last element a pass heard before it broke: an object counts whatever follows it, any other
// value only where a comma or the array's end follows it.
void keepElements(QByteArrayView text, Heard& heard)
{
    if (!heard.pass.result.IsError() || heard.found.isEmpty())
        return;
    const Found& last = heard.found.constLast();
    if (text.at(last.begin) != '{' && !followedAsElement(text, last.begin + last.size))
        heard.found.removeLast();
}

// Where the reading goes on after a fault: the next brace that starts a record, and, for one that
// reads whole, the pass that reads on from it.
struct RecordStart {
    qsizetype at;
    std::optional<Heard> whole;
};
// The first brace at or after `from` that starts a record: either one whose object reads whole as
// a record (holding its key, where records have one) standing as an element of the array, and
// does not close a list inside a record; or one whose object does not read whole but names its
// first member, a record that could not be read. Any brace may be one, wherever it stands: a
// record cut short runs on into the next one, whose brace then lies in the cut one's string, and
// a missing comma leaves one straight after the last. An object inside a string holds no key (its
// quotes would end the string); one inside a record is followed by the record's next member or
// its end. Each start is judged by its first element before it is read on, and none inside a
// record's list is tried again: the search costs about one pass.
std::optional<RecordStart> nextRecord(QByteArrayView text, qsizetype from, QByteArrayView idField)
{
    for (;;) {
        const std::optional<qsizetype> next = nextObject(text, from);
        if (!next)
            return std::nullopt;
        from = *next + 1;
        const Heard probe = hear(text, *next, '[', idField, 1);
        if (probe.found.isEmpty()) {
            if (namesMember(text, *next))
                return RecordStart{*next, std::nullopt};
            continue;
        }
        const Found& first = probe.found.constFirst();
        if ((!idField.isEmpty() && !first.key) || !standsAsElement(text, first.begin + first.size))
            continue;
        Heard again = hear(text, *next, '[', idField);
        if (again.pass.closed && again.pass.result.IsError() && closesInRecord(text, again.pass.closedAt)) {
            from = again.pass.closedAt;
            continue;
        }
        return RecordStart{*next, std::move(again)};
    }
}

// How a damaged text ends: cut short where no closing bracket stood where an element could and
// the text does not end with one.
JsonArrayElements::Salvaged endOf(QByteArrayView text, bool closingMet)
{
    qsizetype end = text.size();
    while (end > 0 && isSpace(text.at(end - 1)))
        --end;
    return closingMet || (end > 0 && text.at(end - 1) == ']') ? JsonArrayElements::Salvaged::Damaged : JsonArrayElements::Salvaged::CutShort;
}

} // namespace

// The comma of a "},{" about every kPartBytes. A comma inside a string or a nested value would
// leave the part before it ending inside that string or value, which never reads as an array of
// its own: such a cut shows as a part that fails, from the first part on, which starts where the
// text does.
QList<qsizetype> JsonArrayElements::partCuts(QByteArrayView text)
{
    QList<qsizetype> cuts;
    constexpr QByteArrayView kBetween = "},{";
    for (qsizetype from = kPartBytes; from < text.size();) {
        const qsizetype at = text.indexOf(kBetween, from);
        if (at < 0)
            break;
        cuts.append(at + 1);
        from = at + 1 + kPartBytes;
    }
    return cuts;
}

namespace {
// The elements of a long array read in parts on several cores, each part as an array of its own;
// none when a part does not read, which the one pass then tells apart.
std::optional<QList<QList<Found>>> readInParts(QByteArrayView text, QByteArrayView idField)
{
    const QList<qsizetype> cuts = JsonArrayElements::partCuts(text);
    if (cuts.isEmpty())
        return std::nullopt;
    QList<qsizetype> parts(cuts.size() + 1);
    std::iota(parts.begin(), parts.end(), 0);
    std::atomic<bool> failed = false;
    QList<QList<Found>> found = QtConcurrent::blockingMapped(parts, [&](qsizetype part) {
        QList<Found> elements;
        if (failed)
            return elements;
        const JsonArrayElements::Element element = keepingIn(elements);
        // The first part holds the array's opening bracket and the last its closing one; each
        // other is read as if it had them.
        const bool first = part == 0;
        const bool last = part == cuts.size();
        if (readPart(text, first ? 0 : cuts.at(part - 1) + 1, first ? '\0' : '[', last ? -1 : cuts.at(part), last ? '\0' : ']',
                idField, element)
                .result.IsError())
            failed = true;
        return elements;
    });
    if (failed)
        return std::nullopt;
    return found;
}
} // namespace

bool JsonArrayElements::read(QByteArrayView text, QByteArrayView idField, const Element& element)
{
    if (const std::optional<QList<QList<Found>>> parts = readInParts(text, idField)) {
        for (const QList<Found>& part : *parts)
            tell(part, element);
        return true;
    }
    return !readPart(text, 0, '\0', -1, '\0', idField, element).result.IsError();
}

JsonArrayElements::Salvaged JsonArrayElements::salvage(QByteArrayView text, QByteArrayView idField, const Element& element, const Unread& unread)
{
    const qsizetype start = pastSpace(text, 0);
    if (start == text.size() || text.at(start) != '[')
        return Salvaged::NoArray;
    if (const std::optional<QList<QList<Found>>> parts = readInParts(text, idField)) {
        for (const QList<Found>& part : *parts)
            tell(part, element);
        return Salvaged::Whole;
    }
    bool damaged = false;
    // Whether a closing bracket stood where an element could, with more after it: a stray one.
    bool closingMet = false;
    // Each pass reads on from where an element may stand until it breaks.
    qsizetype from = start + 1;
    Heard heard = hear(text, from, '[', idField);
    for (;;) {
        keepElements(text, heard);
        tell(heard.found, element);
        if (!heard.pass.result.IsError())
            return damaged ? Salvaged::Damaged : Salvaged::Whole;
        damaged = true;
        if (heard.pass.closed) {
            closingMet = true;
            from = heard.pass.closedAt;
            heard = hear(text, from, '[', idField);
            continue;
        }
        // Where the next element may stand: past the commas and space after the last one.
        const qsizetype at = pastSeparators(text, heard.found.isEmpty() ? from : heard.found.constLast().begin + heard.found.constLast().size);
        if (at == text.size())
            return endOf(text, closingMet);
        if (text.at(at) == ']') {
            if (pastSpace(text, at + 1) == text.size())
                return Salvaged::Damaged;
            closingMet = true;
            from = at + 1;
            heard = hear(text, from, '[', idField);
            continue;
        }
        // The pass broke before it read a value there (a missing comma, a second comma): one
        // may stand there still.
        if (at > from && qsizetype(heard.pass.result.Offset()) <= at) {
            from = at;
            heard = hear(text, from, '[', idField);
            continue;
        }
        // A fault: a record that could not be read where it starts at a brace naming a member,
        // up to where the next record starts, and each such brace before that one too;
        // anything else there is no record.
        std::optional<qsizetype> lost = text.at(at) == '{' && namesMember(text, at) ? std::optional<qsizetype>(at) : std::nullopt;
        for (qsizetype after = at + 1;;) {
            std::optional<RecordStart> next = nextRecord(text, after, idField);
            if (lost) {
                const qsizetype end = lostRecordEnd(text, *lost, next ? next->at : text.size());
                unread(*lost, end - *lost);
            }
            if (!next)
                return endOf(text, closingMet);
            if (next->whole) {
                from = next->at;
                heard = *std::move(next->whole);
                break;
            }
            lost = next->at;
            after = next->at + 1;
        }
    }
}
