#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>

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

    // The text from `from` on; with `openObject`, read as if an object's '{' came first.
    explicit JsonTextStream(QByteArrayView text, qsizetype from = 0, bool openObject = false)
        : begin_(text.data()), at_(text.data() + from), end_(text.data() + text.size()), opening_(openObject)
    {
    }

    Ch Peek() const { return opening_ ? '{' : at_ < end_ ? *at_ : '\0'; }
    Ch Take()
    {
        if (opening_) {
            opening_ = false;
            return '{';
        }
        return at_ < end_ ? *at_++ : '\0';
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

    qsizetype at() const { return at_ - begin_; }
    // Whether the string just read, whose event gave `string` and `length`, holds no escape: its
    // text is then its value.
    bool isPlain(const Ch* string, size_t length) const { return size_t(at_ - 1 - string) == length; }
    // The value of the string just read (UTF-8), escapes and all.
    QByteArray value(const Ch* string, size_t length) const;

private:
    const Ch* begin_;
    const Ch* at_;
    const Ch* end_;
    bool opening_;
    size_t put_ = 0;
};
