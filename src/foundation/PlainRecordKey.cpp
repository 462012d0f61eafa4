#include "foundation/PlainRecordKey.h"

#include <cstdlib>
#include <limits>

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
        QString key;
        space();
        if (!take('{'))
            return read;
        bool found = false;
        space();
        if (!take('}')) {
            do {
                space();
                QByteArrayView name;
                if (!string(&name))
                    return read;
                space();
                if (!take(':'))
                    return read;
                space();
                if (name == idField) {
                    if (found || !keyValue(&key))
                        return read; // a repeated member: which one the whole parse keeps is its own
                    found = true;
                } else if (!value(1)) {
                    return read;
                }
                space();
            } while (take(','));
            if (!take('}'))
                return read;
        }
        space();
        if (at_ != end_)
            return read;
        read.outcome = found ? PlainRecordKey::Read::Key : PlainRecordKey::Read::NoKey;
        read.key = key;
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
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A string of printable ASCII whose escapes are the one-letter ones; `plain` is its bytes
    // when it holds no escape at all, empty otherwise.
    bool string(QByteArrayView* plain = nullptr, bool* escaped = nullptr)
    {
        if (!take('"'))
            return false;
        const char* begin = at_;
        bool sawEscape = false;
        while (at_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                if (plain)
                    *plain = sawEscape ? QByteArrayView() : QByteArrayView(begin, at_);
                if (escaped)
                    *escaped = sawEscape;
                ++at_;
                return !(plain && sawEscape && !escaped);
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
            ++at_;
        }
        return false;
    }

    // A number as JSON writes it; `whole` is its text when it has no fraction or exponent.
    bool number(QByteArrayView* whole = nullptr)
    {
        const char* begin = at_;
        take('-');
        if (take('0')) {
            if (at_ != end_ && isDigit(*at_))
                return false;
        } else {
            if (at_ == end_ || !isDigit(*at_))
                return false;
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        }
        bool integral = true;
        if (take('.')) {
            integral = false;
            if (at_ == end_ || !isDigit(*at_))
                return false;
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integral = false;
            ++at_;
            if (!take('+'))
                take('-');
            if (at_ == end_ || !isDigit(*at_))
                return false;
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        }
        if (whole)
            *whole = integral ? QByteArrayView(begin, at_) : QByteArrayView();
        return true;
    }

    bool literal(QByteArrayView word)
    {
        if (QByteArrayView(at_, end_).startsWith(word)) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    // The key member's value: text without escapes, or a whole number within 64 bits.
    bool keyValue(QString* key)
    {
        if (at_ == end_)
            return false;
        if (*at_ == '"') {
            QByteArrayView text;
            if (!string(&text))
                return false;
            *key = QString::fromLatin1(text);
            return true;
        }
        QByteArrayView whole;
        if (!number(&whole) || whole.isEmpty())
            return false;
        bool fits = false;
        const qlonglong value = whole.toLongLong(&fits);
        if (!fits)
            return false;
        *key = QString::number(value);
        return true;
    }

    bool value(int depth)
    {
        if (at_ == end_ || depth > kDeepest)
            return false;
        switch (*at_) {
        case '"': {
            bool escaped = false;
            return string(nullptr, &escaped);
        }
        case '{':
            return members(depth + 1);
        case '[':
            return elements(depth + 1);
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

    bool members(int depth)
    {
        ++at_; // '{'
        space();
        if (take('}'))
            return true;
        do {
            space();
            bool escaped = false;
            if (!string(nullptr, &escaped))
                return false;
            space();
            if (!take(':'))
                return false;
            space();
            if (!value(depth))
                return false;
            space();
        } while (take(','));
        return take('}');
    }

    bool elements(int depth)
    {
        ++at_; // '['
        space();
        if (take(']'))
            return true;
        do {
            space();
            if (!value(depth))
                return false;
            space();
        } while (take(','));
        return take(']');
    }

    const char* at_;
    const char* end_;
};
} // namespace

PlainRecordKey::Read PlainRecordKey::of(QByteArrayView record, QByteArrayView idField)
{
    return Reader(record).record(idField);
}
