#include "foundation/JsonArrayElements.h"

#include "foundation/JsonTextStream.h"

#include <QByteArray>
#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <rapidjson/reader.h>

#include <atomic>
#include <cmath>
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
    Elements(const JsonTextStream& stream, QByteArrayView text, QByteArrayView idField, const JsonArrayElements::Element& element)
        : stream_(stream), text_(text), idField_(idField), element_(element)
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
            ended(stream_.at() + 1); // on the closing bracket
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
            ended(stream_.at()); // just past it
        }
        return true;
    }
    // The element that ends at `end`: it starts past the space and comma before it.
    void ended(qsizetype end)
    {
        qsizetype begin = after_;
        while (begin < end && (isSpace(text_.at(begin)) || text_.at(begin) == ','))
            ++begin;
        after_ = end;
        element_(begin, end - begin, key_ ? std::optional<QByteArrayView>(*key_) : std::nullopt);
    }

    const JsonTextStream& stream_;
    const QByteArrayView text_;
    const QByteArrayView idField_;
    const JsonArrayElements::Element& element_;
    int depth_ = 0;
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

bool readPart(QByteArrayView text, qsizetype from, JsonTextStream::Ch opening, qsizetype to, JsonTextStream::Ch closing,
    QByteArrayView idField, const JsonArrayElements::Element& element)
{
    JsonTextStream stream(text, from, opening, to, closing);
    Elements elements(stream, text, idField, element);
    rapidjson::Reader reader;
    return !reader.Parse<kFlags>(stream, elements).IsError();
}

// Where the text may be cut between two of its objects: the comma of a "},{" about every
// kPartBytes. A comma inside a string or a nested value would leave the part before it ending
// inside that string or value, which never reads as an array of its own: such a cut shows as a
// part that fails, from the first part on, which starts where the text does.
QList<qsizetype> cutsOf(QByteArrayView text)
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

// The elements of a long array read in parts on several cores, each part as an array of its own;
// none when a part does not read, which the one pass then tells apart.
std::optional<QList<QList<Found>>> readInParts(QByteArrayView text, QByteArrayView idField)
{
    const QList<qsizetype> cuts = cutsOf(text);
    if (cuts.isEmpty())
        return std::nullopt;
    QList<qsizetype> parts(cuts.size() + 1);
    std::iota(parts.begin(), parts.end(), 0);
    std::atomic<bool> failed = false;
    QList<QList<Found>> found = QtConcurrent::blockingMapped(parts, [&](qsizetype part) {
        QList<Found> elements;
        if (failed)
            return elements;
        const auto element = [&](qsizetype begin, qsizetype size, std::optional<QByteArrayView> key) {
            elements.append({begin, size, key ? std::optional<std::string>(std::string(key->data(), size_t(key->size()))) : std::nullopt});
        };
        // The first part holds the array's opening bracket and the last its closing one; each
        // other is read as if it had them.
        const bool first = part == 0;
        const bool last = part == cuts.size();
        if (!readPart(text, first ? 0 : cuts.at(part - 1) + 1, first ? '\0' : '[', last ? -1 : cuts.at(part), last ? '\0' : ']',
                idField, element))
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
            for (const Found& found : part)
                element(found.begin, found.size, found.key ? std::optional<QByteArrayView>(*found.key) : std::nullopt);
        return true;
    }
    return readPart(text, 0, '\0', -1, '\0', idField, element);
}
