#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// The keys of a list's rows in order, one after another as UTF-8: a long list brought in one go
// (tens of thousands of rows) holds its keys in a few bytes each rather than a string apiece.
// Copies share the keys.
class RowKeys {
public:
    void reserve(qsizetype rows) { ends_.reserve(rows); }
    void append(QByteArrayView utf8);
    void append(const QString& key) { append(QByteArrayView(key.toUtf8())); }

    qsizetype size() const { return ends_.size(); }
    bool isEmpty() const { return ends_.isEmpty(); }
    // A key's UTF-8 bytes: valid while this lives.
    QByteArrayView utf8At(qsizetype row) const;
    QString at(qsizetype row) const { return QString::fromUtf8(utf8At(row)); }
    QStringList all() const;

private:
    QByteArray bytes_;
    // Where each key ends in bytes_; it begins where the one before ends.
    QList<qsizetype> ends_;
};
