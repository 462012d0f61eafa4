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

// What the records of a list are: the member that keys them (none when empty) and the members
// every one of them has (at most 64).
struct Shape {
    QByteArrayView idField;
    const QList<QByteArray>& required;
};

// An object where an element may stand that reads whole but lacks a member every record has:
// [at, end) of the text, and the bits of the required members it has.
struct Lacking {
    qsizetype at = 0;
    qsizetype end = 0;
    quint64 members = 0;
};

class Elements : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Elements> {
public:
    // The pass stops once `limit` elements are heard of (none when negative), and at an object
    // that lacks a required member.
    Elements(const JsonTextStream& stream, QByteArrayView text, const Shape& shape, const JsonArrayElements::Element& element, qsizetype limit)
        : stream_(stream), text_(text), idField_(shape.idField), required_(shape.required), element_(element), limit_(limit),
          allRequired_(required_.isEmpty() ? 0 : ~quint64(0) >> (64 - required_.size()))
    {
        Q_ASSERT(required_.size() <= 64);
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
            objectAt_ = stream_.at(); // on its brace
            members_ = 0;
        }
        return open();
    }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool EndObject(rapidjson::SizeType)
    {
        if (depth_ == 2 && members_ != allRequired_) {
            lacking_ = Lacking{objectAt_, stream_.at() + 1, members_};
            return false;
        }
        return close();
    }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (depth_ != 2 || (idField_.isEmpty() && required_.isEmpty()))
            return true;
        const bool plain = stream_.isPlain(name, length);
        const QByteArray unescaped = plain ? QByteArray() : stream_.value(name, length);
        const QByteArrayView member = plain ? QByteArrayView(name, length) : QByteArrayView(unescaped);
        if (!idField_.isEmpty())
            keyNext_ = member == idField_;
        for (qsizetype index = 0; index < required_.size(); ++index) {
            if (member == required_.at(index))
                members_ |= quint64(1) << index;
        }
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
    // The object the pass stopped at for a required member it lacks.
    const std::optional<Lacking>& lacking() const { return lacking_; }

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
    const QList<QByteArray>& required_;
    const JsonArrayElements::Element& element_;
    const qsizetype limit_;
    const quint64 allRequired_;
    // The current record's brace, and the bits of the required members it has so far.
    qsizetype objectAt_ = 0;
    quint64 members_ = 0;
    std::optional<Lacking> lacking_;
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
    std::optional<Lacking> lacking;
};
Pass readPart(QByteArrayView text, qsizetype from, JsonTextStream::Ch opening, qsizetype to, JsonTextStream::Ch closing,
    const Shape& shape, const JsonArrayElements::Element& element, qsizetype limit = -1)
{
    JsonTextStream stream(text, from, opening, to, closing);
    Elements elements(stream, text, shape, element, limit);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, elements);
    return {result, elements.closed(), elements.closedAt(), elements.lacking()};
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
Heard hear(QByteArrayView text, qsizetype from, JsonTextStream::Ch opening, const Shape& shape, qsizetype limit = -1)
{
    Heard heard;
    heard.pass = readPart(text, from, opening, -1, '\0', shape, keepingIn(heard.found), limit);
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
// first member, or reads whole standing as an element but lacks a required member, a record that
// could not be read. Any brace may be one, wherever it stands: a record cut short runs on into
// the next one, whose brace then lies in the cut one's string, and a missing comma leaves one
// straight after the last. An object inside a string holds no key (its quotes would end the
// string); one inside a record is followed by the record's next member or its end. An object
// that lacks a required member and has none of those `pieces` has (the required members of what
// lacked some since the last record start) is the rest of that record, parted from it by a stray
// "},{". Each start is judged by its first element before it is read on, and none inside a
// record's list is tried again: the search costs about one pass.
std::optional<RecordStart> nextRecord(QByteArrayView text, qsizetype from, const Shape& shape, quint64& pieces)
{
    for (;;) {
        const std::optional<qsizetype> next = nextObject(text, from);
        if (!next)
            return std::nullopt;
        from = *next + 1;
        const Heard probe = hear(text, *next, '[', shape, 1);
        if (probe.found.isEmpty()) {
            if (const std::optional<Lacking>& lacking = probe.pass.lacking; lacking && lacking->at == *next) {
                if (!standsAsElement(text, lacking->end))
                    continue;
                const bool rest = pieces != 0 && (pieces & lacking->members) == 0;
                pieces = rest ? pieces | lacking->members : lacking->members;
                if (rest)
                    continue;
                return RecordStart{*next, std::nullopt};
            }
            if (namesMember(text, *next)) {
                pieces = 0;
                return RecordStart{*next, std::nullopt};
            }
            continue;
        }
        const Found& first = probe.found.constFirst();
        if ((!shape.idField.isEmpty() && !first.key) || !standsAsElement(text, first.begin + first.size))
            continue;
        Heard again = hear(text, *next, '[', shape);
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
// none when a part does not read, which the one pass then tells apart. The first part starts at
// the array's bracket, `start`.
std::optional<QList<QList<Found>>> readInParts(QByteArrayView text, qsizetype start, const Shape& shape)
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
        if (readPart(text, first ? start : cuts.at(part - 1) + 1, first ? '\0' : '[', last ? -1 : cuts.at(part), last ? '\0' : ']',
                shape, element)
                .result.IsError())
            failed = true;
        return elements;
    });
    if (failed)
        return std::nullopt;
    return found;
}

// Whether the text from `at` reads as one JSON value, whatever its type.
bool readsAsValue(QByteArrayView text, qsizetype at)
{
    JsonTextStream stream(text, at);
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    return !reader.Parse<kFlags>(stream, handler).IsError();
}

// What the reading of a damaged array found, in the order it stands: an element that reads
// whole, or a stretch of records that do not read (one that starts as a record, or any other that
// may have held some).
struct Piece {
    enum class Kind { Element, Record, Stretch };
    Kind kind;
    Found found;
};

// The records a stretch that does not read held: one where it starts as a record; where it holds
// zero bytes (bytes lost in place), as many as its length makes of the objects that read whole,
// rounded, if more.
qsizetype recordsHeld(QByteArrayView text, const Piece& piece, qsizetype objects, qsizetype objectBytes)
{
    const qsizetype least = piece.kind == Piece::Kind::Record ? 1 : 0;
    if (objects == 0 || !std::memchr(text.data() + piece.found.begin, '\0', size_t(piece.found.size)))
        return least;
    return std::max(least, (2 * piece.found.size * objects + objectBytes) / (2 * objectBytes));
}

void tellPieces(QByteArrayView text, const QList<Piece>& pieces, const JsonArrayElements::Element& element, const JsonArrayElements::Unread& unread)
{
    qsizetype objects = 0;
    qsizetype objectBytes = 0;
    for (const Piece& piece : pieces) {
        if (piece.kind == Piece::Kind::Element && text.at(piece.found.begin) == '{') {
            ++objects;
            objectBytes += piece.found.size;
        }
    }
    for (const Piece& piece : pieces) {
        const Found& one = piece.found;
        if (piece.kind == Piece::Kind::Element) {
            element(one.begin, one.size, one.key ? std::optional<QByteArrayView>(*one.key) : std::nullopt);
        } else if (const qsizetype records = recordsHeld(text, piece, objects, objectBytes); records > 0) {
            unread(one.begin, one.size, records);
        }
    }
}

// Reads a damaged array from its bracket at `start` into `pieces`; how it ends.
JsonArrayElements::Salvaged readDamaged(QByteArrayView text, const JsonArrayElements::ArrayStart& start, const Shape& shape, QList<Piece>& pieces)
{
    using Salvaged = JsonArrayElements::Salvaged;
    const auto keep = [&pieces](const QList<Found>& found) {
        for (const Found& one : found)
            pieces.append({Piece::Kind::Element, one});
    };
    bool damaged = start.afterStray;
    // Whether a closing bracket stood where an element could, with more after it: a stray one.
    bool closingMet = false;
    // Each pass reads on from where an element may stand until it breaks.
    qsizetype from = start.at + 1;
    Heard heard = hear(text, from, '[', shape);
    for (;;) {
        keepElements(text, heard);
        keep(heard.found);
        if (!heard.pass.result.IsError())
            return damaged ? Salvaged::Damaged : Salvaged::Whole;
        damaged = true;
        if (heard.pass.closed) {
            closingMet = true;
            from = heard.pass.closedAt;
            heard = hear(text, from, '[', shape);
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
            heard = hear(text, from, '[', shape);
            continue;
        }
        // The pass broke before it read a value there (a missing comma, a second comma): one
        // may stand there still.
        if (at > from && qsizetype(heard.pass.result.Offset()) <= at) {
            from = at;
            heard = hear(text, from, '[', shape);
            continue;
        }
        // A fault: a stretch that does not read, up to where the next record starts, a record
        // that could not be read where it starts at a brace naming a member or at an object that
        // lacks a required member; and each such start before that next record is one too.
        const std::optional<Lacking>& lacking = heard.pass.lacking;
        const bool lackingHere = lacking && lacking->at == at;
        quint64 pieceMembers = lackingHere ? lacking->members : 0;
        qsizetype lost = at;
        Piece::Kind kind = text.at(at) == '{' && (lackingHere || namesMember(text, at)) ? Piece::Kind::Record : Piece::Kind::Stretch;
        for (qsizetype after = at + 1;;) {
            std::optional<RecordStart> next = nextRecord(text, after, shape, pieceMembers);
            const qsizetype end = lostRecordEnd(text, lost, next ? next->at : text.size());
            pieces.append({kind, {lost, end - lost, std::nullopt}});
            if (!next)
                return endOf(text, closingMet);
            if (next->whole) {
                from = next->at;
                heard = *std::move(next->whole);
                break;
            }
            lost = next->at;
            kind = Piece::Kind::Record;
            after = next->at + 1;
        }
    }
}
} // namespace

std::optional<JsonArrayElements::ArrayStart> JsonArrayElements::arrayStart(QByteArrayView text)
{
    constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";
    const qsizetype at = pastSpace(text, text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0);
    if (at < text.size() && text.at(at) == '[')
        return ArrayStart{at, false};
    if (readsAsValue(text, at))
        return std::nullopt;
    const qsizetype bracket = text.indexOf('[', at);
    if (bracket < 0)
        return std::nullopt;
    return ArrayStart{bracket, true};
}

bool JsonArrayElements::read(QByteArrayView text, QByteArrayView idField, const Element& element)
{
    const QList<QByteArray> none;
    const Shape shape{idField, none};
    if (const std::optional<QList<QList<Found>>> parts = readInParts(text, 0, shape)) {
        for (const QList<Found>& part : *parts)
            tell(part, element);
        return true;
    }
    return !readPart(text, 0, '\0', -1, '\0', shape, element).result.IsError();
}

JsonArrayElements::Salvaged JsonArrayElements::salvage(QByteArrayView text, QByteArrayView idField, const QList<QByteArray>& required,
    const Element& element, const Unread& unread)
{
    const std::optional<ArrayStart> start = arrayStart(text);
    if (!start)
        return Salvaged::NoArray;
    const Shape shape{idField, required};
    if (!start->afterStray) {
        if (const std::optional<QList<QList<Found>>> parts = readInParts(text, start->at, shape)) {
            for (const QList<Found>& part : *parts)
                tell(part, element);
            return Salvaged::Whole;
        }
    }
    QList<Piece> pieces;
    const Salvaged salvaged = readDamaged(text, *start, shape, pieces);
    tellPieces(text, pieces, element, unread);
    return salvaged;
}
