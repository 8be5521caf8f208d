/*
 * Checks the Inbox page against a test backend. Before each test, init starts a window and signs
 * in a new user; cleanup stops that window. Each test seeds or denies the user's mail path, shows
 * the page and reads the rows of the first list in the page area, while a MessageBoxCatcher
 * records any box shown. mailGet matches the page's mail read, so tests can count that read or
 * hold its reply. staleReply holds the reply, switches page from inside a zero-delay timer, and
 * only then releases it, so the late reply meets a list that still exists.
 */
#include "formdriver.h"
#include "messageboxes.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QJsonObject>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Null when the shown page has no list, as on the profile page that staleReply can end on.
QListWidget *mailList(Window &window)
{
    return formdriver::pageArea(window)->findChild<QListWidget *>();
}

// Texts come back in row order; the list must not be null.
QStringList rowTexts(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result.append(list->item(i)->text());
    return result;
}

} // namespace

class tst_Inbox : public QObject, private FreshWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rows_data();
    void rows();
    void readErrorShownOnce();
    void staleReply_data();
    void staleReply();

private:
    QString uid;
    // Built in init once uid is known, because the path contains it; rows expects exactly one such
    // GET per page show.
    RequestMatch mailGet;
};

void tst_Inbox::init()
{
    startWindow();
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s);
    QVERIFY(!uid.isEmpty());
    mailGet = { "GET", u"firebaseio.com"_s, u"/users/%1/mail"_s.arg(uid) };
}

void tst_Inbox::cleanup()
{
    stopWindow();
}

void tst_Inbox::rows_data()
{
    QTest::addColumn<QJsonValue>("mail");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty-inbox") << QJsonValue() << QStringList();
    // QJsonObject keeps keys in string order, where "m10" sorts before "m2", so Carlo's row comes
    // first, not Bea's.
    QTest::newRow("key-order-not-numeric") << QJsonValue(QJsonObject {
        { u"m2"_s,
            QJsonObject { { u"sender"_s, u"Bea"_s }, { u"subject"_s, u"Due"_s },
                { u"body"_s, u"secondo"_s } } },
        { u"m10"_s,
            QJsonObject { { u"sender"_s, u"Carlo"_s }, { u"subject"_s, u"Dieci"_s },
                { u"body"_s, u"decimo"_s } } },
    }) << QStringList { u"Carlo — Dieci\ndecimo"_s, u"Bea — Due\nsecondo"_s };
    // A missing field reads as empty text, so the separator and the newline still appear.
    QTest::newRow("missing-subject") << QJsonValue(QJsonObject {
        { u"m1"_s, QJsonObject { { u"sender"_s, u"Bea"_s }, { u"body"_s, u"ciao"_s } } },
    }) << QStringList { u"Bea — \nciao"_s };
    // Each non-object child still gives one row, with all three fields empty.
    QTest::newRow("non-object-children")
        << QJsonValue(QJsonObject { { u"a"_s, u"testo"_s }, { u"b"_s, 5 }, { u"c"_s, true } })
        << QStringList { u" — \n"_s, u" — \n"_s, u" — \n"_s };
    // Numbers show with six significant digits: 1234567 becomes "1.23457e+06" and 0.000012 becomes
    // "1.2e-05".
    QTest::newRow("numbers-in-field-form") << QJsonValue(QJsonObject {
        { u"m1"_s,
            QJsonObject {
                { u"sender"_s, 1234567 }, { u"subject"_s, 12.5 }, { u"body"_s, 0.000012 } } },
    }) << QStringList { u"1.23457e+06 — 12.5\n1.2e-05"_s };
    // Markup stays literal text; an object or a bool field shows as empty text.
    QTest::newRow("markup-and-other-types") << QJsonValue(QJsonObject {
        { u"m1"_s,
            QJsonObject { { u"sender"_s, u"<b>Bea</b>"_s }, { u"subject"_s, QJsonObject {} },
                { u"body"_s, false } } },
    }) << QStringList { u"<b>Bea</b> — \n"_s };
}

void tst_Inbox::rows()
{
    QFETCH(QJsonValue, mail);
    QFETCH(QStringList, expected);
    // Seeded before showPage, so the page's single read sees the data.
    backend->setData(u"users/%1/mail"_s.arg(uid), mail);
    // Created before the page is shown, so any box the read opens is caught.
    MessageBoxCatcher boxes;

    window->showPage(u"Inbox"_s);
    formdriver::dropOldPages();
    QVERIFY(settle(*window));

    QListWidget *list = mailList(*window);
    QVERIFY(list);
    QCOMPARE(rowTexts(list), expected);
    QCOMPARE(backend->count(mailGet), 1);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Inbox::readErrorShownOnce()
{
    backend->denyRead(u"users/%1/mail"_s.arg(uid));
    MessageBoxCatcher boxes;
    window->showPage(u"Inbox"_s);
    formdriver::dropOldPages();

    // Waiting for the box first and then settling gives a second box time to appear before the
    // count of one is checked.
    QVERIFY(boxes.waitFor());
    QVERIFY(settle(*window));
    QCOMPARE(boxes.boxes.size(), 1);
    const CaughtBox box = boxes.takeFirst();
    QCOMPARE(box.title, u"VOMU Firebase"_s);
    QCOMPARE(box.text, u"Permission denied"_s);
    QCOMPARE(box.textFormat, Qt::PlainText);
    // After a failed read the list exists but stays empty.
    QCOMPARE(mailList(*window)->count(), 0);
}

void tst_Inbox::staleReply_data()
{
    QTest::addColumn<QString>("nextPage");
    QTest::addColumn<bool>("readDenied");
    QTest::addColumn<QStringList>("expected"); // rows of the list shown at the end
    // An error reply would open a box if it were not dropped.
    QTest::newRow("page-left") << u"Profilo"_s << true << QStringList();
    QTest::newRow("page-rebuilt") << u"Inbox"_s << false << QStringList { u"Bea — Ciao\ntesto"_s };
}

void tst_Inbox::staleReply()
{
    QFETCH(QString, nextPage);
    QFETCH(bool, readDenied);
    QFETCH(QStringList, expected);
    backend->setData(u"users/%1/mail"_s.arg(uid),
        QJsonObject { { u"m1"_s,
            QJsonObject { { u"sender"_s, u"Bea"_s }, { u"subject"_s, u"Ciao"_s },
                { u"body"_s, u"testo"_s } } } });
    if (readDenied)
        backend->denyRead(u"users/%1/mail"_s.arg(uid));
    MessageBoxCatcher boxes;
    // The held reply stays pending until release is called, which happens only after the page has
    // changed.
    backend->hold(mailGet);
    window->showPage(u"Inbox"_s);
    // Ensures the old page has sent its read before its list is captured.
    QVERIFY(backend->waitForHeld());

    // A QPointer goes null if the old list is deleted, which the check inside the callback would
    // catch.
    const QPointer<QListWidget> oldList = mailList(*window);
    bool done = false;
    // Inside an event handler, as under a nested event loop, the old list still exists when
    // the late reply arrives.
    QTimer::singleShot(0, window.get(), [&] {
        window->showPage(nextPage);
        backend->release();
        QVERIFY(
            signedin::waitInPlaceForReplies(*window, u"/users/"_s, nextPage == u"Inbox" ? 2 : 1));
        QVERIFY(oldList);
        QCOMPARE(oldList->count(), 0);
        done = true;
    });
    // A failing QVERIFY inside the lambda only returns from the lambda and leaves done false, so
    // this wait times out and the test fails.
    QTRY_VERIFY(done);
    QVERIFY(settle(*window));
    formdriver::dropOldPages();

    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(window->currentPage, nextPage);
    QListWidget *list = mailList(*window);
    // When the final page has no list, the expected rows are compared with an empty list.
    QCOMPARE(list ? rowTexts(list) : QStringList(), expected);
}

QTEST_MAIN(tst_Inbox)
#include "tst_inbox.moc"
