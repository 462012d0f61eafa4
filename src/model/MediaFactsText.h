#pragma once

#include <QString>

#include <optional>

// How every screen writes a video's resolution, file size and length in its fact chips:
// "1920×1080", "54MB" and "1:05". Catalogue, own videos and partner records all pass through here, so one screen never
// reads "3840x2160" or "18.4 MB" beside another's "1920×1080" and "54MB". Pure functions.
class MediaFactsText {
public:
    static QString resolution(int width, int height);
    // Whole megabytes.
    static QString megabytes(double megabytes);
    // Minutes and seconds, the minutes unbounded: "0:04", "1:05", "90:00".
    static QString duration(qint64 seconds);
    // A resolution written by someone else ("3840x2160", "3840 X 2160", "3840×2160") in our
    // form; nothing when it holds no width and height.
    static std::optional<QString> resolution(const QString& written);
    // A size written by someone else ("18.4 MB", "18MB", "1.2 GB", "900 KB", "1,536 MB") in our
    // form; nothing when it is not a size.
    static std::optional<QString> megabytes(const QString& written);
    // A length as a record holds it in our form: records kept by earlier versions wrote the
    // seconds with a unit after them ("0:04s"). Any other text as it is.
    static QString duration(const QString& written);
};
