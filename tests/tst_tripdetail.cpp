/*
 * Checks the trip detail page that Window::showTrip builds for a key in window.trips. It checks
 * the summary texts and their plain format, that an unknown key changes nothing, and that the
 * current page and sidebar stay as they were while currentTripKey records the trip. Other tests
 * check that the hero picture is fetched only over https and never widens the page, and cover the
 * back button, the chat poll timer and the action buttons. Tests insert a trip, call showTrip,
 * then find the page's parts by object name through frame(). formdriver::dropOldPages is called
 * before checks that need the previous page's widgets gone.
 */
#include "formdriver.h"
#include "offscreenwarnings.h"
#include "pagewalk.h"
#include "pngbody.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using pagewalk::buttonTexts;
using pagewalk::labelTexts;

namespace {

// Finds a QFrame by object name anywhere under the page area, such as detailSummary, detailHero or
// detailActions, or returns nullptr.
QFrame *frame(Window &window, const QString &name)
{
    return formdriver::pageArea(window)->findChild<QFrame *>(name);
}

// A 40 by 40 PNG body that the backend serves as the trip's picture.
QByteArray png()
{
    return pngbody::png(40, 40);
}

} // namespace

class tst_TripDetail : public QObject
{
    Q_OBJECT

private slots:
    void missingKeyChangesNothing();
    void summary_data();
    void summary();
    void tripTextsArePlain();
    void pageKeptAndTripRecorded();
    void picture_data();
    void picture();
    void pictureNeverWidensPage_data();
    void pictureNeverWidensPage();
    void backButtonOpensHome();
    void chatPollStopped();
    void actions();

private:
    TestBackend backend;
};

// Keys must match exactly. A different case, a trailing space, an unknown key or a null string
// must leave currentTripKey, the page layout's items and currentPage unchanged, and currentPage
// stays at the page a new Window shows.
void tst_TripDetail::missingKeyChangesNothing()
{
    Window window;
    window.trips.insert(u"k1"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    window.currentTripKey = u"before"_s;
    QWidget *shown = window.pageLayout->itemAt(0)->widget();
    const int items = window.pageLayout->count();

    for (const QString &key : { u"K1"_s, u"k1 "_s, u"missing"_s, QString() }) {
        window.showTrip(key);
        QCOMPARE(window.currentTripKey, u"before"_s);
        QCOMPARE(window.pageLayout->count(), items);
        QCOMPARE(window.pageLayout->itemAt(0)->widget(), shown);
        QCOMPARE(window.currentPage, u"Accedi"_s);
    }
}

// Unlike the card, the summary keeps the destination and organiser untrimmed and keeps a
// destination made only of spaces. It always shows the organiser and date labels, even when they
// are empty. The price label appears whenever pricePP is present, so " " gives "  € / persona".
// The description heading and text appear only when the trimmed description is not empty.
void tst_TripDetail::summary_data()
{
    QTest::addColumn<QJsonObject>("trip");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("all-missing") << QJsonObject {}
                                 << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅  "_s };
    QTest::newRow("destination-of-spaces-kept") << QJsonObject { { u"destination"_s, u"   "_s } }
                                                << QStringList { u"   "_s, u"✈  "_s, u"📅  "_s };
    QTest::newRow("everything") << QJsonObject { { u"destination"_s, u" Oslo "_s },
        { u"serverName"_s, u" alpha"_s }, { u"startDate"_s, u"2025-01-01"_s },
        { u"endDate"_s, u"2025-01-09"_s }, { u"pricePP"_s, u"900"_s },
        { u"description"_s, u"  Fiordi e aurora  "_s } }
                                << QStringList { u" Oslo "_s, u"✈   alpha"_s,
                                       u"📅  2025-01-01  —  2025-01-09"_s, u"900 € / persona"_s,
                                       u"Descrizione"_s, u"Fiordi e aurora"_s };
    QTest::newRow("start-date-only")
        << QJsonObject { { u"startDate"_s, u"2025-01-01"_s } }
        << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅  2025-01-01"_s };
    QTest::newRow("end-date-only")
        << QJsonObject { { u"endDate"_s, u"2025-01-09"_s } }
        << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅    —  2025-01-09"_s };
    QTest::newRow("price-single-space")
        << QJsonObject { { u"pricePP"_s, u" "_s } }
        << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅  "_s, u"  € / persona"_s };
    QTest::newRow("price-number") << QJsonObject { { u"pricePP"_s, 1234567 } }
                                  << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅  "_s,
                                         u"1.23457e+06 € / persona"_s };
    QTest::newRow("description-of-spaces") << QJsonObject { { u"description"_s, u"  \n "_s } }
                                           << QStringList { u"Viaggio VOMU"_s, u"✈  "_s, u"📅  "_s };
}

// Six labels mean a description is shown; its text must then be selectable by mouse and wrap, as
// the title does.
void tst_TripDetail::summary()
{
    QFETCH(QJsonObject, trip);
    QFETCH(QStringList, labels);

    Window window;
    window.trips.insert(u"k1"_s, trip);
    window.showTrip(u"k1"_s);
    QFrame *summary = frame(window, u"detailSummary"_s);
    QVERIFY(summary);
    QCOMPARE(labelTexts(summary), labels);
    QVERIFY(summary->findChild<QLabel *>()->wordWrap());
    const auto summaryLabels = summary->findChildren<QLabel *>();
    if (summaryLabels.size() == 6) {
        QCOMPARE(summaryLabels.last()->textInteractionFlags(), Qt::TextSelectableByMouse);
        QVERIFY(summaryLabels.last()->wordWrap());
    }
}

// Every summary label must use PlainText except the fixed "Descrizione" heading, and the first and
// last must show their markup unchanged.
void tst_TripDetail::tripTextsArePlain()
{
    Window window;
    window.trips.insert(u"k1"_s,
        QJsonObject { { u"destination"_s, u"<h1>Oslo</h1>"_s },
            { u"serverName"_s, u"<b>alpha</b>"_s }, { u"startDate"_s, u"<i>1</i>"_s },
            { u"endDate"_s, u"<i>2</i>"_s }, { u"pricePP"_s, u"<u>9</u>"_s },
            { u"description"_s, u"<img src=\"x.png\">"_s } });
    window.showTrip(u"k1"_s);
    const auto labels = frame(window, u"detailSummary"_s)->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 6);
    for (const QLabel *label : labels) {
        if (label->text() != u"Descrizione"_s)
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(labels.first()->text(), u"<h1>Oslo</h1>"_s);
    QCOMPARE(labels.last()->text(), u"<img src=\"x.png\">"_s);
}

// Opening a trip from the Lingua page leaves currentPage and the one active sidebar button on
// Lingua. Once old pages are dropped, the page layout holds only the detail page, with no heading
// label.
void tst_TripDetail::pageKeptAndTripRecorded()
{
    Window window;
    window.showPage(u"Lingua"_s);
    window.trips.insert(u"k1"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    window.showTrip(u"k1"_s);
    formdriver::dropOldPages();

    QCOMPARE(window.currentTripKey, u"k1"_s);
    QCOMPARE(window.currentPage, u"Lingua"_s);
    const auto navButtons = window.sidebar->findChildren<QPushButton *>(u"navActive"_s);
    QCOMPARE(navButtons.size(), 1);
    QCOMPARE(navButtons.first()->property("page").toString(), u"Lingua"_s);
    // Only the detail page is left in the page area: no heading.
    QCOMPARE(window.pageLayout->count(), 1);
    QVERIFY(frame(window, u"detailHero"_s));
    QVERIFY(frame(window, u"detailActions"_s));
    QVERIFY(formdriver::pageArea(window)->findChildren<QLabel *>(u"heading"_s).isEmpty());
}

// Only the https URL, after trimming, leads to a shown picture; a plain http or missing URL leaves
// the placeholder.
void tst_TripDetail::picture_data()
{
    QTest::addColumn<QString>("imageUrl");
    QTest::addColumn<bool>("shown");
    QTest::newRow("https-with-spaces") << u" https://pics.example.org/oslo.png "_s << true;
    QTest::newRow("plain-http") << u"http://pics.example.org/oslo.png"_s << false;
    QTest::newRow("missing") << QString() << false;
}

// The backend serves a PNG only for the https URL. After every picture reply has finished, the
// test expects a shown picture to clear the placeholder text and set a pixmap, and a picture that
// is not shown to leave both as they were.
void tst_TripDetail::picture()
{
    QFETCH(QString, imageUrl);
    QFETCH(bool, shown);

    backend.setPicture(QUrl(u"https://pics.example.org/oslo.png"_s), png());
    Window window;
    window.trips.insert(u"k1"_s, QJsonObject { { u"imageUrl"_s, imageUrl } });
    window.showTrip(u"k1"_s);
    QLabel *picture = frame(window, u"detailHero"_s)->findChild<QLabel *>();
    QCOMPARE(picture->text(), u"✈  VOMU"_s);
    QCOMPARE(picture->minimumHeight(), 235);
    QCOMPARE(picture->maximumHeight(), 290);
    QVERIFY(QTest::qWaitFor(
        [&window] { return window.imageNetwork.findChildren<QNetworkReply *>().isEmpty(); }));
    QCOMPARE(picture->text().isEmpty(), shown);
    QCOMPARE(!picture->pixmap().isNull(), shown);
}

// The cached row opens the trip a second time after the picture has arrived.
void tst_TripDetail::pictureNeverWidensPage_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<bool>("cached"); // shown again from the cache, applied while the page is built
    QTest::newRow("wide") << QSize(2400, 500) << false;
    QTest::newRow("tall") << QSize(300, 800) << false;
    QTest::newRow("ordinary") << QSize(480, 320) << false;
    QTest::newRow("wide-from-cache") << QSize(2400, 500) << true;
}

// At the default window size, whatever the picture and whenever it arrives: the picture label
// keeps its size, no horizontal scroll bar shows and every button lies inside the view.
void tst_TripDetail::pictureNeverWidensPage()
{
    QFETCH(QSize, pictureSize);
    QFETCH(bool, cached);

    const OffscreenSizeHintWarningFilter warningFilter;
    const QUrl url(u"https://pics.example.org/odd.png"_s);
    backend.setPicture(url, pngbody::png(pictureSize.width(), pictureSize.height()));
    Window window;
    // The data tag makes a different email for each row.
    const QString email = QString::fromLatin1(QTest::currentDataTag()) + u"@example.com"_s;
    QVERIFY(!signedin::signIn(window, backend, email, true).isEmpty());
    window.trips.insert(u"k1"_s,
        QJsonObject { { u"destination"_s, u"Oslo"_s }, { u"imageUrl"_s, url.toString() },
            { u"description"_s, u"Fiordi e aurora"_s } });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int windowWidth = window.width();

    // Holding the picture request lets the page be built and measured with the placeholder before
    // the picture arrives; waitForHeld confirms the request has reached the backend.
    const RequestMatch pictureRequest { "GET", url.host(), url.path() };
    backend.hold(pictureRequest);
    window.showTrip(u"k1"_s);
    QVERIFY(backend.waitForHeld());
    QVERIFY(signedin::waitForReplies(window));
    // Drops the page that was shown before the trip, so frame() finds the detail page's hero.
    formdriver::dropOldPages();
    QLabel *picture = frame(window, u"detailHero"_s)->findChild<QLabel *>();
    const QSize placeholderSize = picture->size();
    QCOMPARE(placeholderSize.height(), 235);

    // Releasing the request lets the picture reach the placeholder label measured above.
    backend.release(pictureRequest);
    QVERIFY(QTest::qWaitFor([picture] { return !picture->pixmap().isNull(); }));
    if (cached) {
        // A second showTrip builds a new page, so the picture label is looked up again and must
        // already hold the pixmap.
        window.showTrip(u"k1"_s);
        QVERIFY(signedin::waitForReplies(window));
        formdriver::dropOldPages();
        picture = frame(window, u"detailHero"_s)->findChild<QLabel *>();
        QVERIFY(!picture->pixmap().isNull());
    }
    // Runs the pending layout requests, so the sizes checked below follow any relayout the picture
    // caused.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    QCOMPARE(window.width(), windowWidth);
    QCOMPARE(picture->size(), placeholderSize);
    auto *scroll = formdriver::pageArea(window)->findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Nor would the next relayout widen it: the page asks for no more than the view.
    QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    const QRect view = scroll->viewport()->rect();
    const auto buttons = scroll->widget()->findChildren<QPushButton *>();
    // The four buttons are the back button and the three action buttons.
    QCOMPARE(buttons.size(), 4);
    for (const QPushButton *button : buttons) {
        // Each button's rectangle, mapped into the viewport, must lie between the view's left and
        // right edges.
        const QRect place(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        QVERIFY2(place.left() >= view.left() && place.right() <= view.right(),
            qPrintable(button->text()));
    }
}

// The back button opens Home, not the Lingua page shown before the trip, and keeps currentTripKey.
void tst_TripDetail::backButtonOpensHome()
{
    Window window;
    window.trips.insert(u"k1"_s, QJsonObject {});
    window.showPage(u"Lingua"_s);
    window.showTrip(u"k1"_s);
    QPushButton *back =
        formdriver::pushButton(formdriver::pageArea(window), u"‹  Torna ai viaggi"_s);
    QVERIFY(back);
    back->click();
    QCOMPARE(window.currentPage, u"Home"_s);
    QCOMPARE(window.currentTripKey, u"k1"_s);
}

// showTrip stops the running chat timer and clears window.chatTimer. The timer object itself is
// destroyed only after dropOldPages has run.
void tst_TripDetail::chatPollStopped()
{
    Window window;
    window.trips.insert(u"k1"_s, QJsonObject {});
    const QPointer<QTimer> poll = new QTimer(&window);
    window.chatTimer = poll;
    poll->start(5000);
    window.showTrip(u"k1"_s);
    QVERIFY(!window.chatTimer);
    QVERIFY(poll);
    QVERIFY(!poll->isActive());
    formdriver::dropOldPages();
    QVERIFY(!poll);
}

// Signs in so the favourite and booking buttons load their state. Both start with loading texts
// and the favourite one disabled, then take their final texts once the backend answers.
void tst_TripDetail::actions()
{
    Window window;
    QVERIFY(!signedin::signIn(window, backend, u"ugo@example.com"_s, true).isEmpty());
    window.trips.insert(u"k1"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    window.showTrip(u"k1"_s);

    // The state buttons load at once; the chat button opens the chat of this trip.
    QFrame *actions = frame(window, u"detailActions"_s);
    QCOMPARE(buttonTexts(actions),
        (QStringList {
            u"Caricamento preferiti..."_s, u"Chat viaggio"_s, u"Caricamento prenotazione..."_s }));
    const auto buttons = actions->findChildren<QPushButton *>();
    // The two state buttons must keep a minimum height of 46.
    QCOMPARE(buttons.at(0)->minimumHeight(), 46);
    QCOMPARE(buttons.at(2)->minimumHeight(), 46);
    QVERIFY(!buttons.at(0)->isEnabled());
    QTRY_COMPARE(buttons.at(2)->text(), u"▣  Prenota"_s);
    QTRY_COMPARE(buttons.at(0)->text(), u"♡  Aggiungi ai preferiti"_s);

    // The middle button opens the Chat page with k1 still the current trip.
    buttons.at(1)->click();
    QCOMPARE(window.currentPage, u"Chat"_s);
    QCOMPARE(window.currentTripKey, u"k1"_s);
    // Leaves the chat page and waits for its replies, so none is in flight when the window is
    // destroyed.
    window.showPage(u"Home"_s);
    QVERIFY(signedin::waitForReplies(window));
}

QTEST_MAIN(tst_TripDetail)
#include "tst_tripdetail.moc"
