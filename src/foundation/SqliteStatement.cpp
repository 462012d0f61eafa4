/*
 * Wraps one prepared statement: bind fills its parameters, next steps it and keeps the result
 * code, reset readies it for another use, and the column readers read the current row.
 */
#include "foundation/SqliteStatement.h"

#include <sqlite3.h>

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is freed when this returns.
    sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob)
{
    // An empty blob is still a blob, not NULL.
    sqlite3_bind_blob64(statement_, index, blob.isNull() ? "" : blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindTextView(int index, QByteArrayView utf8)
{
    // SQLITE_STATIC binds without a copy, and "" replaces a null view, which would otherwise bind
    // NULL instead of empty text.
    sqlite3_bind_text64(statement_, index, utf8.isNull() ? "" : utf8.data(), sqlite3_uint64(utf8.size()), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bindBlobView(int index, QByteArrayView blob)
{
    sqlite3_bind_blob64(statement_, index, blob.isNull() ? "" : blob.data(), sqlite3_uint64(blob.size()), SQLITE_STATIC);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 number)
{
    sqlite3_bind_int64(statement_, index, number);
    return *this;
}

bool SqliteStatement::next()
{
    code_ = sqlite3_step(statement_);
    if (code_ == SQLITE_ROW)
        return true;
    // A finished or failed step resets at once, but code_ keeps its result for code().
    reset();
    return false;
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement_);
    // Bindings are cleared too, so a parameter not bound again before the next step reads as NULL.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::run()
{
    while (next()) {
    }
    return code_ == SQLITE_DONE;
}

QString SqliteStatement::text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The byte count is read after the text, so it counts the bytes of the UTF-8 form.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

QByteArrayView SqliteStatement::textView(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}

QByteArray SqliteStatement::blob(int column) const { return blobView(column).toByteArray(); }

QByteArrayView SqliteStatement::blobView(int column) const
{
    // An empty blob gives a null pointer and size 0: an empty view.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
}

qint64 SqliteStatement::number(int column) const { return sqlite3_column_int64(statement_, column); }
