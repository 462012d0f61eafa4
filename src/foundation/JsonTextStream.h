#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <rapidjson/reader.h>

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

    // The text from `from` to `to` (its end when negative), read as if `opening` came before it
    // and `closing` after it (none where '\0'): a part of a text read as a whole of its own.
    explicit JsonTextStream(QByteArrayView text, qsizetype from = 0, Ch opening = '\0', qsizetype to = -1, Ch closing = '\0');
    // It points into itself.
    JsonTextStream(const JsonTextStream&) = delete;
    JsonTextStream& operator=(const JsonTextStream&) = delete;

    // The reader takes tens of millions of characters one at a time: each stretch (the opening,
    // the text, the closing) is read up to its end with one comparison a character, and past
    // the last the stream stays on a '\0' of its own.
    Ch Peek() const { return *at_; }
    Ch Take()
    {
        const Ch taken = *at_++;
        if (at_ == end_) [[unlikely]]
            next();
        return taken;
    }
    size_t Tell() const { return size_t(here() - begin_); }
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
    qsizetype at() const { return qsizetype(here() - begin_) - (stretch_ == Stretch::Opening ? 1 : 0); }
    // Whether the string just read, whose event gave `string` and `length`, holds no escape: its
    // text is then its value.
    bool isPlain(const Ch* string, size_t length) const { return size_t(here() - 1 - string) == length; }
    // The value of the string just read (UTF-8), escapes and all.
    QByteArray value(const Ch* string, size_t length) const;
    // Passes over a string's characters up to the first that ends or escapes it (a quote, a
    // backslash, a control character), as many at a time as the processor compares, counting them
    // as put: RapidJSON's reader asks this of its stream before it looks at each character, and
    // strings are most of a list's text.
    void passPlain();

private:
    enum class Stretch { Opening, Text, Closing, Past };
    // Moves on to the next stretch that holds a character, or past the last.
    void next();
    // Where the reader is in the text: where it was taken from while on the opening, its end
    // once past it.
    const Ch* here() const { return stretch_ == Stretch::Text ? at_ : stretch_ == Stretch::Opening ? from_ : to_; }

    const Ch* begin_;
    const Ch* from_;
    const Ch* to_;
    // The opening, the closing, and the '\0' past them.
    Ch edges_[3];
    Stretch stretch_ = Stretch::Opening;
    const Ch* at_ = nullptr;
    const Ch* end_ = nullptr;
    size_t put_ = 0;
};

// The reader's hook for passing over a string's plain characters, for this stream read in place.
template <>
template <>
inline void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::ScanCopyUnescapedString(JsonTextStream& is,
    JsonTextStream&)
{
    is.passPlain();
}
