#include "foundation/PlainRecordKey.h"

#include "foundation/LegacyJsonText.h"

#include <optional>

namespace {
// Records hold a few levels; deeper ones are left to the whole parse, which has limits of its own.
constexpr int kDeepest = 32;

class Reader {
public:
    explicit Reader(QByteArrayView text) : at_(text.begin()), end_(text.end()) {}

    // The whole record: an object, and nothing after it.
    PlainRecordKey::Read record(QByteArrayView idField)
    {
        PlainRecordKey::Read read;
        space();
        if (at_ == end_ || *at_ != '{')
            return read;
        std::optional<QString> key;
        const bool whole = sequence('}', [&] {
            // A name with an escape could be the key's written otherwise.
            const std::optional<QByteArrayView> name = memberName();
            if (!name)
                return false;
            if (*name != idField)
                return value(1);
            // Of a repeated key, which one the whole parse keeps is its own business.
            if (key)
                return false;
            key = keyValue();
            return key.has_value();
        });
        space();
        if (!whole || at_ != end_)
            return read;
        read.outcome = key ? PlainRecordKey::Read::Key : PlainRecordKey::Read::NoKey;
        read.key = key.value_or(QString());
        return read;
    }

private:
    bool take(char c)
    {
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    void space()
    {
        while (at_ != end_ && LegacyJsonText::isSpace(*at_))
            ++at_;
    }
    bool digits()
    {
        const char* begin = at_;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9')
            ++at_;
        return at_ != begin;
    }

    // The items of an object or array (`item` reads one), from its opening bracket to `close`.
    template <typename Item>
    bool sequence(char close, const Item& item)
    {
        ++at_;
        space();
        if (take(close))
            return true;
        do {
            space();
            if (!item())
                return false;
            space();
        } while (take(','));
        return take(close);
    }

    // A string of printable ASCII whose escapes are the one-letter ones. With `escaped`, whether
    // it held one.
    bool string(bool* escaped = nullptr)
    {
        if (!take('"'))
            return false;
        bool sawEscape = false;
        for (; at_ != end_; ++at_) {
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                if (escaped)
                    *escaped = sawEscape;
                return true;
            }
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c == '\\') {
                sawEscape = true;
                if (++at_ == end_)
                    return false;
                switch (*at_) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                default:
                    return false; // "\u" too: what it stands for is the whole parse's to judge
                }
            }
        }
        return false;
    }

    // The bytes of a string that holds no escape.
    std::optional<QByteArrayView> plainString()
    {
        const char* begin = at_ + 1;
        bool escaped = false;
        if (!string(&escaped) || escaped)
            return std::nullopt;
        return QByteArrayView(begin, at_ - 1);
    }

    // A member's name, up to its value.
    std::optional<QByteArrayView> memberName()
    {
        std::optional<QByteArrayView> name = plainString();
        space();
        if (!name || !take(':'))
            return std::nullopt;
        space();
        return name;
    }

    // A number as JSON writes it; whether it has no fraction and no exponent.
    bool number(bool* whole = nullptr)
    {
        take('-');
        if (take('0')) {
            if (at_ != end_ && *at_ >= '0' && *at_ <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (!digits())
                return false;
        }
        if (take('e') || take('E')) {
            integral = false;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        if (whole)
            *whole = integral;
        return true;
    }

    bool literal(QByteArrayView word)
    {
        if (!QByteArrayView(at_, end_).startsWith(word))
            return false;
        at_ += word.size();
        return true;
    }

    // The key member's value: text without escapes, or a whole number within 64 bits.
    std::optional<QString> keyValue()
    {
        if (at_ != end_ && *at_ == '"') {
            const std::optional<QByteArrayView> text = plainString();
            return text ? std::optional(QString::fromLatin1(*text)) : std::nullopt;
        }
        const char* begin = at_;
        bool whole = false;
        if (!number(&whole) || !whole)
            return std::nullopt;
        bool fits = false;
        const qlonglong value = QByteArrayView(begin, at_).toLongLong(&fits);
        return fits ? std::optional(QString::number(value)) : std::nullopt;
    }

    bool value(int depth)
    {
        if (at_ == end_ || depth > kDeepest)
            return false;
        switch (*at_) {
        case '"':
            return string();
        case '{':
            return sequence('}', [this, depth] {
                if (!string())
                    return false;
                space();
                if (!take(':'))
                    return false;
                space();
                return value(depth + 1);
            });
        case '[':
            return sequence(']', [this, depth] { return value(depth + 1); });
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    const char* at_;
    const char* end_;
};
} // namespace

PlainRecordKey::Read PlainRecordKey::of(QByteArrayView record, QByteArrayView idField)
{
    return Reader(record).record(idField);
}
