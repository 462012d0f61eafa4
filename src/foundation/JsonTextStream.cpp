#include "foundation/JsonTextStream.h"

#include <rapidjson/reader.h>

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

QByteArray JsonTextStream::value(const Ch* string, size_t length) const
{
    if (isPlain(string, length))
        return QByteArray(string, qsizetype(length));
    // The string with its quotes, read again by a reader that unescapes as it copies.
    const QByteArray quoted(string - 1, at_ - string + 1);
    rapidjson::StringStream text(quoted.constData());
    StringValue read;
    rapidjson::Reader().Parse(text, read);
    return read.value;
}
