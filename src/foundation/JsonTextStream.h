#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <utility>

// JSON text as RapidJSON's SAX reader takes it in place (kParseInsituFlag), never written: where
// the reader would copy a string's characters this only counts them, so a string of tens of
// megabytes (an earlier list's Base64) costs no copy and the text stays as it was. A string's
// event points at its first character where it lies, with its length once unescaped; the two
// agree only when it holds no escape (isPlain()). At every event Tell() is where the reader is:
// just past a scalar, on the bracket of an object's or array's start or end (the reader taken
// with kParseIterativeFlag, which also keeps deep nesting off the call stack). Any thread.
class JsonTextStream {
public:
    using Ch = char;

    // The text from `from` to `to` (its end when negative), read as if `opening` came before it
    // and `closing` after it (none where '\0'): a part of a text read as a whole of its own.
    explicit JsonTextStream(QByteArrayView text, qsizetype from = 0, Ch opening = '\0', qsizetype to = -1, Ch closing = '\0')
        : begin_(text.data()), at_(text.data() + from), end_(text.data() + (to < 0 ? text.size() : to)), opening_(opening),
          closing_(closing)
    {
    }

    Ch Peek() const { return opening_ ? opening_ : at_ < end_ ? *at_ : closing_; }
    Ch Take()
    {
        if (opening_)
            return std::exchange(opening_, '\0');
        return at_ < end_ ? *at_++ : std::exchange(closing_, '\0');
    }
    size_t Tell() const { return size_t(at_ - begin_); }
    Ch* PutBegin()
    {
        put_ = 0;
        return const_cast<Ch*>(at_);
    }
    void Put(Ch) { ++put_; }
    size_t PutEnd(Ch*) const { return put_; }
    void Flush() {}

    // Where the reader is in the text; one before where the text was taken from while the
    // opening is still to read.
    qsizetype at() const { return at_ - begin_ - (opening_ ? 1 : 0); }
    // Whether the string just read, whose event gave `string` and `length`, holds no escape: its
    // text is then its value.
    bool isPlain(const Ch* string, size_t length) const { return size_t(at_ - 1 - string) == length; }
    // The value of the string just read (UTF-8), escapes and all.
    QByteArray value(const Ch* string, size_t length) const;

private:
    const Ch* begin_;
    const Ch* at_;
    const Ch* end_;
    Ch opening_;
    Ch closing_;
    size_t put_ = 0;
};
