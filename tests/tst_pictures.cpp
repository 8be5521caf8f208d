/*
 * Drives Window::requestTripImage against a TestBackend that serves canned pictures, checking
 * which URLs it downloads, what it keeps in imageCache and when a placeholder label receives the
 * picture. Each test builds a fresh Window and hands it a Placeholder label. It then waits with
 * downloadsFinished until imageNetwork has no QNetworkReply children left, and inspects the label,
 * the cache and the backend's request log. The backend member lives across all tests, so init runs
 * before each one to restore the default picture at pictureUrl and clear the request log. That
 * keeps downloads() counting only the current test's requests, even after a test replaced
 * pictureUrl's body.
 */
#include "datarows.h"
#include "offscreenwarnings.h"
#include "pngbody.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Body size limit that sizeCap checks: a body of exactly this many bytes is shown and one byte
// more is refused. oversizedDownloadStopped measures its received and sent byte counts against the
// same value.
constexpr qint64 cap = 8388608;
// Default picture address; its toString() form is the cache key every normalised spelling of it
// must end up under.
const QUrl pictureUrl(u"https://pics.example.org/trips/roma.png"_s);

// A 64 × 32 picture: on a 228 × 168 label it covers the height and overflows the width.
QByteArray png()
{
    return pngbody::png(64, 32);
}

// The same picture followed by zeros up to size bytes; the decoder stops at the PNG's end.
QByteArray paddedPng(qint64 size)
{
    QByteArray bytes = png();
    // Precondition: size is not below png().size(), otherwise the padding length would be
    // negative; the callers pass cap and cap + 1, far above it.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// Stands in for the place a picture goes. The unique_ptr lets a test delete the label while its
// download is still running. It starts with placeholder text, no pixmap and a 228 × 168 size.
struct Placeholder
{
    Placeholder()
        : label(new QLabel(u"✈  VOMU"_s))
    {
        label->resize(228, 168);
    }
    std::unique_ptr<QLabel> label;
    // True while a request has changed nothing: the original text is still there and no pixmap was
    // ever set.
    bool untouched() const { return label->text() == u"✈  VOMU"_s && label->pixmap().isNull(); }
    bool showsPicture() const
    {
        // The picture is expected scaled to cover the label and keep its ratio. For 64 × 32 on 228
        // × 168 the factor is 168 / 32 = 5.25, giving 336 × 168, wider than the label. The text
        // must also have been cleared.
        return label->text().isEmpty() && label->pixmap().size() == QSize(336, 168);
    }
};

// The wait ends only once every reply object under imageNetwork has been destroyed, not merely
// finished. It returns false after 30 s.
bool downloadsFinished(Window &window)
{
    // Megabytes through the TLS proxy: slow under the sanitizers on a busy machine.
    return QTest::qWaitFor(
        [&window] { return window.imageNetwork.findChildren<QNetworkReply *>().isEmpty(); }, 30000);
}

int downloads(TestBackend &backend, const QUrl &url)
{
    // Matches recorded GETs by host and path only; because init clears the log, the count covers
    // the current test alone.
    return backend.count({ "GET", url.host(), url.path() });
}

} // namespace

class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unusableUrlsIgnored_data();
    void unusableUrlsIgnored();
    void cachedByNormalisedUrl_data();
    void cachedByNormalisedUrl();
    void sizeCap_data();
    void sizeCap();
    void oversizedDownloadStopped_data();
    void oversizedDownloadStopped();
    void failuresNotCached_data();
    void failuresNotCached();
    void twoLabelsOneUrl();
    void labelGoneBeforeReply();
    void pictureKeepsLabelSize_data();
    void pictureKeepsLabelSize();

private:
    // Shared by every test function; init resets its picture and its request log before each one.
    TestBackend backend;
};

void tst_Pictures::init()
{
    backend.setPicture(pictureUrl, png());
    // Without this, downloads() would also count requests made by earlier tests.
    backend.clearRequests();
}

void tst_Pictures::unusableUrlsIgnored_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("plain-http") << u"http://pics.example.org/trips/roma.png"_s;
    QTest::newRow("relative") << u"trips/roma.png"_s;
    QTest::newRow("host-less") << u"https:///trips/roma.png"_s;
    QTest::newRow("scheme-only") << u"https:"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("other-scheme") << u"ftp://pics.example.org/trips/roma.png"_s;
}

void tst_Pictures::unusableUrlsIgnored()
{
    QFETCH(QString, url);
    Window window;
    Placeholder target;
    // None of these is an https URL with a host, so the call must return without starting a reply
    // and leave the label and the cache as they were.
    window.requestTripImage(url, target.label.get());
    QVERIFY(window.imageNetwork.findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(target.untouched());
    QVERIFY(window.imageCache.isEmpty());

    // A usable URL with a null label is ignored too: no download starts when there is nowhere to
    // show the picture.
    window.requestTripImage(pictureUrl.toString(), nullptr);
    QVERIFY(window.imageNetwork.findChildren<QNetworkReply *>().isEmpty());
}

void tst_Pictures::cachedByNormalisedUrl_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("spaces-around") << u"  https://pics.example.org/trips/roma.png \n"_s
                                   << u"https://pics.example.org/trips/roma.png"_s;
    QTest::newRow("scheme-and-host-in-capitals") << u"HTTPS://PICS.example.ORG/trips/roma.png"_s
                                                 << u" https://pics.example.org/trips/roma.png"_s;
}

void tst_Pictures::cachedByNormalisedUrl()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    Window window;
    Placeholder downloaded;
    window.requestTripImage(first, downloaded.label.get());
    QVERIFY(downloadsFinished(window));
    QVERIFY(downloaded.showsPicture());
    // Both spellings trim or lower-case to pictureUrl's string, so the cache holds exactly one
    // key, in that normalised form.
    QCOMPARE(window.imageCache.keys(), QStringList { pictureUrl.toString() });
    // The cache keeps the decoded picture at its own 64 × 32 size, not the 336 × 168 pixmap shown
    // in the label.
    QCOMPARE(window.imageCache.value(pictureUrl.toString()).size(), QSize(64, 32));

    // A cached picture is in the label before the call returns, with no new download.
    Placeholder cached;
    window.requestTripImage(second, cached.label.get());
    QVERIFY(cached.showsPicture());
    QVERIFY(window.imageNetwork.findChildren<QNetworkReply *>().isEmpty());
    // Only one GET in all: the second label was filled from the cache.
    QCOMPARE(downloads(backend, pictureUrl), 1);
}

void tst_Pictures::sizeCap_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("shown");
    QTest::newRow("exactly-8-mib") << cap << true;
    QTest::newRow("one-byte-more") << cap + 1 << false;
}

void tst_Pictures::sizeCap()
{
    QFETCH(qint64, size);
    QFETCH(bool, shown);

    const QByteArray body = paddedPng(size);
    // Checks that paddedPng reached the exact row size, so a cap of 8388608 bytes is hit or passed
    // by exactly one byte.
    QCOMPARE(body.size(), size);
    QPixmap check;
    QVERIFY(check.loadFromData(body)); // the padding alone never decides
    backend.setPicture(pictureUrl, body);

    Window window;
    Placeholder target;
    window.requestTripImage(pictureUrl.toString(), target.label.get());
    QVERIFY(downloadsFinished(window));
    // Both bodies decode, so the byte count is the only difference between the rows. A refused
    // body leaves the label untouched and adds nothing to the cache.
    QCOMPARE(target.showsPicture(), shown);
    QCOMPARE(target.untouched(), !shown);
    QCOMPARE(window.imageCache.contains(pictureUrl.toString()), shown);
}

void tst_Pictures::oversizedDownloadStopped_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced-one-byte-more") << cap + 1 << true;
    QTest::newRow("announced-1-gib") << (qint64(1) << 30) << true;
    QTest::newRow("unannounced-1-gib") << (qint64(1) << 30) << false;
}

void tst_Pictures::oversizedDownloadStopped()
{
    QFETCH(qint64, length);
    QFETCH(bool, announced);

    const QUrl url(u"https://huge.example.org/endless.png"_s);
    // Serves a body of length bytes at a separate host; announced picks whether the length is
    // known before the body, as the rows' names say.
    backend.setHugePicture(url, length, announced);
    Window window;
    Placeholder target;
    window.requestTripImage(url.toString(), target.label.get());
    // The reply must already exist when the call returns, so the progress hook below is attached
    // before any event loop runs.
    QNetworkReply *reply = window.imageNetwork.findChild<QNetworkReply *>();
    QVERIFY(reply);
    qint64 received = 0;
    // Keeps the highest byte count seen; the reply is the context object, so the connection ends
    // when the reply is deleted.
    connect(reply, &QNetworkReply::downloadProgress, reply,
        [&received](qint64 bytes, qint64) { received = qMax(received, bytes); });
    QVERIFY(downloadsFinished(window));
    QVERIFY(target.untouched());
    QVERIFY(window.imageCache.isEmpty());
    // Polled, because the backend may notice the client's close only after the reply is gone.
    QTRY_VERIFY(backend.connectionClosedByClient(url));

    // An announced length stops the download at the headers; otherwise it stops as soon as
    // the bytes pass the cap, the reply's own buffer holding little more.
    if (announced)
        QVERIFY2(received < cap, qPrintable(QString::number(received)));
    else
        QVERIFY2(
            received > cap && received < cap + 1024 * 1024, qPrintable(QString::number(received)));
    // Far from the end of the body: what is in flight in socket buffers at most.
    const qint64 sent = backend.bytesSent(url);
    // For the 1 GiB rows, 8 × cap is 64 MiB, a sixteenth of the body, so the server never got near
    // sending all of it.
    QVERIFY2(sent < 8 * cap, qPrintable(QString::number(sent)));
}

void tst_Pictures::failuresNotCached_data()
{
    // Three rows whose one column, failure, holds the case name the test branches on.
    datarows::textRows("failure", { u"http-error"_s, u"html-body"_s, u"redirect-to-http"_s });
}

void tst_Pictures::failuresNotCached()
{
    QFETCH(QString, failure);

    const QUrl insecure(u"http://pics.example.org/insecure/roma.png"_s);
    if (failure == u"http-error"_s) {
        // A picture body with an error status is still a failure.
        backend.setPicture(pictureUrl, png(), "image/png", 500);
    } else if (failure == u"html-body"_s) {
        backend.setPicture(
            pictureUrl, "<!doctype html><html><body>Not here</body></html>", "text/html");
    } else {
        // Redirects the picture to plain http, which must not be followed; the last check proves
        // the insecure URL was never requested.
        backend.setRedirect(pictureUrl, insecure);
        backend.setPicture(insecure, png());
    }

    Window window;
    // Each round uses a new label on the same Window, so a cache entry left by the first round
    // would make the second round skip its download.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Placeholder target;
        window.requestTripImage(pictureUrl.toString(), target.label.get());
        QVERIFY(downloadsFinished(window));
        QVERIFY(target.untouched());
        QVERIFY(window.imageCache.isEmpty());
        // Not cached, so the next request downloads again.
        QCOMPARE(downloads(backend, pictureUrl), attempt);
    }
    QCOMPARE(downloads(backend, insecure), 0);
}

void tst_Pictures::twoLabelsOneUrl()
{
    Window window;
    Placeholder first;
    Placeholder second;
    window.requestTripImage(pictureUrl.toString(), first.label.get());
    // Both requests are made before either reply arrives, so neither finds the picture cached.
    window.requestTripImage(pictureUrl.toString(), second.label.get());
    QVERIFY(downloadsFinished(window));
    // Two GETs: each pending request downloads on its own, yet both labels are filled and the
    // cache ends with a single entry.
    QCOMPARE(downloads(backend, pictureUrl), 2);
    QVERIFY(first.showsPicture());
    QVERIFY(second.showsPicture());
    QCOMPARE(window.imageCache.size(), 1);
}

void tst_Pictures::labelGoneBeforeReply()
{
    Window window;
    Placeholder gone;
    // The QPointer turns null once the label is destroyed, proving reset deleted it while the
    // reply was still pending.
    const QPointer<QLabel> guard(gone.label.get());
    window.requestTripImage(pictureUrl.toString(), gone.label.get());
    gone.label.reset();
    QVERIFY(!guard);
    QVERIFY(downloadsFinished(window));
    // Still decoded and cached: the next visit shows it without a download.
    QVERIFY(window.imageCache.contains(pictureUrl.toString()));
    Placeholder next;
    window.requestTripImage(pictureUrl.toString(), next.label.get());
    QVERIFY(next.showsPicture());
    // Only the first, orphaned download reached the backend; the second label was filled from the
    // cache.
    QCOMPARE(downloads(backend, pictureUrl), 1);
}

void tst_Pictures::pictureKeepsLabelSize_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QSize>("pictureSize");
    QTest::newRow("detail-wide") << u"detail"_s << QSize(2400, 500);
    QTest::newRow("detail-tall") << u"detail"_s << QSize(300, 800);
    QTest::newRow("free-wide") << u"free"_s << QSize(2400, 500);
    QTest::newRow("free-tall") << u"free"_s << QSize(300, 800);
    QTest::newRow("card-wide") << u"card"_s << QSize(2400, 500);
    QTest::newRow("avatar-tall") << u"profile"_s << QSize(300, 800);
}

// Labels whose size their layout decides (the detail page's, which has height limits only, and
// one with no limits at all) and the card's and avatar's fixed ones: the picture is cut at the
// label's edges, and neither the label nor what holds it asks for more room than before.
void tst_Pictures::pictureKeepsLabelSize()
{
    QFETCH(QString, holder);
    QFETCH(QSize, pictureSize);
    const OffscreenSizeHintWarningFilter warnings;

    // A URL per row, built from the data tag, with its own body of the row's size on the shared
    // backend.
    const QUrl url(u"https://pics.example.org/odd-"_s + QString::fromLatin1(QTest::currentDataTag())
        + u".png"_s);
    backend.setPicture(url, pngbody::png(pictureSize.width(), pictureSize.height()));
    Window window;
    std::unique_ptr<QWidget> own; // a holder outside the window
    QWidget *frame = nullptr;
    QLabel *label = nullptr;
    if (holder == u"free"_s) {
        own = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(own.get());
        label = pictureLabel(u"✈  VOMU"_s, QString());
        layout->addWidget(label);
        own->resize(300, 200);
        own->show();
        frame = own.get();
        window.requestTripImage(url.toString(), label);
    } else if (holder == u"card"_s) {
        // The card is built from a record whose imageUrl is the picture; the test owns the
        // returned widget through own.
        own.reset(window.tripCard(u"k1"_s, QJsonObject { { u"imageUrl"_s, url.toString() } }));
        own->show();
        frame = own.get();
    } else {
        const QString email = QString::fromLatin1(QTest::currentDataTag()) + u"@example.com"_s;
        // The detail and profile rows need a signed-in window; the data tag gives each row a
        // distinct email.
        const QString uid = signedin::signIn(window, backend, email);
        QVERIFY(!uid.isEmpty());
        window.show();
        if (holder == u"detail"_s) {
            window.trips.insert(u"k1"_s, QJsonObject { { u"imageUrl"_s, url.toString() } });
            window.showTrip(u"k1"_s);
            frame = window.pageLayout->parentWidget()->findChild<QFrame *>(u"detailHero"_s);
        } else {
            // The profile card's avatar takes its picture from the user's photoUrl record.
            backend.setData(u"users/"_s + uid + u"/photoUrl"_s, url.toString());
            window.showPage(u"Profilo"_s);
            frame = window.pageLayout->parentWidget()->findChild<QFrame *>(u"vomuProfileCard"_s);
        }
    }
    QVERIFY(frame);
    // For the card, detail and profile rows, the label is the first QLabel found under the frame.
    if (!label)
        label = frame->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(QTest::qWaitForWindowExposed(frame->window()));
    // Posted layout requests are flushed first, so labelSize and frameNeeds describe the settled
    // layout rather than a pending one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QSize labelSize = label->size();
    const QSize frameNeeds = frame->minimumSizeHint();
    QVERIFY(labelSize.width() > 0 && labelSize.height() > 0);
    // Waits for the pixmap to arrive, then flushes layout and other events again, so any size
    // change the picture caused appears in the comparisons below.
    QVERIFY(QTest::qWaitFor([label] { return !label->pixmap().isNull(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    QCOMPARE(label->size(), labelSize);
    QCOMPARE(frame->minimumSizeHint(), frameNeeds);
    QVERIFY(label->text().isEmpty());
    // Waits for the window's outstanding replies before the test returns and the window is
    // destroyed.
    QVERIFY(signedin::waitForReplies(window));
}

QTEST_MAIN(tst_Pictures)
#include "tst_pictures.moc"
