/*
 * Tests the profile page that Window::showPage builds for the signed-in user: the card's texts and
 * formats, the avatar, the email verification status, the change-server button, and replies that
 * arrive after the page has changed. FreshWindowFixture gives each test a new window and backend
 * through init and cleanup. Tests sign in with signedin::signIn, seed or hold the user record GET
 * and the account lookup POST, open the page, and read the card through card(). card() finds the
 * card's widgets by their position in its layout. openProfile waits for settle, so the card shows
 * both replies' results, while tests that hold the requests inspect the page before either is
 * answered.
 */
#include "formdriver.h"
#include "messageboxes.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Request patterns for the user record read and the account lookup the profile page sends; tests
// hold, count, fail and inspect requests through them.
const RequestMatch userGet { "GET", u"firebaseio.com"_s, u"/users/"_s };
const RequestMatch lookup { "POST", u"identitytoolkit.googleapis.com"_s, u"/v1/accounts:lookup"_s };

// The parts of the profile card, found by their place in it.
struct Card
{
    // Every pointer stays null, and infoRows empty, when the card is missing or has an unexpected
    // shape, so a test checks one pointer before using the rest.
    QLabel *avatar = nullptr;
    QLabel *name = nullptr;
    QLabel *caption = nullptr;
    QLabel *status = nullptr;
    QList<QPair<QLabel *, QLabel *>> infoRows; // caption, value
    QPushButton *changeServer = nullptr;
    QPushButton *refresh = nullptr;
    QLabel *note = nullptr;
};

Card card(Window &window)
{
    Card result;
    auto *frame = formdriver::pageArea(window)->findChild<QFrame *>(u"vomuProfileCard"_s);
    // Exactly eight top-level items are expected. Any other count returns the empty Card instead
    // of indexing past the end. Items 1 and 2 are never read.
    if (!frame || frame->layout()->count() != 8)
        return result;
    QLayout *cardLayout = frame->layout();
    // The header is a nested layout holding the avatar, then a further layout with the name,
    // caption and status in that order.
    QLayout *header = cardLayout->itemAt(0)->layout();
    result.avatar = qobject_cast<QLabel *>(header->itemAt(0)->widget());
    QLayout *names = header->itemAt(1)->layout();
    result.name = qobject_cast<QLabel *>(names->itemAt(0)->widget());
    result.caption = qobject_cast<QLabel *>(names->itemAt(1)->widget());
    result.status = qobject_cast<QLabel *>(names->itemAt(2)->widget());
    for (int i = 3; i < 6; ++i) {
        // Items 3 to 5 are widgets, each with its own layout holding the caption label and then
        // the value label.
        QLayout *row = cardLayout->itemAt(i)->widget()->layout();
        result.infoRows.append(qMakePair(qobject_cast<QLabel *>(row->itemAt(0)->widget()),
            qobject_cast<QLabel *>(row->itemAt(1)->widget())));
    }
    // Item 6 holds the two buttons, change server first; item 7 is the note label.
    QLayout *buttons = cardLayout->itemAt(6)->layout();
    result.changeServer = qobject_cast<QPushButton *>(buttons->itemAt(0)->widget());
    result.refresh = qobject_cast<QPushButton *>(buttons->itemAt(1)->widget());
    result.note = qobject_cast<QLabel *>(cardLayout->itemAt(7)->widget());
    return result;
}

} // namespace

class tst_Profile : public QObject, private FreshWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageShowsAccount();
    void name_data();
    void name();
    void avatar_data();
    void avatar();
    void emailStatus_data();
    void emailStatus();
    void emailStatusInLanguage_data();
    void emailStatusInLanguage();
    void changeServerOpensHome();
    void staleReplies_data();
    void staleReplies();

private:
    void openProfile();

    // Set by each test from signIn and not cleared between tests, so every test assigns it before
    // using it.
    QString uid;
};

void tst_Profile::init()
{
    startWindow();
}

void tst_Profile::cleanup()
{
    stopWindow();
}

void tst_Profile::openProfile()
{
    window->showPage(u"Profilo"_s);
    formdriver::dropOldPages();
    // The card is read only after settle, once both replies have had their effect.
    QVERIFY(settle(*window));
}

void tst_Profile::pageShowsAccount()
{
    uid = signedin::signIn(*window, *backend, u"ada.lovelace@example.com"_s, false, u"eu-West"_s);
    QVERIFY(!uid.isEmpty());
    // Both requests are held, so the card is checked as first built: the status shows its pending
    // text and the name comes from the email.
    backend->hold(userGet);
    backend->hold(lookup);
    window->showPage(u"Profilo"_s);
    formdriver::dropOldPages();

    const auto headings = formdriver::pageArea(*window)->findChildren<QLabel *>(u"heading"_s);
    QCOMPARE(headings.size(), 2);
    QCOMPARE(headings.at(0)->text(), u"Profilo"_s);
    QCOMPARE(headings.at(1)->text(), u"Il mio profilo"_s);
    const Card shown = card(*window);
    QVERIFY(shown.name);
    QCOMPARE(shown.avatar->text(), u"VO"_s);
    // With no record answered yet, the name is the email's part before the @, shown as plain text.
    QCOMPARE(shown.name->text(), u"ada.lovelace"_s);
    QCOMPARE(shown.name->textFormat(), Qt::PlainText);
    QCOMPARE(shown.caption->text(), u"ACCOUNT VOMU CLIENT"_s);
    QCOMPARE(shown.status->text(), u"Verifica email in corso…"_s);
    QCOMPARE(shown.status->styleSheet(), u"color:#b9d6ea; font-size:10pt;"_s);

    const QList<QPair<QString, QString>> expected {
        { u"EMAIL"_s, u"ada.lovelace@example.com"_s },
        { u"SERVER ATTIVO"_s, u"eu-West"_s },
        { u"ID ACCOUNT"_s, uid },
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(shown.infoRows.at(i).first->text(), expected.at(i).first);
        QCOMPARE(shown.infoRows.at(i).second->text(), expected.at(i).second);
        QCOMPARE(shown.infoRows.at(i).second->textFormat(), Qt::PlainText);
        QCOMPARE(shown.infoRows.at(i).second->textInteractionFlags(), Qt::TextSelectableByMouse);
    }
    QCOMPARE(shown.changeServer->text(), u"Cambia server"_s);
    QCOMPARE(shown.changeServer->objectName(), u"primary"_s);
    QCOMPARE(shown.refresh->text(), u"Aggiorna profilo"_s);
    QCOMPARE(shown.refresh->objectName(), QString());
    QCOMPARE(shown.note->text(),
        u"Per accedere a un nuovo server è necessaria la verifica tramite il sistema VOMU."_s);

    // The record is read first, then the verification is looked up, with the user's token.
    QVERIFY(backend->waitForHeld(2));
    const RecordedRequest record = backend->requests(userGet).constFirst();
    // The record is read at the user's uid as a .json path.
    QCOMPARE(record.decodedPath(), u"/users/%1.json"_s.arg(uid));
    // The lookup sends the window's current idToken in its JSON body.
    QCOMPARE(backend->requests(lookup).constFirst().json()[u"idToken"_s].toString(),
        window->firebase.idToken);
    backend->release();
    QVERIFY(settle(*window));
}

void tst_Profile::name_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonValue>("record");
    QTest::addColumn<bool>("recordDenied");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("emailRow");

    const QString ada = u"ada@example.com"_s;
    // Rows cover the fallbacks. The name is the email's part before its first @. A trimmed,
    // non-blank string displayName wins. A number is shown in its QString::number form, 1234567 as
    // 1.23457e+06. A bool, a non-object record or a denied read falls back to the email. Markup is
    // kept literally.
    QTest::newRow("before-first-at")
        << u"a.b@c@d"_s << QJsonValue() << false << u"a.b"_s << u"a.b@c@d"_s;
    QTest::newRow("no-at") << u"ada"_s << QJsonValue() << false << u"ada"_s << u"ada"_s;
    QTest::newRow("empty-before-at")
        << u"@example.com"_s << QJsonValue() << false << QString() << u"@example.com"_s;
    // An empty email gives an empty name and the em dash in the email row.
    QTest::newRow("empty-email") << QString() << QJsonValue() << false << QString() << u"—"_s;
    QTest::newRow("display-name-trimmed")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, u"  Ada Lovelace  "_s } }) << false
        << u"Ada Lovelace"_s << ada;
    QTest::newRow("blank-display-name")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, u"   "_s } }) << false << u"ada"_s
        << ada;
    QTest::newRow("numeric-display-name")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, 1234567 } }) << false
        << u"1.23457e+06"_s << ada;
    QTest::newRow("bool-display-name")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, true } }) << false << u"ada"_s
        << ada;
    QTest::newRow("markup-display-name")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, u"<b>Ada</b>"_s } }) << false
        << u"<b>Ada</b>"_s << ada;
    QTest::newRow("record-not-object") << ada << QJsonValue(u"Ada"_s) << false << u"ada"_s << ada;
    QTest::newRow("record-denied")
        << ada << QJsonValue(QJsonObject { { u"displayName"_s, u"Ada"_s } }) << true << u"ada"_s
        << ada;
}

void tst_Profile::name()
{
    QFETCH(QString, email);
    QFETCH(QJsonValue, record);
    QFETCH(bool, recordDenied);
    QFETCH(QString, name);
    QFETCH(QString, emailRow);
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s);
    QVERIFY(!uid.isEmpty());
    // Replaces the email after sign-in, so the fallbacks use the row's email rather than the one
    // used to sign in.
    window->firebase.email = email;
    backend->setData(u"users/"_s + uid, record);
    if (recordDenied)
        backend->denyRead(u"users/"_s + uid);
    // Catches any message box the page raises; no row, the denied read included, may show one.
    MessageBoxCatcher boxes;
    openProfile();

    const Card shown = card(*window);
    QVERIFY(shown.name);
    QCOMPARE(shown.name->text(), name);
    QCOMPARE(shown.name->textFormat(), Qt::PlainText);
    QCOMPARE(shown.infoRows.at(0).second->text(), emailRow);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Profile::avatar_data()
{
    QTest::addColumn<QString>("photoUrl");
    QTest::addColumn<bool>("pictureShown");
    QTest::newRow("cached-picture") << u"  https://pics.example.com/ada.png  "_s << true;
    QTest::newRow("plain-http") << u"http://pics.example.com/ada.png"_s << false;
    QTest::newRow("blank") << u"   "_s << false;
}

void tst_Profile::avatar()
{
    QFETCH(QString, photoUrl);
    QFETCH(bool, pictureShown);
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s);
    QVERIFY(!uid.isEmpty());
    QPixmap picture(40, 40);
    picture.fill(Qt::red);
    // Both URLs are cached beforehand. The https one is found after trimming, while the http one
    // proves that even a cached picture is refused for a plain-http photoUrl.
    window->imageCache.insert(u"https://pics.example.com/ada.png"_s, picture);
    window->imageCache.insert(u"http://pics.example.com/ada.png"_s, picture);
    backend->setData(u"users/"_s + uid, QJsonObject { { u"photoUrl"_s, photoUrl } });
    openProfile();

    const Card shown = card(*window);
    QVERIFY(shown.avatar);
    QCOMPARE(shown.avatar->pixmap().isNull(), !pictureShown);
    QCOMPARE(shown.avatar->text(), pictureShown ? QString() : u"VO"_s);
    // No GET to the picture host is recorded: the avatar comes from the cache or is not shown at
    // all.
    QCOMPARE(backend->count({ "GET", u"pics.example.com"_s, {} }), 0);
}

void tst_Profile::emailStatus_data()
{
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QByteArray>("lookupFailure"); // canned error body; empty: none
    QTest::addColumn<bool>("dropToken");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("verified") << true << QByteArray() << false << u"✓ Email verificata"_s
                              << u"color:#8ee0bd; font-size:10pt;"_s;
    QTest::newRow("not-verified") << false << QByteArray() << false << u"Email non verificata"_s
                                  << u"color:#ffd28e; font-size:10pt;"_s;
    // An unavailable status uses the same neutral style as the pending status.
    QTest::newRow("lookup-fails") << true << TestBackend::authErrorReply(u"INVALID_ID_TOKEN"_s)
                                  << false << u"Stato email non disponibile"_s
                                  << u"color:#b9d6ea; font-size:10pt;"_s;
    QTest::newRow("no-token") << true << QByteArray() << true << u"Stato email non disponibile"_s
                              << u"color:#b9d6ea; font-size:10pt;"_s;
}

void tst_Profile::emailStatus()
{
    QFETCH(bool, verified);
    QFETCH(QByteArray, lookupFailure);
    QFETCH(bool, dropToken);
    QFETCH(QString, status);
    QFETCH(QString, styleSheet);
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s, verified);
    QVERIFY(!uid.isEmpty());
    // Only the next lookup is answered with status 400 and the canned error body.
    if (!lookupFailure.isEmpty())
        backend->replyNext(lookup, 400, lookupFailure);
    // With the token cleared after sign-in, the page must still show the unavailable text without
    // raising a message box.
    if (dropToken)
        window->firebase.idToken.clear();
    MessageBoxCatcher boxes;
    openProfile();

    const Card shown = card(*window);
    QVERIFY(shown.status);
    QCOMPARE(shown.status->text(), status);
    QCOMPARE(shown.status->styleSheet(), styleSheet);
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Profile::emailStatusInLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("lookupFails");
    QTest::addColumn<QString>("status");
    QTest::newRow("verified-en") << u"en"_s << true << false << u"✓ Email verified"_s;
    QTest::newRow("not-verified-ru") << u"ru"_s << false << false << u"Почта не подтверждена"_s;
    // No pass follows a failed lookup: the text stays Italian until something else runs one.
    QTest::newRow("lookup-fails-en") << u"en"_s << true << true << u"Stato email non disponibile"_s;
}

void tst_Profile::emailStatusInLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, verified);
    QFETCH(bool, lookupFails);
    QFETCH(QString, status);
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s, verified);
    QVERIFY(!uid.isEmpty());
    // The language is set after sign-in and before the page is built, so the build and the pass
    // after it use it.
    window->language = language;
    if (lookupFails)
        backend->replyNext(lookup, 400, TestBackend::authErrorReply(u"INVALID_ID_TOKEN"_s));
    // Answered only after the pass that follows the page build.
    backend->hold(lookup);
    window->showPage(u"Profilo"_s);
    QVERIFY(backend->waitForHeld());
    backend->release();
    QVERIFY(settle(*window));

    const Card shown = card(*window);
    QVERIFY(shown.status);
    QCOMPARE(shown.status->text(), status);
}

void tst_Profile::changeServerOpensHome()
{
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s);
    QVERIFY(!uid.isEmpty());
    openProfile();
    // Cleared after the page settled, so the final count covers only what the click causes, which
    // must be nothing.
    backend->clearRequests();

    formdriver::click(card(*window).changeServer);
    // Change server goes to Home but keeps the session: the localId and active server stay, the
    // Profilo entry stays visible and the sign-in entry stays hidden.
    QCOMPARE(window->currentPage, u"Home"_s);
    QCOMPARE(window->firebase.localId, uid);
    QCOMPARE(window->activeServer, u"alpha"_s);
    QPushButton *profileEntry = formdriver::pushButton(window->sidebar, u"Profilo"_s);
    QVERIFY(profileEntry && profileEntry->isVisibleTo(window.get()));
    QVERIFY(!formdriver::pushButton(window->sidebar, u"Accedi"_s)->isVisibleTo(window.get()));
    QVERIFY(settle(*window));
    QCOMPARE(backend->requests().size(), 0);
}

void tst_Profile::staleReplies_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("replies"); // all replies due once the change is made
    QTest::addColumn<QString>("finalName"); // on the page shown at the end; empty: no card
    QTest::newRow("page-left") << u"leave"_s << 3 << QString();
    QTest::newRow("page-rebuilt") << u"refresh"_s << 4 << u"Prima"_s;
    QTest::newRow("other-user") << u"other-user"_s << 3 << u"Seconda"_s;
}

void tst_Profile::staleReplies()
{
    QFETCH(QString, change);
    QFETCH(int, replies);
    QFETCH(QString, finalName);
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s, true);
    QVERIFY(!uid.isEmpty());
    backend->setData(u"users/"_s + uid, QJsonObject { { u"displayName"_s, u"Prima"_s } });
    // The second user's record, read only in the other-user row once localId is switched to u-bea.
    backend->setData(u"users/u-bea"_s, QJsonObject { { u"displayName"_s, u"Seconda"_s } });
    backend->hold(userGet);
    backend->hold(lookup);
    window->showPage(u"Profilo"_s);
    QVERIFY(backend->waitForHeld(2));

    const Card old = card(*window);
    // Tracked with QPointer so the handler can tell whether the old labels were deleted before the
    // late replies arrived.
    const QPointer<QLabel> oldName = old.name;
    const QPointer<QLabel> oldStatus = old.status;
    bool done = false;
    // Inside an event handler, as under a nested event loop, the old labels still exist when
    // the late replies arrive.
    QTimer::singleShot(0, window.get(), [&] {
        if (change == u"leave") {
            window->showPage(u"Inbox"_s);
        } else if (change == u"refresh") {
            formdriver::click(old.refresh);
        } else {
            window->signOut();
            window->firebase.localId = u"u-bea"_s;
            window->firebase.email = u"bea@example.com"_s;
            window->activeServer = u"alpha"_s;
            window->showPage(u"Profilo"_s);
        }
        backend->release();
        // Waits inside this handler for every due reply. The old labels must then still show their
        // pending texts, proving no stale reply wrote into them.
        QVERIFY(signedin::waitInPlaceForReplies(*window, u"/"_s, replies));
        QVERIFY(oldName && oldStatus);
        QCOMPARE(oldName->text(), u"ada"_s);
        QCOMPARE(oldStatus->text(), u"Verifica email in corso…"_s);
        done = true;
    });
    // Spins the event loop until the single-shot handler has run all its checks.
    QTRY_VERIFY(done);
    QVERIFY(settle(*window));
    formdriver::dropOldPages();

    const Card shown = card(*window);
    // After leaving the page, no card remains and finalName is empty. Otherwise the name comes
    // from the record the current page asked for: Prima on rebuild, Seconda for the other user.
    QCOMPARE(shown.name ? shown.name->text() : QString(), finalName);
}

QTEST_MAIN(tst_Profile)
#include "tst_profile.moc"
