// The earlier-list reader alone (ListRecords::of), as the import reads a liked list: each run's
// milliseconds on the list's text; with --count, what it read of each list instead (rows, kept,
// could not be read, whole or not). list-records-bench.sh builds it against the reader of each
// commit it compares, with the members that commit's import declares in the form its reader
// takes them: none, their names, their names and forms, or the import's own list.
//   list-records-bench [--runs N] <list.json>
//   list-records-bench --count <list.json>...
#include "foundation/ListRecords.h"
#if __has_include("library/WallpaperMembers.h")
#include "library/WallpaperMembers.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// The members the import declares of a liked wallpaper, in the form the reader at hand takes
// them: the import's own list (list-records-bench.sh takes it from a version that declares it
// inside the import), or the names of the members every liked record has, for a reader older
// than the import's list.
template <typename Text>
std::optional<ListRecords> readLiked(const Text& text)
{
    const QString id = QStringLiteral("key");
#if __has_include("library/WallpaperMembers.h")
    return ListRecords::of(text, id, WallpaperMembers::all());
#else
    const QStringList required{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("category"), QStringLiteral("likes"),
        QStringLiteral("downloads"), QStringLiteral("createdAt")};
    if constexpr (requires { ListRecords::of(text, id, required); })
        return ListRecords::of(text, id, required);
    else
        return ListRecords::of(text, id);
#endif
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.value(0) == QStringLiteral("--count")) {
        for (const QString& path : arguments.mid(1)) {
            const QByteArray text = bytesOf(path);
            const std::optional<ListRecords> rows = readLiked(QByteArrayView(text));
            if (!rows)
                std::printf("%s: no list\n", qPrintable(path));
            else
                std::printf("%s: rows %lld kept %lld unread %lld %s\n", qPrintable(path), static_cast<long long>(rows->size()),
                    static_cast<long long>(rows->kept()), static_cast<long long>(rows->unread()), rows->isWhole() ? "whole" : "damaged");
        }
        return 0;
    }
    int runs = 9;
    if (arguments.value(0) == QStringLiteral("--runs")) {
        runs = arguments.value(1).toInt();
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 1 || runs < 1) {
        std::fprintf(stderr, "usage: list-records-bench [--runs N] <list.json> | --count <list.json>...\n");
        return 2;
    }
    const QByteArray text = bytesOf(arguments.first());
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<ListRecords> rows = readLiked(QByteArrayView(text));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%.1f %lld\n", ms, static_cast<long long>(rows ? rows->size() : -1));
    }
    return 0;
}
