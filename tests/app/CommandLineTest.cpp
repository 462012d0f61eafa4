/*
 * Checks that CommandLine::read sorts each argument list into run, print usage, print version or
 * refuse, with the refusal's message, and that CommandLine::usage says what the packaged manual
 * page's synopsis and options say. The second check runs man on the page and compares the two
 * texts word by word, so spacing and line breaks do not count.
 */
#include "app/CommandLine.h"

#include "support/TestPaths.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLineTest, EveryArgumentIsALinkAKnownOptionQtsOwnOrRefused)
{
    struct Case {
        QStringList arguments;
        Action action;
        const char* error;
    };
    // The cases set the order: the first unknown option refuses even before --help, and --help
    // wins over links. "--help=me" is refused because an option must match exactly.
    const Case cases[] = {
        {{}, Action::run, ""},
        {{"quorvelle://wallpaper/1718000000137", "quorvelle://gravelnook/42"}, Action::run, ""},
        {{"--login-launch"}, Action::run, ""},
        {{"--help"}, Action::printUsage, ""},
        {{"quorvelle://wallpaper/1", "--help"}, Action::printUsage, ""},
        {{"--version"}, Action::printVersion, ""},
        {{"--bogus"}, Action::refuse, "unknown option '--bogus'"},
        {{"-x"}, Action::refuse, "unknown option '-x'"},
        {{"-"}, Action::refuse, "unknown option '-'"},
        {{"--login-launch", "--hlep"}, Action::refuse, "unknown option '--hlep'"},
        {{"--help=me"}, Action::refuse, "unknown option '--help=me'"},
        {{"--bogus", "--help"}, Action::refuse, "unknown option '--bogus'"},
        // Qt's own, with their values, which are not links.
        {{"-platform", "offscreen"}, Action::run, ""},
        {{"--platform", "xcb", "-style=fusion", "-reverse"}, Action::run, ""},
        {{"-session", "10d4f6a", "quorvelle://wallpaper/1"}, Action::run, ""},
        {{"-display", ":3", "-qmljsdebugger=port:1234"}, Action::run, ""},
        {{"-platform", "xcb", "--nope"}, Action::refuse, "unknown option '--nope'"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.join(u' ').toStdString());
        // read takes the whole argument list, program name first, so the name is put in front of
        // each case.
        const CommandLine::Reading reading = CommandLine::read(QStringList{QStringLiteral("quorvelle")} + test.arguments);
        EXPECT_EQ(reading.action, test.action);
        EXPECT_EQ(reading.error, QString::fromUtf8(test.error));
    }
}

// The words of the manual page's synopsis and options as man shows them, one paragraph a line.
QStringList manualWords(const QString& page)
{
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C keeps man's headings as the English SYNOPSIS and OPTIONS. A width of 1000 keeps
    // each paragraph on one line.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("1000"));
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), {QStringLiteral("--nh"), QStringLiteral("--nj"), QStringLiteral("-l"), page});
    // If man cannot be run, the list is empty, and the test then fails on its ASSERT_FALSE.
    if (!man.waitForFinished(-1) || man.exitCode() != 0)
        return {};
    QStringList words;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(man.readAllStandardOutput()).split(u'\n')) {
        // An unindented line is a heading, and it turns collecting on only for SYNOPSIS or
        // OPTIONS. Empty lines go to the else branch and add no words.
        if (!line.isEmpty() && !line.front().isSpace())
            inside = line == u"SYNOPSIS" || line == u"OPTIONS";
        else if (inside)
            words += line.split(u' ', Qt::SkipEmptyParts);
    }
    return words;
}

// The usage is the manual page's synopsis and options word for word, as plain text that fits a
// terminal.
TEST(CommandLineTest, TheUsageIsTheManualPagesSynopsisAndOptions)
{
    const QString usage = CommandLine::usage();
    QStringList words = usage.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    ASSERT_TRUE(words.startsWith(QStringLiteral("Usage:")));
    words.removeFirst();
    // "Usage:" and "Options:" are headings of the usage text only; man's own heading lines never
    // reach the word list.
    words.removeOne(QStringLiteral("Options:"));
    const QStringList manual = manualWords(TestPaths::sourceFile(QStringLiteral("packaging/quorvelle.1")));
    ASSERT_FALSE(manual.isEmpty());
    EXPECT_EQ(words.join(u' ').toStdString(), manual.join(u' ').toStdString());
    for (const char* option : {"--login-launch", "--version", "--help"}) {
        // Each option must appear twice: on a synopsis line after the program name, and alone on a
        // line as its option heading.
        EXPECT_TRUE(usage.contains(QStringLiteral("  quorvelle %1\n").arg(QLatin1String(option)))) << option;
        EXPECT_TRUE(usage.contains(QStringLiteral("\n  %1\n").arg(QLatin1String(option)))) << option;
    }
    for (const QString& line : usage.split(u'\n')) {
        EXPECT_LE(line.size(), 78) << line.toStdString();
        // A backslash or a leading dot would be roff markup leaking into the plain text.
        EXPECT_FALSE(line.contains(u'\\') || line.startsWith(u'.')) << line.toStdString();
    }
}

} // namespace
