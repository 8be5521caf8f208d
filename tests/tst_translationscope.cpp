// The translation pass over part of the window: what a page build and its replies put on the
// screen ends up exactly as one pass over the whole window would leave it, in every language,
// also when the language changes while the replies are still coming in.

#include "datarows.h"
#include "formdriver.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/slicedwork.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString server = u"alpha"_s;
const QString pageDetail = u"dettaglio"_s; // not a page key: the detail page of trip t1

QJsonObject trips()
{
    return {
        { u"t1"_s,
            QJsonObject { { u"destination"_s, u"Lisbona"_s }, { u"serverName"_s, server },
                { u"startDate"_s, u"2025-05-02"_s }, { u"endDate"_s, u"2025-05-06"_s },
                { u"description"_s, u"Tram, fado e pastéis."_s }, { u"pricePP"_s, 640 } } },
        // No field but the server: every fixed text of the card shows.
        { u"t2"_s, QJsonObject { { u"serverName"_s, server } } },
        // Backend data equal to a dictionary key is translated like an interface text.
        { u"t3"_s, QJsonObject { { u"destination"_s, u"Chat"_s }, { u"serverName"_s, server } } },
        { u"t4"_s,
            QJsonObject { { u"destination"_s, u"Altrove"_s }, { u"serverName"_s, u"beta"_s } } },
    };
}

// The backend as the pages of one signed-in user find it: t1 booked, t2 a favourite, a
// profile, one mail and two servers to sign in to.
void fill(TestBackend &backend, const QString &uid)
{
    backend.setData(u"publicTrips"_s, trips());
    backend.setData(u"publicServers"_s,
        QJsonObject { { u"alpha"_s, QJsonObject { { u"name"_s, u"Alpha"_s } } },
            { u"beta"_s, QJsonObject { { u"name"_s, u"Beta"_s } } } });
    if (uid.isEmpty())
        return;
    backend.setData(u"bookings/t1/"_s + uid, true);
    backend.setData(u"favorites/"_s + uid + u"/t2"_s, true);
    backend.setData(u"users/"_s + uid + u"/displayName"_s, u"Chat"_s);
    backend.setData(u"users/"_s + uid + u"/mail/m1"_s,
        QJsonObject { { u"sender"_s, u"VOMU"_s }, { u"subject"_s, u"Benvenuto"_s },
            { u"body"_s, u"Buon viaggio"_s } });
}

// Every text that a pass may write, widget by widget in tree order: label and button texts,
// placeholders, tab titles, tool tips, and the items of every combo box with their tool tips.
QStringList shownTexts(Window &window)
{
    QStringList lines;
    const auto widgets = window.findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        QString line = QString::fromLatin1(widget->metaObject()->className());
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            line += u" text:"_s + label->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            line += u" text:"_s + button->text();
        } else if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
            line += u" placeholder:"_s + edit->placeholderText();
        } else if (const auto *tabs = qobject_cast<const QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                line += u" tab:"_s + tabs->tabText(i);
        } else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                line += u" item:"_s + combo->itemText(i) + u" tip:"_s
                    + combo->itemData(i, Qt::ToolTipRole).toString();
            }
        }
        if (!widget->toolTip().isEmpty())
            line += u" tooltip:"_s + widget->toolTip();
        lines << line;
    }
    return lines;
}

// The state reads of the card and detail buttons, but not the reads that pick a list's trips.
QList<RequestMatch> stateReads(const QString &uid)
{
    return { { "GET", u"firebaseio.com"_s, u"/bookings/"_s },
        { "GET", u"firebaseio.com"_s, u"/favorites/"_s + uid + u"/"_s } };
}

bool isList(const QString &page)
{
    return page == u"Viaggi"_s || page == u"Prenotazioni"_s || page == u"Preferiti"_s;
}

// What applyLanguage does to the window besides building the language page again.
void changeLanguage(Window &window, const QString &language)
{
    window.language = language;
    window.translateVisibleUi();
}

QList<QFrame *> cards(Window &window)
{
    return formdriver::pageArea(window)->findChildren<QFrame *>(u"tripCard"_s);
}

} // namespace

class tst_TranslationScope : public QObject, private FreshWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replyTextsAsWholePass_data();
    void replyTextsAsWholePass();
    void languageChangeDuringListFill_data();
    void languageChangeDuringListFill();
    void scopeGoneOrElsewhere();
    void leftPageLeftAlone();
};

void tst_TranslationScope::init()
{
    startWindow();
}

void tst_TranslationScope::cleanup()
{
    stopWindow();
}

void tst_TranslationScope::replyTextsAsWholePass_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("changedWhileLoading");
    // A text of the page that shows only once its replies are in, as the language gives it.
    QTest::addColumn<QString>("answered");

    struct Page
    {
        const char *key;
        QStringList answered; // it, en, ru, pl
    };
    // The server lists of the sign-in forms and the booking button of a booked trip.
    const QStringList chooseServer = { u"Seleziona un server..."_s, u"Select a server..."_s,
        u"Выберите сервер..."_s, u"Wybierz serwer..."_s };
    const QStringList booked = { u"✓  Annulla prenotazione"_s, u"✓  Cancel booking"_s,
        u"✓  Отменить бронирование"_s, u"✓  Anuluj rezerwację"_s };
    const QList<Page> pages = {
        { "Accedi", chooseServer },
        { "Registrati", chooseServer },
        { "Home", chooseServer },
        { "Lingua",
            { u"Scegli la lingua desiderata"_s, u"Choose your preferred language"_s,
                u"Выберите язык интерфейса"_s, u"Wybierz preferowany język"_s } },
        { "Viaggi", { u"▣  Prenota"_s, u"▣  Book"_s, u"▣  Забронировать"_s, u"▣  Rezerwuj"_s } },
        { "Prenotazioni", booked },
        { "Preferiti",
            { u"♥  Rimuovi dai preferiti"_s, u"♥  Remove from favorites"_s,
                u"♥  Удалить из избранного"_s, u"♥  Usuń z ulubionych"_s } },
        { "Inbox", { u"Inbox"_s, u"Inbox"_s, u"Входящие"_s, u"Odebrane"_s } },
        // The display name "Chat" comes with the profile reply.
        { "Profilo", { u"Chat"_s, u"Chat"_s, u"Чат"_s, u"Czat"_s } },
        { "dettaglio", booked },
    };
    const QStringList languages = { u"it"_s, u"en"_s, u"ru"_s, u"pl"_s };
    for (const Page &page : pages) {
        // The language page waits for no reply.
        const QList<bool> variants =
            qstrcmp(page.key, "Lingua") == 0 ? QList<bool> { false } : QList<bool> { false, true };
        for (int i = 0; i < languages.size(); ++i) {
            for (const bool changed : variants) {
                QTest::addRow("%s-%s%s", QString::fromLatin1(page.key).toLower().toLatin1().data(),
                    languages.at(i).toLatin1().data(), changed ? "-changed-while-loading" : "")
                    << QString::fromLatin1(page.key) << languages.at(i) << changed
                    << page.answered.at(i);
            }
        }
    }
}

void tst_TranslationScope::replyTextsAsWholePass()
{
    QFETCH(QString, page);
    QFETCH(QString, language);
    QFETCH(bool, changedWhileLoading);
    QFETCH(QString, answered);

    const bool signedIn =
        page != u"Accedi"_s && page != u"Registrati"_s && page != u"Home"_s && page != u"Lingua"_s;
    QString uid;
    if (signedIn) {
        uid = signedin::signIn(*window, *backend, u"ada@example.com"_s, true, server);
        QVERIFY(!uid.isEmpty());
    }
    fill(*backend, uid);
    if (page == pageDetail) {
        // The detail page shows trips of the list last loaded.
        window->showPage(u"Viaggi"_s);
        QVERIFY(settle(*window));
    }

    // Changed while loading: the page is built in another language, its replies are held, and
    // the language changes before they come in. A list's trips come at once, so that its cards
    // are there to see the change while their buttons wait for their states.
    window->language = changedWhileLoading ? (language == u"it"_s ? u"ru"_s : u"it"_s) : language;
    const QList<RequestMatch> held = changedWhileLoading
        ? (isList(page) || page == pageDetail ? stateReads(uid) : QList<RequestMatch> { {} })
        : QList<RequestMatch> {};
    for (const RequestMatch &match : held)
        backend->hold(match);
    if (page == pageDetail)
        window->showTrip(u"t1"_s);
    else
        window->showPage(page);
    if (changedWhileLoading) {
        QVERIFY(backend->waitForHeld());
        if (isList(page))
            QTRY_VERIFY(!cards(*window).isEmpty());
        changeLanguage(*window, language);
        for (const RequestMatch &match : held)
            backend->release(match);
    }
    QVERIFY(settle(*window));
    formdriver::dropOldPages();

    const QStringList scoped = shownTexts(*window);
    QVERIFY2(scoped.join(u'\n').contains(answered), qPrintable(scoped.join(u'\n')));
    window->translateVisibleUi();
    QCOMPARE(scoped, shownTexts(*window));
}

void tst_TranslationScope::languageChangeDuringListFill_data()
{
    datarows::textRows("moment",
        { u"trips-reply-held"_s,
            // Some of the cards are built, the others are still to come.
            u"cards-being-built"_s,
            // The cards are built and their pass is queued but has not run yet.
            u"cards-pass-pending"_s, u"half-states-answered"_s, u"states-waiting"_s });
}

void tst_TranslationScope::languageChangeDuringListFill()
{
    QFETCH(QString, moment);
    // Enough cards that the list fills in several slices.
    constexpr int tripCount = 40;

    const QString uid = signedin::signIn(*window, *backend, u"ada@example.com"_s, true, server);
    QVERIFY(!uid.isEmpty());
    QJsonObject many;
    for (int i = 0; i < tripCount; ++i) {
        many.insert(u"trip%1"_s.arg(i, 2, 10, QLatin1Char('0')),
            QJsonObject { { u"destination"_s, u"Meta %1"_s.arg(i) }, { u"serverName"_s, server },
                { u"startDate"_s, u"2025-06-01"_s }, { u"pricePP"_s, 100 + i } });
    }
    backend->setData(u"publicTrips"_s, many);

    // The manager announces each reply just before its handler runs: a call queued then runs
    // right after that handler, before anything the handler queued.
    bool italianWhenChanged = false;
    int stateReplies = 0;
    const auto changeAfterHandler = [this] {
        QTimer::singleShot(0, this, [this] { changeLanguage(*window, u"en"_s); });
    };
    // Between two slices of the fill, while it has built some of the cards.
    QTimer midFill;
    connect(&midFill, &QTimer::timeout, this, [&] {
        const qsizetype built = cards(*window).size();
        if (built == 0 || built == tripCount)
            return;
        midFill.stop();
        italianWhenChanged = true;
        changeLanguage(*window, u"en"_s);
    });
    const QMetaObject::Connection marker = connect(&window->firebase.network,
        &QNetworkAccessManager::finished, this, [&, changeAfterHandler](QNetworkReply *reply) {
            const QString path = reply->url().path();
            if (moment == u"cards-being-built"_s && path == u"/publicTrips.json"_s)
                midFill.start(0);
            // When the last card is in, before the pass that the fill queued for it.
            if (moment == u"cards-pass-pending"_s && path == u"/publicTrips.json"_s) {
                QTimer::singleShot(0, this, [&] {
                    auto *work = formdriver::pageArea(*window)->findChild<SlicedWork *>();
                    QVERIFY(work);
                    connect(work, &SlicedWork::finished, this, [&] {
                        const auto built = cards(*window);
                        italianWhenChanged = built.size() == tripCount
                            && formdriver::pushButton(built.last(), u"Visualizza dettagli"_s);
                        changeLanguage(*window, u"en"_s);
                    });
                });
            }
            const bool state = path.startsWith(u"/bookings/"_s)
                || path.startsWith(u"/favorites/"_s + uid + u"/"_s);
            if (moment == u"half-states-answered"_s && state && ++stateReplies == tripCount)
                changeAfterHandler();
        });

    const RequestMatch tripsRead { "GET", u"firebaseio.com"_s, u"/publicTrips"_s };
    const QList<RequestMatch> held = moment == u"trips-reply-held"_s
        ? QList<RequestMatch> { tripsRead }
        : moment == u"states-waiting"_s ? stateReads(uid)
                                        : QList<RequestMatch> {};
    for (const RequestMatch &match : held)
        backend->hold(match);
    window->showPage(u"Viaggi"_s);
    if (!held.isEmpty()) {
        QVERIFY(backend->waitForHeld());
        changeLanguage(*window, u"en"_s);
        backend->release();
    }
    QVERIFY(settle(*window));
    disconnect(marker);
    QCOMPARE(window->language, u"en"_s);
    if (moment == u"cards-pass-pending"_s || moment == u"cards-being-built"_s)
        QVERIFY(italianWhenChanged);

    const auto shown = cards(*window);
    QCOMPARE(shown.size(), tripCount);
    for (QFrame *card : shown) {
        QVERIFY(card->updatesEnabled());
        for (const QString &text : { u"View details"_s, u"▣  Book"_s, u"♡  Add to favorites"_s })
            QVERIFY2(formdriver::pushButton(card, text), qPrintable(text));
        QStringList labels;
        const auto all = card->findChildren<QLabel *>();
        for (const QLabel *label : all)
            labels << label->text();
        QVERIFY2(labels.contains(u"PRICE PER PERSON"_s), qPrintable(labels.join(u", "_s)));
        QVERIFY2(labels.contains(u"✈  Organizer: alpha"_s), qPrintable(labels.join(u", "_s)));
    }
    const QStringList scoped = shownTexts(*window);
    window->translateVisibleUi();
    QCOMPARE(scoped, shownTexts(*window));
}

void tst_TranslationScope::scopeGoneOrElsewhere()
{
    window->language = u"en"_s;
    // A card that never reached the window is out of the whole pass's reach, and so of a
    // scoped one; a scope deleted before its pass runs is skipped.
    auto *outside = new QLabel(u"Visualizza dettagli"_s);
    const std::unique_ptr<QLabel> keep(outside);
    auto *gone = new QLabel(u"Visualizza dettagli"_s);
    window->pageLayout->addWidget(gone);
    auto *inside = new QLabel(u"Visualizza dettagli"_s);
    window->pageLayout->addWidget(inside);
    window->scheduleTranslation(outside);
    window->scheduleTranslation(gone);
    window->scheduleTranslation(inside);
    delete gone;
    QTRY_COMPARE(inside->text(), u"View details"_s);
    QCOMPARE(outside->text(), u"Visualizza dettagli"_s);
    QVERIFY(!outside->property("vomuOriginalText").isValid());

    // A pass over the whole window asked for meanwhile covers every scope.
    inside->setText(u"▣  Prenota"_s);
    window->accountLabel->setText(u"Ospite"_s);
    window->scheduleTranslation(inside);
    window->scheduleTranslation();
    QTRY_COMPARE(window->accountLabel->text(), u"Guest"_s);
    QCOMPARE(inside->text(), u"▣  Book"_s);
}

// A page that has been left waits to be deleted just as it was left: neither a pass queued
// for it while it was shown nor one over the whole window rewrites it.
void tst_TranslationScope::leftPageLeftAlone()
{
    window->language = u"en"_s;
    window->showPage(u"Registrati"_s);
    const QPointer<QLabel> heading =
        qobject_cast<QLabel *>(window->pageLayout->itemAt(0)->widget());
    QVERIFY(heading);
    window->scheduleTranslation(heading);
    window->showPage(u"Lingua"_s);
    window->translateVisibleUi();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    auto *shown = qobject_cast<QLabel *>(window->pageLayout->itemAt(0)->widget());
    QCOMPARE(shown->text(), u"Language"_s);
    QVERIFY(heading);
    QCOMPARE(heading->text(), u"Registrati"_s);
}

QTEST_MAIN(tst_TranslationScope)

#include "tst_translationscope.moc"
