#include "foundation/JsonReader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {
// Integral doubles below 2^53 are exact; from there on a double may already have been rounded.
constexpr double kExactDoubleLimit = 9'007'199'254'740'992.0;

QString describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void mismatch(const QString& path, const char* expected, const QJsonValue& found)
{
    throw JsonError(path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), describe(found)));
}

QString numberText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Qt's document holds only an object or an array, while JSON allows any value at the top.
bool startsWithBareValue(const QByteArray& json)
{
    for (const char c : json) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c != '{' && c != '[';
    }
    return false;
}

bool isAscii(QUtf8StringView text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}
// What an address's path, query and fragment hold as they are: the unreserved characters and the
// delimiters (RFC 3986), each as a bit of a table.
constexpr std::array<bool, 128> kPathCharacter = [] {
    std::array<bool, 128> characters{};
    for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/"))
        characters[size_t(c)] = true;
    return characters;
}();

bool isLowerAlnum(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isHexDigit(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where, from `i`, sixteen characters at a time, the characters most of an address's path is made
// of end (letters, digits and "-./_"), where SSE2 allows: at the start of the stretch of sixteen
// that holds another, or where fewer are left and they are not all such; `i` itself otherwise.
qsizetype pastCommonPathCharacters(const char* text, qsizetype i, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i a = _mm_set1_epi8('a');
    const __m128i letters = _mm_set1_epi8('z' - 'a');
    // "-./" and the digits lie next to each other: 0x2d to 0x39.
    const __m128i hyphen = _mm_set1_epi8('-');
    const __m128i punctuationAndDigits = _mm_set1_epi8('9' - '-');
    const __m128i underscore = _mm_set1_epi8('_');
    // Whether each byte lies in [from, from + span], as unsigned bytes.
    const auto within = [](__m128i bytes, __m128i from, __m128i span) {
        const __m128i offset = _mm_sub_epi8(bytes, from);
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
    };
    const auto allCommon = [&](qsizetype at) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i common = _mm_or_si128(_mm_or_si128(within(_mm_or_si128(chunk, caseBit), a, letters), within(chunk, hyphen, punctuationAndDigits)),
            _mm_cmpeq_epi8(chunk, underscore));
        return _mm_movemask_epi8(common) == 0xffff;
    };
    for (; i + 16 <= size; i += 16) {
        if (!allCommon(i))
            return i;
    }
    // The last few, as the last sixteen of the text.
    if (i < size && size >= 16 && allCommon(size - 16))
        return size;
#else
    Q_UNUSED(text);
    Q_UNUSED(size);
#endif
    return i;
}

// Whether `text` is an address in the plain form nearly every stored one has, which Qt's strict
// mode takes as valid: "http" or "https", "://", a host name of lower-case labels whose last
// begins with a letter (no IP address, no encoded international name), a port within 16 bits, then
// a path, query and fragment of the characters an address holds as they are or percent-encoded.
// A long list checks several in every record: this costs a pass over the characters, where
// QUrl's parse costs some microseconds. Anything else (false) is left to QUrl.
template <typename View>
bool isPlainWebAddress(View text)
{
    const auto at = [&text](qsizetype i) -> unsigned {
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(text[i])>>)
            return static_cast<unsigned char>(text[i]);
        else
            return text[i].unicode();
    };
    const qsizetype size = text.size();
    const auto startsWith = [&](qsizetype from, std::string_view prefix) {
        if (size - from < qsizetype(prefix.size()))
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (at(from + qsizetype(i)) != unsigned(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    };
    // The scheme, host and port, up to where the path starts: -1 where they are not in the plain
    // form.
    const auto authorityEnd = [&]() -> qsizetype {
        qsizetype i = startsWith(0, "https://") ? 8 : startsWith(0, "http://") ? 7 : -1;
        if (i < 0)
            return -1;
        // The host: labels of letters and digits, hyphens within, none ACE-encoded ("xn--").
        const qsizetype hostStart = i;
        qsizetype labelStart = i;
        for (;; ++i) {
            const unsigned c = i < size ? at(i) : 0;
            if (isLowerAlnum(c) || c == '-')
                continue;
            const qsizetype length = i - labelStart;
            if (length == 0 || length > 63 || at(labelStart) == '-' || at(i - 1) == '-' || (length >= 4 && at(labelStart + 2) == '-' && at(labelStart + 3) == '-'))
                return -1;
            if (c != '.')
                break;
            labelStart = i + 1;
        }
        if (i - hostStart > 253 || !(at(labelStart) >= 'a' && at(labelStart) <= 'z'))
            return -1;
        if (i < size && at(i) == ':') {
            qint64 port = 0;
            const qsizetype digitsStart = ++i;
            for (; i < size && at(i) >= '0' && at(i) <= '9' && i - digitsStart < 5; ++i)
                port = port * 10 + (at(i) - '0');
            if (i == digitsStart || port > 65535)
                return -1;
        }
        return i;
    };
    qsizetype i = -1;
    if constexpr (sizeof(text[0]) == 1) {
        // A list's addresses mostly share their scheme and host: the last one found plain is
        // compared, not parsed again.
        thread_local std::array<char, 64> lastAuthority{};
        thread_local qsizetype lastAuthoritySize = 0;
        const char* bytes = reinterpret_cast<const char*>(text.data());
        const auto endsThere = [&](qsizetype end) { return end == size || at(end) == '/' || at(end) == '?' || at(end) == '#'; };
        if (lastAuthoritySize > 0 && size >= lastAuthoritySize && std::memcmp(bytes, lastAuthority.data(), size_t(lastAuthoritySize)) == 0
            && endsThere(lastAuthoritySize))
            i = lastAuthoritySize;
        else if ((i = authorityEnd()) > 0 && i <= qsizetype(lastAuthority.size())) {
            std::memcpy(lastAuthority.data(), bytes, size_t(i));
            lastAuthoritySize = i;
        }
    } else {
        i = authorityEnd();
    }
    if (i < 0 || (i < size && at(i) != '/' && at(i) != '?' && at(i) != '#'))
        return false;
    // The path, query and fragment: runs of the characters held as they are, each broken only by
    // a query's or a fragment's start or a percent-encoded byte.
    const auto pastPlain = [&](qsizetype from) {
        if constexpr (sizeof(text[0]) == 1)
            from = pastCommonPathCharacters(reinterpret_cast<const char*>(text.data()), from, size);
        while (from < size && at(from) < 128 && kPathCharacter[at(from)])
            ++from;
        return from;
    };
    bool fragment = false;
    for (i = pastPlain(i); i < size; i = pastPlain(i + 1)) {
        const unsigned c = at(i);
        if (c == '?' && !fragment)
            continue;
        if (c == '#' && !fragment) {
            fragment = true;
            continue;
        }
        if (c == '%' && i + 2 < size && isHexDigit(at(i + 1)) && isHexDigit(at(i + 2))) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

bool JsonReader::isUuidText(QAnyStringView text)
{
    // A long list checks one in every record: a table, not a chain of comparisons.
    static constexpr std::array<bool, 128> kHexDigit = [] {
        std::array<bool, 128> digits{};
        for (const char c : std::string_view("0123456789abcdefABCDEF"))
            digits[size_t(c)] = true;
        return digits;
    }();
    if (text.size() != 36)
        return false;
    return text.visit([](auto view) {
        for (qsizetype i = 0; i < 36; ++i) {
            const auto unit = view[i];
            // A UTF-8 byte beyond ASCII is no digit.
            unsigned c = 0;
            if constexpr (std::is_integral_v<decltype(unit)>)
                c = static_cast<unsigned char>(unit);
            else
                c = unit.unicode();
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? c != '-' : c >= kHexDigit.size() || !kHexDigit[c])
                return false;
        }
        return true;
    });
}

JsonReader::JsonReader(QJsonValue value, QString path)
    : value_(std::move(value)), object_(value_.toObject()), path_(std::move(path))
{
}

JsonReader::JsonReader(QJsonValue value, QString arrayPath, qsizetype index)
    : value_(std::move(value)), object_(value_.toObject()), path_(std::move(arrayPath)), index_(index)
{
}

QString JsonReader::path() const
{
    return index_ < 0 ? path_ : path_ + QLatin1Char('[') + QString::number(index_) + QLatin1Char(']');
}

JsonReader JsonReader::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError)
        return JsonReader(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));

    if (startsWithBareValue(json)) {
        // Only small texts (a string, a number) take this copy.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + json + ']', &error);
        if (error.error == QJsonParseError::NoError)
            return JsonReader(wrapped.array().at(0));
        error.offset = std::max(0, error.offset - 1);
    }
    if (json.trimmed().isEmpty())
        throw JsonError({}, QStringLiteral("invalid JSON: the text is empty"));
    throw JsonError({}, QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
}

void JsonReader::fail(const QString& message) const { throw JsonError(path(), message); }

QString JsonReader::Location::path() const
{
    const QString base = owner.path();
    if (index >= 0)
        return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    if (key.isNull())
        return base;
    return base.isEmpty() ? key.toString() : base + QLatin1Char('.') + key.toString();
}

JsonReader JsonReader::Location::reader(const QJsonValue& value) const
{
    return index >= 0 ? JsonReader(value, owner.path(), index) : JsonReader(value, path());
}

QJsonValue JsonReader::member(QAnyStringView key) const
{
    requireObject();
    return key.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            // Keys written as literals arrive as UTF-8; ASCII ones need no conversion.
            if (isAscii(view))
                return object_.value(QLatin1StringView(view.data(), view.size()));
            return object_.value(view.toString());
        } else {
            return object_.value(view);
        }
    });
}

void JsonReader::requireObject() const
{
    if (!value_.isObject())
        decodeObject(value_, Location{*this, {}, -1});
}

QJsonArray JsonReader::elements() const { return decodeArray(value_, Location{*this, {}, -1}); }

bool JsonReader::has(QAnyStringView key) const { return !member(key).isUndefined(); }

QStringList JsonReader::keys() const
{
    requireObject();
    return object_.keys();
}

JsonReader JsonReader::field(QAnyStringView key) const
{
    const QJsonValue found = member(key);
    const Location where{*this, key, -1};
    if (found.isUndefined())
        throw JsonError(where.path(), QStringLiteral("required key is missing"));
    if (found.isNull())
        throw JsonError(where.path(), QStringLiteral("expected a value, found null"));
    return where.reader(found);
}

std::optional<JsonReader> JsonReader::optionalField(QAnyStringView key) const { return optional<JsonReader>(key); }

qsizetype JsonReader::size() const { return elements().size(); }

JsonReader JsonReader::at(qsizetype index) const
{
    const QJsonArray array = elements();
    const Location where{*this, {}, index};
    if (index < 0 || index >= array.size())
        throw JsonError(where.path(), QStringLiteral("index is out of range (the array has %1 elements)").arg(array.size()));
    return where.reader(array.at(index));
}

QString JsonReader::decodeString(const QJsonValue& value, const Location& where)
{
    if (!value.isString())
        mismatch(where.path(), "a string", value);
    return value.toString();
}

qint64 JsonReader::decodeInt64(const QJsonValue& value, const Location& where)
{
    if (!value.isDouble())
        mismatch(where.path(), "an integer", value);
    // Qt's parser keeps every integral number that fits in 64 bits as an exact integer (so
    // 1.0 and 1e3 arrive as 1 and 1000) and anything else as a double. Below 2^53 the double
    // form is exact either way, which spares the common case the check of the stored kind.
    const double number = value.toDouble();
    if (std::abs(number) < kExactDoubleLimit) {
        if (std::trunc(number) != number)
            throw JsonError(where.path(), QStringLiteral("expected an integer, found ") + numberText(number));
        return static_cast<qint64>(number);
    }
    if (QCborValue::fromJsonValue(value).isInteger())
        return value.toInteger();
    throw JsonError(where.path(), QStringLiteral("the number %1 cannot be read exactly as a 64-bit integer").arg(numberText(number)));
}

double JsonReader::decodeDouble(const QJsonValue& value, const Location& where)
{
    if (!value.isDouble())
        mismatch(where.path(), "a number", value);
    return value.toDouble();
}

bool JsonReader::decodeBool(const QJsonValue& value, const Location& where)
{
    if (!value.isBool())
        mismatch(where.path(), "a boolean", value);
    return value.toBool();
}

QUuid JsonReader::decodeUuid(const QJsonValue& value, const Location& where)
{
    if (!value.isString())
        mismatch(where.path(), "a UUID string", value);
    const QString text = value.toString();
    if (!isUuidText(text))
        throw JsonError(where.path(), quoted(text) + QStringLiteral(" is not a valid UUID"));
    return QUuid::fromString(text);
}

QUrl JsonReader::decodeUrl(const QJsonValue& value, const Location& where)
{
    if (!value.isString())
        mismatch(where.path(), "a URL string", value);
    const QString text = value.toString();
    if (text.isEmpty())
        throw JsonError(where.path(), QStringLiteral("an empty string is not a valid URL"));
    if (!isUrlText(text))
        throw JsonError(where.path(), quoted(text) + QStringLiteral(" is not a valid URL"));
    return QUrl(text, QUrl::StrictMode);
}

bool JsonReader::isUrlText(QAnyStringView text)
{
    if (text.visit([](auto view) { return isPlainWebAddress(view); }))
        return true;
    return !text.isEmpty() && QUrl(text.toString(), QUrl::StrictMode).isValid();
}

QDateTime JsonReader::decodeDate(const QJsonValue& value, const Location& where)
{
    if (!value.isDouble())
        mismatch(where.path(), "a date (a number of seconds)", value);
    const double seconds = value.toDouble();
    if (!(std::abs(seconds) <= kLargestDateSeconds)) // NaN included
        throw JsonError(where.path(), QStringLiteral("the date %1 is out of range").arg(numberText(seconds)));
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + std::llround(seconds * 1000.0), Qt::UTC);
}

QByteArray JsonReader::decodeData(const QJsonValue& value, const Location& where)
{
    if (!value.isString())
        mismatch(where.path(), "Base64 data", value);
    const QString text = value.toString();
    // toLatin1() turns any other character into '?', which Base64 rejects. Qt also takes text
    // without its padding, or one stray character as nothing: only whole groups of 4 are data.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0)
        throw JsonError(where.path(), QStringLiteral("the text is not valid Base64 data"));
    return *std::move(decoded);
}

QJsonObject JsonReader::decodeObject(const QJsonValue& value, const Location& where)
{
    if (!value.isObject())
        mismatch(where.path(), "an object", value);
    return value.toObject();
}

QJsonArray JsonReader::decodeArray(const QJsonValue& value, const Location& where)
{
    if (!value.isArray())
        mismatch(where.path(), "an array", value);
    return value.toArray();
}
