// Every page, signed out and in, in every language, with ordinary and with very long data: at the
// window's least size and at 1180 × 680 nothing lies over anything else, no text of the
// program's own is cut and every control can be reached; the sidebar stays 250 px wide and no
// page changes the window's size. The pages at 1180 × 680 are saved as PNGs for review.

#include "formdriver.h"
#include "layoutcheck.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "pngbody.h"
#include "signedin.h"
#include "windowenvironment.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace formdriver;
using namespace pagewalk;

namespace {

const QString password = u"montagne-2025"_s;
const QUrl widePicture(u"https://pictures.vomu.test/wide.png"_s);
const QUrl tallPicture(u"https://pictures.vomu.test/tall.png"_s);

// What the backend holds for one walk: ordinary texts, or the longest that users write.
struct Fixture
{
    QString email;
    QString displayName;
    QString server;
    QString serverName;
    QString title;
    QString otherTitle;
    QString startDate;
    QString endDate;
    QVariant price;
    QString description;
    QString sender;
    QString chatText;
    QString mailSender;
    QString mailSubject;
    QString mailBody;

    // Texts from outside the program, which a label may cut short.
    QStringList outside() const
    {
        return { email, displayName, server, serverName, title, otherTitle, startDate, endDate,
            price.toString(), description, sender, chatText, mailSender, mailSubject, mailBody };
    }
};

Fixture ordinary()
{
    return { u"teresa.lombardi@example.com"_s, u"Teresa Lombardi"_s, u"alpha"_s,
        u"Alpha Travel Network"_s, u"Costa Amalfitana"_s, u"Oslo"_s, u"2025-10-03"_s,
        u"2025-10-16"_s, 12450,
        u"Positano, Ravello e Amalfi in barca, con una sera di musica a Villa Rufolo e una cena "
        u"sul mare."_s,
        u"Marco"_s,
        u"Ci vediamo al porto di Positano alle nove, davanti alla biglietteria dei traghetti?"_s,
        u"Staff VOMU"_s, u"Benvenuta"_s, u"Il tuo account è attivo."_s };
}

Fixture longest()
{
    const QString link = u"https://viaggi.example.com/"_s + QString(300, u'x');
    return { // 60 characters each
        u"bartolomea.vittoria.castelfranco-dellagherardesca@example.it"_s,
        u"Massimilianaalessandrakonstantinopoulouwojciechowskaferraris"_s,
        u"associazione-escursionisti-appennino-tosco-emiliano-sezione-nord"_s,
        u"Associazione Escursionisti dell'Appennino Tosco-Emiliano, Sezione Nord e Garfagnana"_s,
        // 110 characters with blanks, then a single word of 58 letters
        u"Tour panoramico delle Dolomiti, del Lago di Garda e delle colline del Prosecco con "
        u"degustazioni nelle cantine."_s,
        u"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch"_s,
        u"sabato 3 ottobre 2025, ritrovo alle sette e mezza in piazza della stazione"_s,
        u"venerdì 16 ottobre 2025, rientro previsto in serata"_s,
        u"123456789012345678901234567890 da concordare con l'organizzatore"_s,
        u"Prenota su "_s + link + u" prima del 30 settembre, i posti sono pochi."_s,
        u"Massimilianaalessandrakonstantinopoulouwojciechowskafederica"_s,
        u"Ecco il programma completo, con gli orari di tutte le tappe: "_s + link
            + u" e una mappa."_s,
        u"ufficio-prenotazioni-internazionali-e-servizi-clienti-vomu@example.com"_s,
        u"Conferma della prenotazione per il tour panoramico delle Dolomiti, del Lago di Garda "
        u"e delle colline"_s,
        u"Il tuo biglietto è qui: "_s + link
    };
}

void seed(TestBackend &backend, const Fixture &data)
{
    backend.setData(u"publicServers"_s,
        QJsonObject { { data.server,
            QJsonObject { { u"name"_s, data.serverName }, { u"serverName"_s, data.server } } } });
    const auto trip = [&data](const QString &destination, const QUrl &picture) {
        return QJsonObject { { u"destination"_s, destination }, { u"serverName"_s, data.server },
            { u"startDate"_s, data.startDate }, { u"endDate"_s, data.endDate },
            { u"pricePP"_s, QJsonValue::fromVariant(data.price) },
            { u"description"_s, data.description }, { u"imageUrl"_s, picture.toString() } };
    };
    backend.setData(u"publicTrips"_s,
        QJsonObject { { u"trip-1"_s, trip(data.title, widePicture) },
            { u"trip-2"_s, trip(data.otherTitle, tallPicture) } });
    backend.setPicture(widePicture, pngbody::png(2400, 500, Qt::darkCyan));
    backend.setPicture(tallPicture, pngbody::png(300, 800, Qt::darkYellow));

    const QString uid = backend.addUser(data.email, password, true);
    backend.setData(u"users/"_s + uid,
        QJsonObject { { u"displayName"_s, data.displayName },
            { u"photoUrl"_s, tallPicture.toString() },
            { u"servers"_s, QJsonObject { { data.server, true } } },
            { u"mail"_s,
                QJsonObject { { u"m1"_s,
                    QJsonObject { { u"sender"_s, data.mailSender },
                        { u"subject"_s, data.mailSubject }, { u"body"_s, data.mailBody } } } } } });
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"trip-1"_s, true } });
    backend.setData(u"bookings/trip-1/"_s + uid, true);
    const qint64 morning = QDateTime(QDate(2025, 9, 1), QTime(8, 30)).toMSecsSinceEpoch();
    backend.setData(u"tripChats/trip-1/messages"_s,
        QJsonObject {
            { u"m1"_s,
                QJsonObject { { u"senderId"_s, u"someone-else"_s },
                    { u"senderName"_s, data.sender }, { u"text"_s, data.chatText },
                    { u"timestamp"_s, morning } } },
            { u"m2"_s,
                QJsonObject { { u"senderId"_s, uid }, { u"text"_s, data.chatText },
                    { u"timestamp"_s, morning + 60000 } } },
        });
}

// Lets the window take a size, which it may refuse while the page still lays out.
bool resizeTo(Window &window, const QSize &size)
{
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        if (window.size() == size.expandedTo(window.minimumSize()))
            return window.size() == size;
        window.resize(size);
    }
    return false;
}

// Widgets by their Italian source, which the translation pass keeps on them.
QLineEdit *field(QWidget *root, const QString &placeholder)
{
    const auto edits = root->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (edit->property("vomuOriginalPlaceholder").toString() == placeholder)
            return edit;
    }
    return nullptr;
}

QPushButton *button(QWidget *root, const QString &text)
{
    const auto buttons = root->findChildren<QPushButton *>();
    for (QPushButton *candidate : buttons) {
        if (candidate->property("vomuOriginalText").toString() == text)
            return candidate;
    }
    return nullptr;
}

// The Home banner shows the whole width of its picture, its lettering included. (It has no
// meta-object of its own, so findChild cannot tell it from other widgets.)
bool bannerCut(Window &window)
{
    const auto widgets = pageArea(window)->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        const auto *banner = dynamic_cast<const VomuBanner *>(widget);
        if (banner && banner->isVisible()
            && banner->width() * banner->banner.height()
                < banner->height() * banner->banner.width())
            return true;
    }
    return false;
}

// Where a page is wider than what shows it: area, or a scroll area inside it, could scroll
// sideways, or holds in its view a widget (its content, a list's card) that reaches past it.
QStringList widerThanView(QAbstractScrollArea *area)
{
    QList<QAbstractScrollArea *> areas = area->findChildren<QAbstractScrollArea *>();
    areas.prepend(area);
    QStringList found;
    for (const QAbstractScrollArea *inner : std::as_const(areas)) {
        if (!inner->isVisible())
            continue;
        if (const int sideways = inner->horizontalScrollBar()->maximum(); sideways > 0)
            found << layoutcheck::describe(inner) + u" scrolls %1 px sideways"_s.arg(sideways);
        const QWidget *view = inner->viewport();
        const auto shown = view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (const QWidget *widget : shown) {
            if (widget->isVisible()
                && (widget->x() < 0 || widget->geometry().right() >= view->width()))
                found << layoutcheck::describe(widget)
                        + u" spans %1 to %2 in a view %3 px wide"_s.arg(widget->x())
                              .arg(widget->geometry().right())
                              .arg(view->width());
        }
    }
    return found;
}

} // namespace

class tst_Layout : public QObject
{
    Q_OBJECT

private slots:
    void everyPage_data();
    void everyPage();
    void longWordNeverWidensPage_data();
    void longWordNeverWidensPage();
};

void tst_Layout::everyPage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("longTexts");
    for (const char *language : { "it", "en", "ru", "pl" }) {
        QTest::addRow("%s", language) << QString::fromLatin1(language) << false;
        QTest::addRow("%s-long-texts", language) << QString::fromLatin1(language) << true;
    }
}

void tst_Layout::everyPage()
{
    QFETCH(QString, language);
    QFETCH(bool, longTexts);

    WindowEnvironment env;
    env.settings.setValue(u"language"_s, language);
    const Fixture data = longTexts ? longest() : ordinary();
    seed(env.backend, data);
    const QStringList outside = data.outside();
    const layoutcheck::OutsideText isOutside = [&outside](const QString &text) {
        return std::any_of(outside.cbegin(), outside.cend(),
            [&text](const QString &datum) { return text.contains(datum); });
    };
    MessageBoxCatcher boxes;
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A laptop's screen: the user makes the window as short as this.
    const QSize chosen(1180, 680);
    QVERIFY(resizeTo(window, chosen));

    QString artifacts; // where the pages are saved, as a prefix of the file names
    const QString base = qEnvironmentVariable("VOMU_ARTIFACTS_DIR");
    if (!base.isEmpty() && QDir().mkpath(base + u"/layout"_s))
        artifacts = base + u"/layout/"_s + QString::fromLatin1(QTest::currentDataTag()) + u'-';
    QStringList failures;
    QSize least; // the same on every page
    const auto look = [&](const QString &page) {
        if (!settleAll(window)) {
            failures << page + u": the window never settled"_s;
            return;
        }
        if (window.size() != chosen)
            failures << page
                    + u": the page made the window %1×%2"_s.arg(window.width())
                          .arg(window.height());
        if (least.isEmpty())
            least = window.minimumSize();
        else if (window.minimumSize() != least)
            failures << page
                    + u": the least size is %1×%2"_s.arg(window.minimumWidth())
                          .arg(window.minimumHeight());
        for (const QSize &size : { chosen, least }) {
            const QString at = page + u" at %1×%2: "_s.arg(size.width()).arg(size.height());
            if (!resizeTo(window, size)) {
                failures << at + u"the window cannot take that size"_s;
                continue;
            }
            if (size == chosen && !artifacts.isEmpty())
                window.grab().save(artifacts + page + u".png"_s);
            if (window.sidebar->width() != 250)
                failures << at + u"the sidebar is %1 px wide"_s.arg(window.sidebar->width());
            QStringList problems = layoutcheck::problems(&window, isOutside);
            problems << layoutcheck::unreachable(&window);
            if (bannerCut(window))
                problems << u"the banner cuts off the sides of its picture"_s;
            for (const QString &problem : std::as_const(problems))
                failures << at + problem;
        }
        if (!resizeTo(window, chosen))
            failures << page + u": the window did not take its size back"_s;
    };

    // Signed out: the sign-in page comes first.
    QComboBox *servers = serverBox(pageArea(window));
    QVERIFY(servers && waitForServers(servers));
    look(u"accedi"_s);
    QVERIFY(openPage(window, u"Registrati"_s));
    look(u"registrati"_s);
    QVERIFY(openPage(window, u"Lingua"_s));
    look(u"lingua-uscito"_s);
    window.showPage(u"Home"_s);
    look(u"home-accedi"_s);
    auto *tabs = pageArea(window)->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    look(u"home-registrati"_s);

    // Signed in through the form, then every page.
    QVERIFY(openPage(window, u"Accedi"_s));
    QWidget *form = pageArea(window);
    servers = serverBox(form);
    QVERIFY(servers && waitForServers(servers));
    type(field(form, u"Email"_s), data.email);
    type(field(form, u"Password"_s), password);
    QVERIFY(chooseServer(servers, data.server));
    click(button(form, u"Login"_s));
    QTRY_COMPARE(window.currentPage, u"Home"_s);
    look(u"home"_s);
    QVERIFY(openPage(window, u"Viaggi"_s));
    look(u"viaggi"_s);
    auto *list = pageArea(window)->findChild<QListWidget *>();
    QVERIFY(list && list->count() == 2);
    doubleClickRow(list, 0);
    QCOMPARE(window.currentTripKey, u"trip-1"_s);
    look(u"dettaglio"_s);
    for (const QString &page :
        { u"Preferiti"_s, u"Prenotazioni"_s, u"Chat"_s, u"Inbox"_s, u"Profilo"_s, u"Lingua"_s }) {
        QVERIFY(openPage(window, page));
        look(page.toLower());
    }
    // A chat without messages shows a line of its own.
    QVERIFY(openPage(window, u"Viaggi"_s));
    list = pageArea(window)->findChild<QListWidget *>();
    QVERIFY(list && list->count() == 2);
    doubleClickRow(list, 1);
    QCOMPARE(window.currentTripKey, u"trip-2"_s);
    look(u"dettaglio-2"_s);
    QVERIFY(openPage(window, u"Chat"_s));
    look(u"chat-vuota"_s);

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Layout::longWordNeverWidensPage_data()
{
    QTest::addColumn<bool>("detail"); // the detail page, else the trip list's card
    QTest::newRow("card") << false;
    QTest::newRow("detail") << true;
}

// A trip's description is written by users: a link in it must not make the page wider than the
// area that shows it, which would cut the page at the side, as pages scroll only vertically.
void tst_Layout::longWordNeverWidensPage()
{
    QFETCH(bool, detail);
    const QString description = u"Prenota su https://viaggi.example.com/"_s + QString(300, u'x');
    WindowEnvironment env;
    env.backend.setData(u"publicTrips"_s,
        QJsonObject { { u"trip-1"_s,
            QJsonObject { { u"destination"_s, u"Oslo"_s }, { u"serverName"_s, u"alpha"_s },
                { u"description"_s, description } } } });
    Window window;
    QVERIFY(!signedin::signIn(window, env.backend, u"ada@example.com"_s).isEmpty());
    window.show();
    window.showPage(u"Viaggi"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(settleAll(window));
    if (detail)
        window.showTrip(u"trip-1"_s);
    QVERIFY(settleAll(window));
    QVERIFY(resizeTo(window, window.minimumSize()));
    QVERIFY(labelTexts(pageArea(window)).contains(description));

    const QStringList found =
        widerThanView(window.findChild<QAbstractScrollArea *>(u"mainScrollArea"_s));
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
