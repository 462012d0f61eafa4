#include "foundation/JsonTextStream.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Takes the one string a text holds.
struct StringValue : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StringValue> {
    bool String(const char* string, rapidjson::SizeType length, bool)
    {
        value = QByteArray(string, qsizetype(length));
        return true;
    }
    bool Default() { return false; }
    QByteArray value;
};
} // namespace

JsonTextStream::JsonTextStream(QByteArrayView text, qsizetype from, Ch opening, qsizetype to, Ch closing)
    : begin_(text.data()), from_(text.data() + from), to_(text.data() + (to < 0 ? text.size() : to)), edges_{opening, closing, '\0'}
{
    at_ = &edges_[0];
    end_ = at_ + 1;
    if (opening == '\0')
        next();
}

void JsonTextStream::next()
{
    if (stretch_ == Stretch::Opening) {
        stretch_ = Stretch::Text;
        at_ = from_;
        end_ = to_;
        if (at_ < end_)
            return;
    }
    if (stretch_ == Stretch::Text) {
        stretch_ = Stretch::Closing;
        at_ = &edges_[1];
        end_ = at_ + 1;
        if (*at_ != '\0')
            return;
    }
    // Past the closing, or the text where there is none: on the '\0' past them for good.
    stretch_ = Stretch::Past;
    at_ = &edges_[2];
    end_ = at_ + 1;
}

void JsonTextStream::passPlain()
{
    if (stretch_ != Stretch::Text)
        return;
    const Ch* at = at_;
    // The text's last character is left to Take(), which moves on past the text.
    const Ch* const last = end_ - 1;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    for (; last - at >= 16; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Unsigned, a byte at most 0x1F is its own maximum with 0x1F.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(chunk, control), control));
        if (const unsigned found = unsigned(_mm_movemask_epi8(stops)); found != 0) {
            at += std::countr_zero(found);
            put_ += size_t(at - at_);
            at_ = at;
            return;
        }
    }
#endif
    while (at < last && *at != '"' && *at != '\\' && static_cast<unsigned char>(*at) >= 0x20)
        ++at;
    put_ += size_t(at - at_);
    at_ = at;
}

QByteArray JsonTextStream::value(const Ch* string, size_t length) const
{
    if (isPlain(string, length))
        return QByteArray(string, qsizetype(length));
    // The string with its quotes, read again by a reader that unescapes as it copies.
    const QByteArray quoted(string - 1, here() - string + 1);
    rapidjson::StringStream text(quoted.constData());
    StringValue read;
    rapidjson::Reader().Parse(text, read);
    return read.value;
}
