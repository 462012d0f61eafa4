#include "foundation/JsonArrayElements.h"

#include "foundation/JsonTextStream.h"

#include <QByteArray>

#include <rapidjson/reader.h>

#include <cmath>
#include <limits>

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

bool JsonArrayElements::read(QByteArrayView text, QByteArrayView idField, const Element& element)
{
    JsonTextStream stream(text);
    Elements elements(stream, text, idField, element);
    rapidjson::Reader reader;
    return !reader.Parse<kFlags>(stream, elements).IsError();
}
