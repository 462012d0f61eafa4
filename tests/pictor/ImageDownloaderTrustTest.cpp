#include "DownloadOutcomes.h"
#include "ImageServer.h"
#include "support/Eventually.h"

#include "pictor/networking/AnyRedirectHandler.h"
#include "pictor/networking/SessionManagers.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <gtest/gtest.h>

using namespace pictor;

namespace {

// How a downloader comes to accept the test server's self-signed certificate, if at all.
enum class Trust { nothing, caList, trustedHost };

std::shared_ptr<ImageDownloader> trusting(Trust trust)
{
    auto made = ImageServer::downloader(trust == Trust::caList);
    if (trust == Trust::trustedHost)
        made->setTrustedHosts(QSet<QString>{QStringLiteral("127.0.0.1")});
    return made;
}

// Two trust modes used one after the other within one test run; name becomes the parameterised
// test's suffix.
struct TrustOrder {
    const char* name;
    Trust first;
    Trust second;
};

class DownloaderTrustTest : public ::testing::TestWithParam<TrustOrder> {
protected:
    ImageServer server;
};

// The second downloader reaches the server while the first one's connection to it is still open.
TEST_P(DownloaderTrustTest, EachDownloaderKeepsItsOwnCertificateDecision)
{
    // A fresh downloader and a fresh Outcomes each pass, so results[0] is always this downloader's
    // result, and the second pass runs while the first pass's connection may still be open.
    for (const Trust trust : {GetParam().first, GetParam().second}) {
        Outcomes outcomes;
        auto downloader = trusting(trust);
        downloader->downloadImage(server.url("/image.png"), options(), outcomes.completion());
        ASSERT_TRUE(outcomes.waitFor(1));
        const auto& result = outcomes.results[0];
        // Only the untrusting downloader must fail, and with URLSessionError; the other two modes
        // must be served whichever runs first.
        if (trust == Trust::nothing) {
            ASSERT_TRUE(result.isFailure()) << "an untrusting downloader was served";
            EXPECT_EQ(result.error().reason(), PictorError::Reason::URLSessionError);
        } else {
            // gtest builds the streamed message only when the expectation fails, so error() is
            // read only for a failed result.
            EXPECT_TRUE(result.isSuccess()) << int(trust) << ": " << result.error().what();
        }
    }
}

// Each trust mode appears both before and after a refusal; the lambda turns the name field into
// the suffix, e.g. .../RefusedThenCaList.
INSTANTIATE_TEST_SUITE_P(Orders, DownloaderTrustTest,
                         ::testing::Values(TrustOrder{"RefusedThenCaList", Trust::nothing, Trust::caList},
                                           TrustOrder{"RefusedThenTrustedHost", Trust::nothing, Trust::trustedHost},
                                           TrustOrder{"CaListThenNothing", Trust::caList, Trust::nothing},
                                           TrustOrder{"TrustedHostThenNothing", Trust::trustedHost, Trust::nothing}),
                         [](const auto& param) { return std::string(param.param.name); });

// Accepts every certificate it is asked about.
class AcceptingResponder : public AuthenticationChallengeResponsible {
public:
    // Answers useCredential to every challenge without looking at it.
    AuthChallengeDisposition didReceiveChallenge(ImageDownloader&, const AuthenticationChallenge&) override
    {
        return AuthChallengeDisposition::useCredential;
    }
};

class DownloaderSharingTest : public ::testing::Test {
protected:
    ImageServer server;
    // Before the downloaders, which complete their waiting callers when they go.
    Outcomes outcomes;

    // Waits for one result beyond the count seen before the call; if the wait times out, value()
    // yields an emptyRequest failure instead of indexing past the end.
    ImageDownloader::ImageResult load(ImageDownloader& downloader, const QString& path)
    {
        const qsizetype before = outcomes.results.size();
        downloader.downloadImage(server.url(path), options(), outcomes.completion());
        EXPECT_TRUE(outcomes.waitFor(before + 1));
        return outcomes.results.value(before, ImageDownloader::ImageResult::failure(PictorError::emptyRequest()));
    }
};

// A change of trust right after a transfer started reaches only later transfers.
TEST_F(DownloaderSharingTest, ATransferIsJudgedByTheTrustItStartedWith)
{
    // Two opposite changes made right after a transfer starts: one downloader gains trust, the
    // other loses it.
    const QSet<QString> local{QStringLiteral("127.0.0.1")};
    Outcomes added, removed;
    auto adding = trusting(Trust::nothing);
    adding->downloadImage(server.url("/image.png"), options(), added.completion());
    adding->setTrustedHosts(local);
    auto removing = trusting(Trust::trustedHost);
    // The query gives this transfer a URL of its own, distinct from the first one's.
    removing->downloadImage(server.url("/image.png?b"), options(), removed.completion());
    removing->setTrustedHosts(std::nullopt);
    // Both transfers must finish; the first must still fail and the second still succeed, judged
    // by the trust each had at its start.
    ASSERT_TRUE(added.waitFor(1) && removed.waitFor(1));
    ASSERT_TRUE(added.results[0].isFailure()) << "trusted a host it trusted only later";
    EXPECT_TRUE(removed.results[0].isSuccess()) << removed.results[0].error().what();
    // Nothing the first accepted serves an untrusting downloader.
    EXPECT_TRUE(load(*trusting(Trust::nothing), QStringLiteral("/image.png")).isFailure());
}

TEST_F(DownloaderSharingTest, LaterRedirectionsKeepTheTrustTheTransferStartedWith)
{
    // A trust mode and the change applied to the downloader while its redirect is held.
    struct Case {
        const char* name;
        Trust trust;
        std::function<void(ImageDownloader&)> change;
    };
    // The CA list is dropped by resetting the session configuration to Qt's default; the trusted
    // host is dropped by passing nullopt.
    const QList<Case> cases = {
        {"CA list dropped", Trust::caList, [](ImageDownloader& d) { d.setSessionConfiguration(QSslConfiguration::defaultConfiguration()); }},
        {"trusted host dropped", Trust::trustedHost, [](ImageDownloader& d) { d.setTrustedHosts(std::nullopt); }},
    };
    ImageServer other;
    for (const Case& c : cases) {
        auto downloader = trusting(c.trust);
        std::optional<AnyRedirectHandler::Answer> held;
        QNetworkRequest proposed;
        // Keeps the proposed request and the answer instead of answering, so the transfer stalls
        // at the redirect until the test calls the answer.
        auto handler = std::make_shared<AnyRedirectHandler>([&](auto, const URLResponse&, const QNetworkRequest& next, AnyRedirectHandler::Answer answer) {
            proposed = next;
            held = std::move(answer);
        });
        const qsizetype before = outcomes.results.size();
        // The query is the enum's value, e.g. caList gives "/moved?1" and trustedHost "/moved?2",
        // so each case requests its own URL.
        downloader->downloadImage(server.url(QStringLiteral("/moved?%1").arg(int(c.trust))), options({PictorOptionsInfoItem::redirectHandler(handler)}),
                                  outcomes.completion());
        // Waits until the redirect is actually held before changing trust.
        ASSERT_EVENTUALLY(held.has_value(), kHungMs);
        c.change(*downloader);
        // The hop goes to another server, over a new connection.
        proposed.setUrl(other.url("/image.png"));
        (*held)(proposed);
        // outcomes is shared by every case, so this case's result sits at index before, not 0.
        ASSERT_TRUE(outcomes.waitFor(before + 1)) << c.name;
        EXPECT_TRUE(outcomes.results[before].isSuccess()) << c.name << ": " << outcomes.results[before].error().what();
    }
}

// A downloader with no trust of its own succeeds only through its accepting responder; a plain
// untrusting downloader loaded right after must still be refused.
TEST_F(DownloaderSharingTest, AResponderOfItsOwnGetsConnectionsOfItsOwn)
{
    auto accepting = trusting(Trust::nothing);
    auto responder = std::make_shared<AcceptingResponder>();
    accepting->setAuthenticationChallengeResponder(responder);
    ASSERT_TRUE(load(*accepting, QStringLiteral("/image.png")).isSuccess());
    // Right after, while the accepted connection is still open.
    EXPECT_TRUE(load(*trusting(Trust::nothing), QStringLiteral("/image.png")).isFailure()) << "served over another's accepted connection";
}

// The first downloader receives a cookie, the second then calls the echo route, then the first
// calls it again; sent must show no cookie for the second and visit=1 for the first.
TEST_F(DownloaderSharingTest, EachDownloaderKeepsItsOwnCookies)
{
    std::mutex mutex;
    QList<std::string> sent;
    // Sets a cookie with Path=/, so it would apply to every path on this server.
    server.routes().Get("/sets-cookie.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "visit=1; Path=/");
        response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    // The server calls handlers on its own threads, hence the mutex around sent; a request with no
    // Cookie header records an empty string.
    server.routes().Get(R"(/echo-cookie/(\d+).png)", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        sent.append(request.get_header_value("Cookie"));
        response.set_content(ImageServer::png().toStdString(), "image/png");
    });
    auto first = trusting(Trust::caList);
    auto second = trusting(Trust::caList);
    ASSERT_TRUE(load(*first, QStringLiteral("/sets-cookie.png")).isSuccess());
    ASSERT_TRUE(load(*second, QStringLiteral("/echo-cookie/1.png")).isSuccess());
    ASSERT_TRUE(load(*first, QStringLiteral("/echo-cookie/2.png")).isSuccess());
    // Locked again before reading, since a server thread may still hold the mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(sent, (QList<std::string>{"", "visit=1"}));
}

// Counts only direct QNetworkAccessManager children of the home object.
TEST_F(DownloaderSharingTest, AManagerNoDownloaderUsesIsLetGo)
{
    auto managers = [] { return SessionManagers::home()->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    const qsizetype before = managers();
    auto changing = trusting(Trust::caList);
    // Each pass gives the changing downloader a new trusted-host set and makes a short-lived
    // downloader with a set of its own, so ten passes create up to twenty distinct trust setups.
    for (int i = 0; i < 10; ++i) {
        changing->setTrustedHosts(QSet<QString>{QStringLiteral("host-%1.example").arg(i)});
        ASSERT_TRUE(load(*changing, QStringLiteral("/image.png?%1").arg(i)).isSuccess());
        // Destroyed at the end of each pass, leaving its trust setup unused.
        auto passing = trusting(Trust::caList);
        passing->setTrustedHosts(QSet<QString>{QStringLiteral("passing-%1.example").arg(i)});
        ASSERT_TRUE(load(*passing, QStringLiteral("/image.png?p%1").arg(i)).isSuccess());
    }
    // The changing downloader's present trust holds one.
    ASSERT_EVENTUALLY(managers() <= before + 1, kHungMs) << managers() - before;
    // Dropping the last user of the remaining setup must bring the count back to where it started.
    changing.reset();
    ASSERT_EVENTUALLY(managers() <= before, kHungMs) << managers() - before;
}

} // namespace
