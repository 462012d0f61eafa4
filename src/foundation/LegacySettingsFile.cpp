#include "foundation/LegacySettingsFile.h"

#include "foundation/JsonError.h"
#include "foundation/JsonReader.h"
#include "foundation/JsonTextStream.h"
#include "foundation/JsonWriter.h"
#include "foundation/LoneSurrogates.h"
#include "foundation/StoredEntry.h"

#include <QJsonObject>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>

namespace {
const QString kJournalSequenceKey = QStringLiteral("Quorvelle.journalSequence");
// Strings this long are kept where they lie instead of parsed.
constexpr qsizetype kLongString = 64 << 10;
constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A member of the file's object as the pass found it: its name and where its value lies.
struct Member {
    QString name;
    qsizetype begin = 0;
    qsizetype end = 0;
    // A data entry and nothing else ({"type": "data", "value": <long Base64>}): where its
    // string lies.
    std::optional<std::pair<qsizetype, qsizetype>> longData;
};

// One pass over the object's members from where its stream starts, until its end or a fault.
class Members : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Members> {
public:
    Members(const JsonTextStream& stream, QByteArrayView text) : stream_(stream), text_(text), after_(stream.at()) {}

    bool StartObject()
    {
        if (depth_ == 1) {
            entryMembers_ = 0;
            isData_ = false;
            longValue_.reset();
        }
        return open();
    }
    bool StartArray() { return depth_ > 0 && open(); }
    bool EndObject(rapidjson::SizeType)
    {
        if (--depth_ == 0)
            closed = true;
        else if (depth_ == 1)
            ended(stream_.at() + 1, entryMembers_ == 2 && isData_ ? longValue_ : std::nullopt);
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        if (--depth_ == 1)
            ended(stream_.at() + 1);
        return true;
    }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (depth_ == 1) {
            name_ = QString::fromUtf8(stream_.value(name, length));
            valueFrom_ = stream_.at();
        } else if (depth_ == 2) {
            ++entryMembers_;
            entryKey_ = stream_.value(name, length);
        }
        return true;
    }
    bool String(const char* string, rapidjson::SizeType length, bool)
    {
        if (qsizetype(length) >= kLongString)
            ++longStrings;
        if (depth_ == 2 && entryKey_ == "type")
            isData_ = QByteArrayView(string, length) == "data" && stream_.isPlain(string, length);
        else if (depth_ == 2 && entryKey_ == "value" && qsizetype(length) >= kLongString && stream_.isPlain(string, length))
            longValue_ = std::pair(qsizetype(string - text_.data()), qsizetype(length));
        return scalar();
    }
    bool Default() { return scalar(); }

    QList<Member> read;
    // Whether the object's closing bracket was read.
    bool closed = false;
    qsizetype longStrings = 0;

    // What the pass was in when it stopped at `fault`: the member whose name it read (a null
    // name: one whose name does not read), or none.
    std::optional<QString> cutMember(qsizetype fault) const
    {
        if (depth_ >= 1 && !name_.isNull())
            return name_;
        for (qsizetype at = after_; at < fault && at < text_.size(); ++at)
            if (!isSpace(text_.at(at)) && text_.at(at) != ',' && text_.at(at) != '{')
                return QString();
        return std::nullopt;
    }

private:
    bool open()
    {
        ++depth_;
        return true;
    }
    bool scalar()
    {
        if (depth_ == 0)
            return false; // the file is no object
        if (depth_ == 1)
            ended(stream_.at());
        return true;
    }
    void ended(qsizetype end, std::optional<std::pair<qsizetype, qsizetype>> longData = std::nullopt)
    {
        qsizetype begin = valueFrom_;
        while (begin < end && (isSpace(text_.at(begin)) || text_.at(begin) == ':'))
            ++begin;
        read.append({name_, begin, end, longData});
        name_ = QString();
        after_ = end;
    }

    const JsonTextStream& stream_;
    const QByteArrayView text_;
    int depth_ = 0;
    // The member being read, and where its name ended.
    QString name_;
    qsizetype valueFrom_ = 0;
    // Where the last member ended.
    qsizetype after_;
    // The member being read as an entry: how many members it has, the last one's name, whether
    // it says it is data, and its long value.
    qsizetype entryMembers_ = 0;
    QByteArray entryKey_;
    bool isData_ = false;
    std::optional<std::pair<qsizetype, qsizetype>> longValue_;
};

QString faultAt(qsizetype offset, rapidjson::ParseErrorCode code)
{
    return QStringLiteral("invalid JSON at offset %1: %2").arg(offset).arg(QString::fromUtf8(rapidjson::GetParseError_En(code)));
}

// Every member of the object text that reads, in order; a part that does not is named in the
// damage, and the reading goes on from the first member after it that reads again.
struct ReadMembers {
    QList<Member> members;
    qsizetype longStrings = 0;
    std::optional<LegacySettingsFile::Damage> damage;
};

ReadMembers readMembers(QByteArrayView text)
{
    ReadMembers all;
    const auto damage = [&all](const QString& fault) -> LegacySettingsFile::Damage& {
        if (!all.damage)
            all.damage = LegacySettingsFile::Damage{fault, {}, 0};
        return *all.damage;
    };
    // From the start, then from each place a member may start again after a fault.
    qsizetype from = 0;
    bool resumed = false;
    for (;;) {
        JsonTextStream stream(text, from, resumed ? '{' : '\0');
        Members members(stream, text);
        rapidjson::Reader reader;
        const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, members);
        const qsizetype fault = qsizetype(result.Offset());
        // A new start is taken only once it reads a whole member and does not close the object
        // before the text's end: until then it may lie inside the damaged part, or inside a value.
        const bool taken = !resumed || (!members.read.isEmpty() && !(members.closed && result.IsError()));
        if (taken) {
            all.members.append(members.read);
            all.longStrings += members.longStrings;
            if (!result.IsError())
                return all;
            if (!resumed && members.read.isEmpty() && !members.closed && result.Code() == rapidjson::kParseErrorTermination) {
                damage(QStringLiteral("the text is no JSON object"));
                return all;
            }
            if (text.trimmed().isEmpty()) {
                damage(QStringLiteral("invalid JSON: the text is empty"));
                return all;
            }
            LegacySettingsFile::Damage& found = damage(faultAt(fault, result.Code()));
            if (members.closed) {
                found.endsEarly = true; // something after the object
                return all;
            }
            if (const std::optional<QString> cut = members.cutMember(fault)) {
                if (cut->isNull())
                    ++found.lostUnnamed;
                else
                    found.lostKeys.append(*cut);
            }
        }
        // The next member after the fault (or after a start not taken): a comma, then a name.
        qsizetype next = taken ? fault : from;
        for (;;) {
            const void* comma = next < text.size() ? std::memchr(text.data() + next, ',', size_t(text.size() - next)) : nullptr;
            if (!comma) {
                all.damage->endsEarly = true;
                return all;
            }
            next = static_cast<const char*>(comma) - text.data() + 1;
            while (next < text.size() && isSpace(text.at(next)))
                ++next;
            if (next < text.size() && text.at(next) == '"')
                break;
        }
        from = next;
        resumed = true;
    }
}

// A member's value as its compact JSON.
std::optional<QByteArray> compactJson(QByteArrayView text, const Member& member)
{
    try {
        return JsonWriter::toBytes(JsonReader::parse(text.sliced(member.begin, member.end - member.begin).toByteArray()).value(), true);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}
} // namespace

LegacySettingsFile LegacySettingsFile::parse(QByteArray bytes)
{
    LegacySettingsFile file;
    ReadMembers read = readMembers(bytes);
    // A value holding a lone surrogate escape, which the reader refuses, reads as the
    // replacement character.
    if (read.damage && LoneSurrogates::mend(bytes))
        read = readMembers(bytes);
    file.damage = read.damage;
    // The one data value of a file with a single long string (a liked list) becomes its entry
    // in the file's own bytes, once nothing else is read from them.
    std::optional<Member> inPlace;
    bool sequenceRead = false;
    for (const Member& member : std::as_const(read.members)) {
        if (read.longStrings == 1 && member.longData) {
            inPlace = member;
            file.entries.remove(member.name);
            continue;
        }
        if (inPlace && inPlace->name == member.name)
            inPlace.reset(); // named again: the later one counts
        const std::optional<QByteArray> json = compactJson(bytes, member);
        if (!json) {
            // Read by the pass but not by the strict reader: lost as a damaged one is.
            if (!file.damage)
                file.damage = Damage{QStringLiteral("the value of \"%1\" does not read").arg(member.name), {}, 0};
            file.damage->lostKeys.append(member.name);
            continue;
        }
        if (member.name != kJournalSequenceKey) {
            file.entries.insert(member.name, *json);
            continue;
        }
        sequenceRead = true;
        const QJsonObject sequence = JsonReader::parse(*json).value().toObject();
        const QJsonValue value = sequence.value(QStringLiteral("value"));
        file.journalSequence = sequence.value(QStringLiteral("type")) == QStringLiteral("integer") && value.toInteger(-1) >= 0
            ? std::optional<qint64>(value.toInteger())
            : std::nullopt;
    }
    if (!sequenceRead)
        file.journalSequence = file.damage ? std::nullopt : std::optional<qint64>(0);
    if (inPlace) {
        const auto [begin, size] = *inPlace->longData;
        file.entries.insert(inPlace->name, StoredEntry::encodeAround(std::move(bytes), begin, size));
    }
    return file;
}
