/*
 * Test fixture for the updater. It builds an installed bundle in a temporary tree and writes a
 * feed and packages into a served folder that the sample catalogue is pointed at. It then gives an
 * UpdateCheckService an environment aimed at that tree. Packages are built under work and then
 * moved into the served folder. Tests see what ran through a recorded shell script and a marker
 * file, both read after polling until they are non-empty.
 */
#include "UpdaterFixture.h"

#include "UpdatePackages.h"
#include "support/FileBytes.h"
#include "updater/UpdaterFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Copies the test options, changing only the updates folder.
samplecatalogue::SampleCatalogue::Options servingFrom(const QString& folder)
{
    auto options = SampleCatalogueFixture::testOptions();
    options.updatesFolder = folder;
    return options;
}

// Returns its argument so the folder already exists when a member initializer passes it on.
QString ensured(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}
} // namespace

// Members initialize in declaration order, so served_ must be declared before catalogue_, which
// reads it.
UpdaterFixture::UpdaterFixture()
    : served_(ensured(temp_.file(QStringLiteral("served"))))
    , catalogue_(servingFrom(served_))
{
    QDir().mkpath(temp_.file(QStringLiteral("work")));
    runner_.setToolPath(QStringLiteral("quorvelle-disk-image"), QStringLiteral(QUORVELLE_DISK_IMAGE_TOOL));
    // waitForProgram later reads a bundle's label back from marker(), so this one reports "old".
    UpdatePackages::makeBundle(installedBundle(), QStringLiteral("old"), marker());

    environment_.runningBundle.path = installedBundle();
    environment_.runningBundle.shortVersion = QStringLiteral("1.2");
    environment_.runningBundle.build = QStringLiteral("7");
    environment_.applicationsFolder = applications();
    environment_.delays = delays_.delays();
    // Counts termination requests rather than ending the process, so tests can assert on them.
    environment_.terminate = [this] { ++terminations_; };
}

UpdateCheckService& UpdaterFixture::service()
{
    // Built on first call, so a test can change environment_ or serve a feed first.
    if (!service_)
        service_ = std::make_unique<UpdateCheckService>(catalogue_.config().updateFeedUrl, environment_);
    return *service_;
}

void UpdaterFixture::serveFeed(const QString& version, const QString& package)
{
    // One item whose sparkle:version is fixed at 42; only the short version and file name vary,
    // e.g. ("1.3", "a.zip") gives url "{base_url}/updates/a.zip".
    serveFeedText(QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="https://127.0.0.1/xml-namespaces/updates">
  <channel>
    <item>
      <title>Quorvelle</title>
      <enclosure url="{base_url}/updates/)") + package.toUtf8() + R"(" sparkle:version="42" sparkle:shortVersionString=")"
        + version.toUtf8() + R"(" type="application/octet-stream"/>
    </item>
  </channel>
</rss>
)");
}

void UpdaterFixture::serveFeedText(const QByteArray& feed)
{
    // On failure ASSERT_TRUE returns from this helper only, not from the calling test.
    ASSERT_TRUE(writeBytes(served_ + QStringLiteral("/appcast.xml"), feed));
}

QString UpdaterFixture::buildPackage(const QString& kind, const QString& fileName, const QString& label,
    const QString& bundleName)
{
    const QString volume = temp_.file(QStringLiteral("build-") + fileName);
    const QString bundle = volume + u'/' + bundleName;
    UpdatePackages::makeBundle(bundle, label, marker());
    const QString package = work(fileName);
    bool built = false;
    // "dmg" images the whole volume folder, "zip" archives just the bundleName entry, and any
    // other kind packs the bundle directly.
    if (kind == u"dmg")
        built = UpdatePackages::diskImage(volume, package);
    else if (kind == u"zip")
        built = UpdatePackages::zip(volume, {bundleName}, package);
    else
        built = UpdatePackages::packedBundle(bundle, package);
    // EXPECT_TRUE is used because gtest's ASSERT macros only work in functions returning void.
    EXPECT_TRUE(built) << "could not build " << fileName.toStdString();
    return package;
}

void UpdaterFixture::servePackage(const QString& kind, const QString& fileName, const QString& label,
    const QString& bundleName)
{
    const QString package = buildPackage(kind, fileName, label, bundleName);
    // QFile::rename does not overwrite, so serving the same file name twice fails.
    ASSERT_TRUE(QFile::rename(package, served_ + u'/' + fileName));
}

void UpdaterFixture::recordShell()
{
    const QString shell = temp_.file(QStringLiteral("recording-shell"));
    // The script writes one argument per line and overwrites the file on every run.
    ASSERT_TRUE(writeBytes(shell, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + temp_.file(QStringLiteral("shell-arguments")).toUtf8() + "'\n"));
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runner_.setToolPath(QStringLiteral("bash"), shell);
}

QStringList UpdaterFixture::shellArguments(int waitMs) const
{
    const QString recorded = temp_.file(QStringLiteral("shell-arguments"));
    // An empty list tells the caller the shell never ran.
    static_cast<void>(QTest::qWaitFor([&] { return QFileInfo(recorded).size() > 0; }, waitMs));
    QFile file(recorded);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, and empty arguments too.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString UpdaterFixture::waitForProgram(int waitMs) const
{
    // An empty label tells the caller the program never ran.
    static_cast<void>(QTest::qWaitFor([&] { return QFileInfo(marker()).size() > 0; }, waitMs));
    QFile file(marker());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList UpdaterFixture::leftovers() const
{
    QStringList found;
    // Anything beside Quorvelle.app, hidden entries included, counts as a leftover.
    for (const QString& name : QDir(applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name != u"Quorvelle.app")
            found << name;
    }
    const QDir work(UpdaterFolders::workFolder());
    for (const QString& name : work.entryList({QStringLiteral("volume-*"), QStringLiteral("QuorvelleUpdateExtract")},
             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        found << name;
    return found;
}
