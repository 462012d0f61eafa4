#include "foundation/JsonArrayElements.h"

#include "foundation/JsonReader.h"
#include "foundation/JsonTextStream.h"

#include <QByteArray>
#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

namespace {
constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a number is whole and within 64 bits: what a record's parse keeps as an integer.
bool isWhole64(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    return std::isfinite(value) && value == std::trunc(value) && value >= -kLimit && value < kLimit;
}

// The key a record's parse gives a number (QJsonValue::toInteger): a whole one within 64 bits
// written out, or 0. Short enough to need no allocation.
std::string keyOfInteger(qint64 value)
{
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
std::string keyOfDouble(double value) { return isWhole64(value) ? keyOfInteger(qint64(value)) : std::string("0"); }

using Form = RecordMember::Form;

bool isDate(double seconds) { return std::abs(seconds) <= JsonReader::kLargestDateSeconds; }

// What the records of a list are: the member that keys them (none when empty) and the members
// every one of them has (at most 64) with their forms, found by a name's length first: a record's
// names are looked up in a long list tens of thousands of times over.
class Shape {
public:
    Shape(QByteArrayView idField, const QList<RecordMember>& required) : idField_(idField)
    {
        Q_ASSERT(required.size() <= 64);
        for (const RecordMember& member : required) {
            const qsizetype index = names_.size();
            names_.append(member.name.toUtf8());
            forms_.append(member.form);
            byLength_[size_t(std::min<qsizetype>(names_.constLast().size(), kLongName))] |= quint64(1) << index;
            if (!names_.constLast().isEmpty())
                byFirst_[static_cast<unsigned char>(names_.constLast().front())] |= quint64(1) << index;
            (member.optional ? optional_ : all_) |= quint64(1) << index;
            if (!member.optional)
                requiredNames_.append(names_.constLast());
        }
    }

    QByteArrayView idField() const { return idField_; }
    // Whether a record's member names matter at all.
    bool asksNames() const { return !idField_.isEmpty() || !names_.isEmpty(); }
    // The names of the members every record has.
    const QList<QByteArray>& required() const { return requiredNames_; }
    // The bits of the members every record has, and of those it may lack (or hold null).
    quint64 all() const { return all_; }
    bool isOptional(int index) const { return (optional_ >> index) & 1; }
    Form form(int index) const { return forms_.at(index); }
    // The required member named `name`, or -1.
    int indexOf(QByteArrayView name) const
    {
        if (name.isEmpty())
            return -1;
        for (quint64 candidates = byLength_[size_t(std::min<qsizetype>(name.size(), kLongName))] & byFirst_[static_cast<unsigned char>(name.front())];
             candidates != 0;
             candidates &= candidates - 1) {
            const int index = std::countr_zero(candidates);
            const QByteArray& candidate = names_.at(index);
            if (candidate.size() == name.size() && std::memcmp(candidate.constData(), name.data(), size_t(name.size())) == 0)
                return index;
        }
        return -1;
    }

private:
    // Names this long or longer share one entry.
    static constexpr qsizetype kLongName = 31;
    QByteArrayView idField_;
    QList<QByteArray> names_;
    QList<QByteArray> requiredNames_;
    QList<Form> forms_;
    quint64 all_ = 0;
    quint64 optional_ = 0;
    std::array<quint64, kLongName + 1> byLength_{};
    // The same by a name's first byte: a name of the same length rarely starts alike too.
    std::array<quint64, 256> byFirst_{};
};

// An object where an element may stand that reads whole but lacks a member every record has, or
// holds one null or of another form: [at, end) of the text, and the bits of the required members
// it has in their forms.
struct Lacking {
    qsizetype at = 0;
    qsizetype end = 0;
    quint64 members = 0;
};

class Elements : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Elements> {
public:
    // The pass stops once `limit` elements are heard of (none when negative), and at an object
    // that does not read whole as a record.
    Elements(const JsonTextStream& stream, QByteArrayView text, const Shape& shape, const JsonArrayElements::Element& element, qsizetype limit)
        : stream_(stream), text_(text), shape_(shape), element_(element), limit_(limit)
    {
    }

    bool StartArray()
    {
        if (depth_ == 0)
            after_ = stream_.at() + 1; // on the array's bracket
        valued([](Form form) { return form == Form::List; });
        return open();
    }
    bool StartObject()
    {
        if (depth_ == 0)
            return false; // not an array
        if (depth_ == 1) {
            key_.reset();
            keyNext_ = false;
            member_ = -1;
            objectAt_ = stream_.at(); // on its brace
            members_ = 0;
            misfits_ = 0;
        }
        valued([](Form) { return false; });
        return open();
    }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool EndObject(rapidjson::SizeType)
    {
        if (depth_ == 2 && (members_ != shape_.all() || misfits_ != 0)) {
            lacking_ = Lacking{objectAt_, stream_.at() + 1, members_};
            return false;
        }
        return close();
    }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (depth_ != 2 || !shape_.asksNames())
            return true;
        const bool plain = stream_.isPlain(name, length);
        const QByteArray unescaped = plain ? QByteArray() : stream_.value(name, length);
        const QByteArrayView member = plain ? QByteArrayView(name, length) : QByteArrayView(unescaped);
        const QByteArrayView idField = shape_.idField();
        keyNext_ = member.size() == idField.size() && !idField.isEmpty() && std::memcmp(member.data(), idField.data(), size_t(idField.size())) == 0;
        member_ = shape_.indexOf(member);
        return true;
    }
    bool String(const char* string, rapidjson::SizeType length, bool)
    {
        valued([&](Form form) {
            if (form != Form::Uuid && form != Form::Url)
                return form == Form::Text;
            const auto check = form == Form::Uuid ? &JsonReader::isUuidText : &JsonReader::isUrlText;
            if (stream_.isPlain(string, length))
                return check(QUtf8StringView(string, qsizetype(length)));
            return check(QUtf8StringView(stream_.value(string, length)));
        });
        if (keyNext_ && depth_ == 2)
            key_ = stream_.isPlain(string, length) ? std::string(string, length) : stream_.value(string, length).toStdString();
        return scalar();
    }
    bool Int(int value) { return integer(value); }
    bool Uint(unsigned value) { return integer(value); }
    bool Int64(int64_t value) { return integer(value); }
    bool Uint64(uint64_t value)
    {
        if (value <= uint64_t(std::numeric_limits<qint64>::max()))
            return integer(qint64(value));
        valued([](Form) { return false; }); // beyond 64 bits, and any date
        return number([value] { return keyOfDouble(double(value)); });
    }
    bool Double(double value)
    {
        valued([value](Form form) { return (form == Form::Integer && isWhole64(value)) || (form == Form::Seconds && isDate(value)); });
        return number([value] { return keyOfDouble(value); });
    }
    bool Null()
    {
        valued([](Form) { return false; }, true);
        return number([] { return std::string("0"); });
    }
    bool Bool(bool)
    {
        valued([](Form form) { return form == Form::Bool; });
        return number([] { return std::string("0"); });
    }

    // Whether the array's closing bracket was read, and where the text goes on past it.
    bool closed() const { return closed_; }
    qsizetype closedAt() const { return closedAt_; }
    // The object the pass stopped at for a required member it lacks or holds in another form.
    const std::optional<Lacking>& lacking() const { return lacking_; }

private:
    // The value of the current record's member just named, when it is one the shape names:
    // whether `fits(form)` says it has the member's form (an optional member's null fits). The
    // last value of a member named twice is the one a record's parse keeps.
    template <typename Fits>
    void valued(const Fits& fits, bool null = false)
    {
        if (depth_ != 2 || member_ < 0)
            return;
        const quint64 bit = quint64(1) << member_;
        if (shape_.isOptional(member_))
            misfits_ = (null || fits(shape_.form(member_))) ? misfits_ & ~bit : misfits_ | bit;
        else
            members_ = fits(shape_.form(member_)) ? members_ | bit : members_ & ~bit;
        member_ = -1;
    }
    bool open()
    {
        if (depth_ == 2 && keyNext_)
            setKey("0");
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
    bool integer(qint64 value)
    {
        valued([value](Form form) { return form == Form::Integer || (form == Form::Seconds && isDate(double(value))); });
        return number([value] { return keyOfInteger(value); });
    }
    // A number, null or boolean: `key()` is what a record's parse makes of it as a key, made
    // only for the member that keys the record.
    template <typename Key>
    bool number(const Key& key)
    {
        if (depth_ == 2 && keyNext_)
            setKey(key());
        return scalar();
    }
    void setKey(std::string key)
    {
        key_ = std::move(key);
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
        element_(begin, end - begin, key_ ? std::optional<QByteArrayView>(QByteArrayView(key_->data(), qsizetype(key_->size()))) : std::nullopt);
        return ++heard_ != limit_;
    }

    const JsonTextStream& stream_;
    const QByteArrayView text_;
    const Shape& shape_;
    const JsonArrayElements::Element& element_;
    const qsizetype limit_;
    // The current record's brace, the bits of the required members it has so far in their
    // forms, and the required member whose value comes next (-1 for none).
    qsizetype objectAt_ = 0;
    quint64 members_ = 0;
    // The optional members the current record holds in another form.
    quint64 misfits_ = 0;
    int member_ = -1;
    std::optional<Lacking> lacking_;
    qsizetype heard_ = 0;
    int depth_ = 0;
    bool closed_ = false;
    qsizetype closedAt_ = 0;
    // Where the last element ended, or past the array's bracket.
    qsizetype after_ = 0;
    // Whether the next value of the current record is its key, and the key read.
    bool keyNext_ = false;
    std::optional<std::string> key_;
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
        if ((!shape.idField().isEmpty() && !first.key) || !standsAsElement(text, first.begin + first.size))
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
// The elements of a long array read in parts on several cores, each part as an array of its own
// (the first starts at the array's bracket, `start`): those of every part, or of the parts before
// the first that does not read. Those parts read whole between two records of the array (a cut
// inside a string or a nested value leaves the part before it ending there, which never reads),
// so that the one pass that tells the rest apart can start where that part does. None where the
// text is too short to cut.
struct Parts {
    QList<QList<Found>> found;
    // The parts that read, and where the first that does not starts.
    qsizetype read = 0;
    qsizetype brokenAt = 0;
    bool whole() const { return read == found.size(); }
};
std::optional<Parts> readInParts(QByteArrayView text, qsizetype start, const Shape& shape)
{
    const QList<qsizetype> cuts = JsonArrayElements::partCuts(text);
    if (cuts.isEmpty())
        return std::nullopt;
    QList<qsizetype> parts(cuts.size() + 1);
    std::iota(parts.begin(), parts.end(), 0);
    std::atomic<qsizetype> firstBroken = parts.size();
    Parts read;
    read.found = QtConcurrent::blockingMapped(parts, [&](qsizetype part) {
        QList<Found> elements;
        // What follows a part that does not read is read again in one pass.
        if (part > firstBroken)
            return elements;
        const JsonArrayElements::Element element = keepingIn(elements);
        // The first part holds the array's opening bracket and the last its closing one; each
        // other is read as if it had them.
        const bool first = part == 0;
        const bool last = part == cuts.size();
        if (readPart(text, first ? start : cuts.at(part - 1) + 1, first ? '\0' : '[', last ? -1 : cuts.at(part), last ? '\0' : ']',
                shape, element)
                .result.IsError()) {
            for (qsizetype seen = firstBroken; part < seen && !firstBroken.compare_exchange_weak(seen, part);) {
            }
        }
        return elements;
    });
    read.read = firstBroken;
    read.brokenAt = read.read == 0 ? start : read.read < parts.size() ? cuts.at(read.read - 1) + 1 : text.size();
    return read;
}

// What the reading of a damaged array found, in the order it stands: an element that reads
// whole, or a stretch of records that do not read (one that starts as a record, or any other that
// may have held some).
struct Piece {
    enum class Kind { Element, Record, Stretch };
    Kind kind;
    Found found;
};

// What is left of a record in a stretch between its runs of zero bytes, without the commas and
// space around each part: a part that holds none of a record's marks (a brace, a quote, a colon)
// is none (a number that was an element of its own).
QList<QByteArrayView> partsLeft(QByteArrayView stretch)
{
    QList<QByteArrayView> parts;
    for (qsizetype at = 0; at < stretch.size();) {
        qsizetype zero = stretch.indexOf('\0', at);
        if (zero < 0)
            zero = stretch.size();
        qsizetype begin = at;
        qsizetype end = zero;
        while (begin < end && isBetween(stretch.at(begin)))
            ++begin;
        while (end > begin && isBetween(stretch.at(end - 1)))
            --end;
        const QByteArrayView part = stretch.sliced(begin, end - begin);
        if (std::any_of(part.cbegin(), part.cend(), [](char c) { return c == '{' || c == '}' || c == '"' || c == ':'; }))
            parts.append(part);
        at = zero;
        while (at < stretch.size() && stretch.at(at) == '\0')
            ++at;
    }
    return parts;
}

// Whether the name of a member every record has (or of the one that keys it) stands twice in
// `parts`, quoted and followed by its colon: they are then of two records at least.
bool namesAMemberTwice(const QList<QByteArrayView>& parts, const Shape& shape)
{
    QList<QByteArray> names = shape.required();
    if (!shape.idField().isEmpty() && !names.contains(shape.idField()))
        names.append(shape.idField().toByteArray());
    for (const QByteArray& name : std::as_const(names)) {
        const QByteArray quoted = '"' + name + '"';
        qsizetype seen = 0;
        for (const QByteArrayView part : parts) {
            for (qsizetype at = part.indexOf(quoted); at >= 0; at = part.indexOf(quoted, at + 1)) {
                const qsizetype after = pastSpace(part, at + quoted.size());
                if ((at == 0 || part.at(at - 1) != '\\') && after < part.size() && part.at(after) == ':')
                    ++seen;
            }
        }
        if (seen > 1)
            return true;
    }
    return false;
}

// The records a stretch that does not read held. Without zero bytes: one where it starts as a
// record, none otherwise (a stray character, string or bracket). Zeros (blocks lost in place)
// may have taken several, and what is left between them tells some: each part left (partsLeft)
// is of a record, and they are of one where no member's name stands twice in them. Where no part is
// longer than the `typical` record around it, the stretch's length tells the rest, in records of
// that length, rounded, never fewer than the parts tell; a longer part may be of a long record the
// zeros lie inside, and where the list breaks off in the stretch (`atCut`) what came after the
// break is not known, so that there the parts alone tell.
qsizetype recordsHeld(QByteArrayView stretch, Piece::Kind kind, const Shape& shape, std::optional<qsizetype> typical, bool atCut)
{
    const qsizetype least = kind == Piece::Kind::Record ? 1 : 0;
    if (stretch.indexOf('\0') < 0)
        return least;
    const QList<QByteArrayView> parts = partsLeft(stretch);
    const qsizetype told = std::max(least, parts.size() > 1 && !namesAMemberTwice(parts, shape) ? 1 : parts.size());
    const auto longer = [&typical](QByteArrayView part) { return part.size() > *typical; };
    if (atCut || !typical || std::any_of(parts.cbegin(), parts.cend(), longer))
        return told;
    return std::max(told, (2 * stretch.size() + *typical) / (2 * *typical));
}

// The median length of the whole records either side of a stretch: up to kAround of those before
// it and kAround of those after it in `lengths`, of which `before` stand before it.
std::optional<qsizetype> typicalLength(const std::vector<qsizetype>& lengths, qsizetype before)
{
    constexpr qsizetype kAround = 8;
    const qsizetype count = qsizetype(lengths.size());
    std::vector<qsizetype> around(lengths.cbegin() + std::max<qsizetype>(0, before - kAround), lengths.cbegin() + std::min(count, before + kAround));
    if (around.empty())
        return std::nullopt;
    const auto middle = around.begin() + (qsizetype(around.size()) - 1) / 2;
    std::nth_element(around.begin(), middle, around.end());
    return *middle;
}

void tellPieces(QByteArrayView text, const QList<Piece>& pieces, const Shape& shape, JsonArrayElements::Salvaged salvaged,
    const JsonArrayElements::Element& element, const JsonArrayElements::Unread& unread)
{
    const auto isObject = [text](const Piece& piece) { return piece.kind == Piece::Kind::Element && text.at(piece.found.begin) == '{'; };
    std::vector<qsizetype> lengths;
    for (const Piece& piece : pieces) {
        if (isObject(piece))
            lengths.push_back(piece.found.size);
    }
    qsizetype objects = 0;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const Piece& piece = pieces.at(index);
        const Found& one = piece.found;
        if (piece.kind == Piece::Kind::Element) {
            objects += isObject(piece) ? 1 : 0;
            element(one.begin, one.size, one.key ? std::optional<QByteArrayView>(*one.key) : std::nullopt);
            continue;
        }
        const bool atCut = index == pieces.size() - 1 && salvaged == JsonArrayElements::Salvaged::CutShort;
        if (const qsizetype records = recordsHeld(text.sliced(one.begin, one.size), piece.kind, shape, typicalLength(lengths, objects), atCut);
            records > 0)
            unread(one.begin, one.size, records);
    }
}

// Whether the text from `at` reads as one JSON value, whatever its type.
bool readsAsValue(QByteArrayView text, qsizetype at)
{
    JsonTextStream stream(text, at);
    rapidjson::BaseReaderHandler<> handler;
    rapidjson::Reader reader;
    return !reader.Parse<kFlags>(stream, handler).IsError();
}

// Whether the bracket at `bracket` opens the list rather than a list inside a record: it is no
// member's value, and the array it opens, read on as elements, does not close where a record
// goes on.
bool opensList(QByteArrayView text, qsizetype bracket)
{
    qsizetype before = bracket;
    while (before > 0 && isSpace(text.at(before - 1)))
        --before;
    if (before > 0 && text.at(before - 1) == ':')
        return false;
    const QList<RecordMember> none;
    const Shape any({}, none);
    const Pass pass = readPart(text, bracket, '\0', -1, '\0', any, [](qsizetype, qsizetype, std::optional<QByteArrayView>) {});
    return !(pass.closed && closesInRecord(text, pass.closedAt));
}

// Where a list's array starts (JsonArrayElements::arrayStart) and, where that is at its first
// record, the pass that reads on from it when it reads whole.
struct Start {
    JsonArrayElements::ArrayStart array;
    std::optional<Heard> first;
};
std::optional<Start> findStart(QByteArrayView text, const Shape& shape)
{
    constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";
    const qsizetype at = pastSpace(text, text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0);
    if (at < text.size() && text.at(at) == '[')
        return Start{{at + 1, false, std::nullopt}, std::nullopt};
    if (readsAsValue(text, at))
        return std::nullopt;
    const qsizetype bracket = text.indexOf('[', at);
    const std::optional<qsizetype> brace = nextObject(text, at);
    // A record starts at a brace: none before a bracket that no brace stands before.
    const bool bracketFirst = bracket >= 0 && (!brace || bracket < *brace);
    if (bracketFirst && opensList(text, bracket))
        return Start{{bracket + 1, true, std::nullopt}, std::nullopt};
    quint64 pieces = 0;
    std::optional<RecordStart> record = brace ? nextRecord(text, *brace, shape, pieces) : std::nullopt;
    if (!bracketFirst && bracket >= 0 && (!record || bracket < record->at) && opensList(text, bracket))
        return Start{{bracket + 1, true, std::nullopt}, std::nullopt};
    if (!record)
        return std::nullopt;
    return Start{{record->at, true, at}, std::move(record->whole)};
}

// Reads a damaged array from where `start` found it into `pieces`; how it ends.
JsonArrayElements::Salvaged readDamaged(QByteArrayView text, Start start, const Shape& shape, QList<Piece>& pieces)
{
    using Salvaged = JsonArrayElements::Salvaged;
    const auto keep = [&pieces](QList<Found>& found) {
        for (Found& one : found)
            pieces.append({Piece::Kind::Element, std::move(one)});
    };
    // Each pass reads on from where an element may stand until it breaks.
    qsizetype from = start.array.from;
    // What stands where the bracket should: maybe what is left of a record lost with it.
    if (const std::optional<qsizetype> lost = start.array.bracketLostAt) {
        if (const qsizetype end = lostRecordEnd(text, *lost, from); end > *lost)
            pieces.append({Piece::Kind::Stretch, {*lost, end - *lost, std::nullopt}});
    }
    bool damaged = start.array.afterStray;
    // Whether a closing bracket stood where an element could, with more after it: a stray one.
    bool closingMet = false;
    Heard heard = start.first ? *std::move(start.first) : hear(text, from, '[', shape);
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

std::optional<JsonArrayElements::ArrayStart> JsonArrayElements::arrayStart(QByteArrayView text, QByteArrayView idField, const QList<RecordMember>& required)
{
    const Shape shape(idField, required);
    const std::optional<Start> start = findStart(text, shape);
    if (!start)
        return std::nullopt;
    return start->array;
}

bool JsonArrayElements::read(QByteArrayView text, QByteArrayView idField, const Element& element)
{
    const QList<RecordMember> none;
    const Shape shape(idField, none);
    if (const std::optional<Parts> parts = readInParts(text, 0, shape); parts && parts->whole()) {
        for (const QList<Found>& part : parts->found)
            tell(part, element);
        return true;
    }
    return !readPart(text, 0, '\0', -1, '\0', shape, element).result.IsError();
}

JsonArrayElements::Salvaged JsonArrayElements::salvage(QByteArrayView text, QByteArrayView idField, const QList<RecordMember>& required,
    const Element& element, const Unread& unread)
{
    const Shape shape(idField, required);
    std::optional<Start> start = findStart(text, shape);
    if (!start)
        return Salvaged::NoArray;
    QList<Piece> pieces;
    if (!start->array.afterStray) {
        // On the array's bracket.
        if (std::optional<Parts> parts = readInParts(text, start->array.from - 1, shape)) {
            if (parts->whole()) {
                for (const QList<Found>& part : std::as_const(parts->found))
                    tell(part, element);
                return Salvaged::Whole;
            }
            // The parts before the first that does not read stand as read; the pass reads on from there.
            for (qsizetype part = 0; part < parts->read; ++part) {
                for (Found& one : parts->found[part])
                    pieces.append({Piece::Kind::Element, std::move(one)});
            }
            start->array.from = std::max(start->array.from, parts->brokenAt);
        }
    }
    const Salvaged salvaged = readDamaged(text, *std::move(start), shape, pieces);
    tellPieces(text, pieces, shape, salvaged, element, unread);
    return salvaged;
}
