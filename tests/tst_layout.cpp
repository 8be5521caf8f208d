// Every page at the smallest size the window allows, in every language: nothing laid over
// anything else, no button squeezed below its size hint, no text cut. Each page is also saved
// as a PNG for review.

#include "formdriver.h"
#include "layoutcheck.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "pngbody.h"
#include "signedin.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace formdriver;
using namespace pagewalk;

namespace {

const QString email = u"teresa.lombardi@example.com"_s;
const QString password = u"montagne-2025"_s;
const QUrl widePicture(u"https://pictures.vomu.test/wide.png"_s);
const QUrl tallPicture(u"https://pictures.vomu.test/tall.png"_s);

// Trips with pictures of odd shapes, the longest texts a page shows in each of its places, a
// booking, a favourite, a chat and mail.
QString seed(TestBackend &backend)
{
    backend.setData(u"publicServers"_s,
        QJsonObject { { u"alpha"_s,
            QJsonObject {
                { u"name"_s, u"Alpha Travel Network"_s }, { u"serverName"_s, u"alpha"_s } } } });
    const auto trip = [](const QString &destination, const QUrl &picture,
                          const QString &description) {
        return QJsonObject { { u"destination"_s, destination }, { u"serverName"_s, u"alpha"_s },
            { u"startDate"_s, u"2025-10-03"_s }, { u"endDate"_s, u"2025-10-16"_s },
            { u"pricePP"_s, 12450 }, { u"description"_s, description },
            { u"imageUrl"_s, picture.toString() } };
    };
    backend.setData(u"publicTrips"_s,
        QJsonObject {
            { u"trip-amalfi"_s,
                trip(u"Costa Amalfitana"_s, widePicture,
                    u"Positano, Ravello e Amalfi in barca, con una sera di musica a Villa "
                    u"Rufolo e una cena sul mare."_s) },
            { u"trip-oslo"_s, trip(u"Oslo"_s, tallPicture, u"Fiordi e musei."_s) },
        });
    backend.setPicture(widePicture, pngbody::png(2400, 500, Qt::darkCyan));
    backend.setPicture(tallPicture, pngbody::png(300, 800, Qt::darkYellow));

    const QString uid = backend.addUser(email, password, true);
    backend.setData(u"users/"_s + uid,
        QJsonObject { { u"displayName"_s, u"Teresa Lombardi"_s },
            { u"photoUrl"_s, tallPicture.toString() },
            { u"servers"_s, QJsonObject { { u"alpha"_s, true } } },
            { u"mail"_s,
                QJsonObject { { u"m1"_s,
                    QJsonObject { { u"sender"_s, u"Staff VOMU"_s },
                        { u"subject"_s, u"Benvenuta"_s },
                        { u"body"_s, u"Il tuo account è attivo."_s } } } } } });
    backend.setData(u"favorites/"_s + uid, QJsonObject { { u"trip-amalfi"_s, true } });
    backend.setData(u"bookings/trip-amalfi/"_s + uid, true);
    const qint64 morning = QDateTime(QDate(2025, 9, 1), QTime(8, 30)).toMSecsSinceEpoch();
    backend.setData(u"tripChats/trip-amalfi/messages"_s,
        QJsonObject {
            { u"m1"_s,
                QJsonObject { { u"senderId"_s, u"someone-else"_s }, { u"senderName"_s, u"Marco"_s },
                    { u"text"_s,
                        u"Ci vediamo al porto di Positano alle nove, davanti alla "
                        u"biglietteria dei traghetti?"_s },
                    { u"timestamp"_s, morning } } },
            { u"m2"_s,
                QJsonObject { { u"senderId"_s, uid }, { u"text"_s, u"Perfetto!"_s },
                    { u"timestamp"_s, morning + 60000 } } },
        });
    return uid;
}

// Lets the window take the smallest size it allows, which may change as the page lays out.
bool shrinkToMinimum(Window &window)
{
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        if (window.size() == window.minimumSize())
            return true;
        window.resize(window.minimumSize());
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

} // namespace

class tst_Layout : public QObject
{
    Q_OBJECT

private slots:
    void everyPageAtSmallestSize_data();
    void everyPageAtSmallestSize();
    void longWordNeverWidensWindow_data();
    void longWordNeverWidensWindow();
};

void tst_Layout::everyPageAtSmallestSize_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("italian") << u"it"_s;
    QTest::newRow("english") << u"en"_s;
    QTest::newRow("russian") << u"ru"_s;
    QTest::newRow("polish") << u"pl"_s;
}

void tst_Layout::everyPageAtSmallestSize()
{
    QFETCH(QString, language);

    WindowEnvironment env;
    env.settings.setValue(u"language"_s, language);
    seed(env.backend);
    MessageBoxCatcher boxes;
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString artifacts; // where the pages are saved, as a prefix of the file names
    const QString base = qEnvironmentVariable("VOMU_ARTIFACTS_DIR");
    if (!base.isEmpty() && QDir().mkpath(base + u"/layout"_s))
        artifacts = base + u"/layout/"_s + language + u'-';
    QStringList failures;
    const auto look = [&](const QString &page) {
        if (!settleAll(window) || !shrinkToMinimum(window)) {
            failures << page + u": the window never settled"_s;
            return;
        }
        if (!artifacts.isEmpty())
            window.grab().save(artifacts + page + u".png"_s);
        QStringList problems = layoutcheck::problems(&window);
        // The Home banner shows the whole width of its picture, its lettering included.
        // (It has no meta-object of its own, so findChild cannot tell it from other widgets.)
        const auto widgets = pageArea(window)->findChildren<QWidget *>();
        for (const QWidget *widget : widgets) {
            const auto *banner = dynamic_cast<const VomuBanner *>(widget);
            if (banner && banner->isVisible()
                && banner->width() * banner->banner.height()
                    < banner->height() * banner->banner.width())
                problems << u"the banner cuts off the sides of its picture"_s;
        }
        for (const QString &problem : problems)
            failures << page + u" at %1×%2: "_s.arg(window.width()).arg(window.height()) + problem;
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
    type(field(form, u"Email"_s), email);
    type(field(form, u"Password"_s), password);
    QVERIFY(chooseServer(servers, u"alpha"_s));
    click(button(form, u"Login"_s));
    QTRY_COMPARE(window.currentPage, u"Home"_s);
    look(u"home"_s);
    QVERIFY(openPage(window, u"Viaggi"_s));
    look(u"viaggi"_s);
    auto *list = pageArea(window)->findChild<QListWidget *>();
    QVERIFY(list && list->count() == 2);
    doubleClickRow(list, 0);
    QCOMPARE(window.currentTripKey, u"trip-amalfi"_s);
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
    QCOMPARE(window.currentTripKey, u"trip-oslo"_s);
    QVERIFY(openPage(window, u"Chat"_s));
    look(u"chat-vuota"_s);

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QVERIFY(boxes.boxes.isEmpty());
}

void tst_Layout::longWordNeverWidensWindow_data()
{
    QTest::addColumn<bool>("detail"); // the detail page, else the trip list's card
    QTest::newRow("card") << false;
    QTest::newRow("detail") << true;
}

// A trip's description is written by users: a link in it must not make the window wider.
void tst_Layout::longWordNeverWidensWindow()
{
    QFETCH(bool, detail);

    const auto smallestWidth = [detail](const QString &description) {
        WindowEnvironment env;
        env.backend.setData(u"publicTrips"_s,
            QJsonObject { { u"trip-1"_s,
                QJsonObject { { u"destination"_s, u"Oslo"_s }, { u"serverName"_s, u"alpha"_s },
                    { u"description"_s, description } } } });
        Window window;
        if (signedin::signIn(window, env.backend, u"ada@example.com"_s).isEmpty())
            return -1;
        window.show();
        window.showPage(u"Viaggi"_s);
        if (!QTest::qWaitForWindowExposed(&window) || !settleAll(window))
            return -1;
        if (detail)
            window.showTrip(u"trip-1"_s);
        return settleAll(window) && shrinkToMinimum(window) ? window.width() : -1;
    };
    const int ordinary = smallestWidth(u"Fiordi e musei."_s);
    QVERIFY(ordinary > 0);
    QCOMPARE(
        smallestWidth(u"Prenota su https://viaggi.example.com/"_s + QString(300, u'x')), ordinary);
}

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
