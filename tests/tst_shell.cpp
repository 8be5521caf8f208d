#include "messageboxes.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The window frame: start-up, the sidebar, page navigation and its access rules, sign-out,
// the page-building operations and the Home banner.
class tst_Shell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startsSignedOutOnSignInPage();
    void sidebarIcons_data();
    void sidebarIcons();
    void languageSetting_data();
    void languageSetting();

    void accessRules_data();
    void accessRules();
    void highlightRestylesButtons();
    void pageChangeStopsChatPollAndDropsOldPage();
    void signOutEndsSessionLocally();
    void wheelChangesOnlyChosenBox_data();
    void wheelChangesOnlyChosenBox();
    void newPageOpensAtTop_data();
    void newPageOpensAtTop();

    void buttonPixmapFollowsStemOrder_data();
    void buttonPixmapFollowsStemOrder();
    void decorateButton();
    void fieldDisplayText_data();
    void fieldDisplayText();
    void labelAppendsPlainText_data();
    void labelAppendsPlainText();
    void buttonAppendsAndRunsAction_data();
    void buttonAppendsAndRunsAction();
    void errorShowsPlainWarning_data();
    void errorShowsPlainWarning();

    void bannerPatch_data();
    void bannerPatch();
    void bannerCropsToFill();
    void bannerOnHomePage_data();
    void bannerOnHomePage();
    void bannerHidesPatchEdge_data();
    void bannerHidesPatchEdge();
    void bannerShowsAllLettering_data();
    void bannerShowsAllLettering();

    void renderFrame_data();
    void renderFrame();

private:
    std::unique_ptr<WindowEnvironment> environment;
};

namespace {

const QStringList signedOutEntries = { u"Accedi"_s, u"Registrati"_s, u"Lingua"_s };
const QStringList signedInEntries = { u"Home"_s, u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s,
    u"Chat"_s, u"Inbox"_s, u"Profilo"_s, u"Lingua"_s, u"Esci"_s };

// The sidebar's buttons in layout order.
QList<QPushButton *> sidebarButtons(const Window &window)
{
    QList<QPushButton *> buttons;
    QLayout *layout = sidebarLayout(window);
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

QPushButton *sidebarButton(const Window &window, const QString &text)
{
    const auto buttons = sidebarButtons(window);
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Texts of the sidebar entries a user would see once the window is shown.
QStringList visibleEntries(const Window &window)
{
    QStringList entries;
    const auto buttons = sidebarButtons(window);
    for (QPushButton *button : buttons) {
        if (button->isVisibleTo(&window))
            entries.append(button->text());
    }
    return entries;
}

// Page keys of the buttons that bear the highlight, wherever they are in the window.
QStringList highlighted(const Window &window)
{
    QStringList keys;
    const auto buttons = window.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->objectName() == u"navActive"_s)
            keys.append(button->property("page").toString());
    }
    return keys;
}

QWidget *pageWidget(const Window &window, int index)
{
    QLayoutItem *item = window.pageLayout->itemAt(index);
    return item ? item->widget() : nullptr;
}

void signInDirectly(Window &window)
{
    window.firebase.localId = u"user-1"_s;
    window.activeServer = u"alpha"_s;
}

QScrollBar *pageScrollBar(const Window &window)
{
    return window.findChild<QScrollArea *>(u"mainScrollArea"_s)->verticalScrollBar();
}

// One notch of the wheel turned towards the user over the middle of widget. Spontaneous, as
// from the platform: only then may the wheel give focus, and an ignored turn reach the parents.
void wheelDown(QWidget *widget)
{
    const QPoint middle = widget->rect().center();
    QWheelEvent wheel(middle, widget->mapToGlobal(middle), {}, QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel); // as QTest delivers its keys: sendEvent would clear the mark
}

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage();
}

bool sameIcon(const QIcon &icon, QStyle::StandardPixmap pixmap, const QStyle *style)
{
    return iconImage(icon) == iconImage(style->standardIcon(pixmap));
}

// Mean difference per channel over the inner part of two images of the same size.
double meanDifference(const QImage &a, const QImage &b, int margin)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 samples = 0;
    for (int y = margin; y < left.height() - margin; ++y) {
        for (int x = margin; x < left.width() - margin; ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            samples += 3;
        }
    }
    return sum / samples;
}

// Largest difference over the three channels.
int channelDistance(const QColor &a, const QColor &b)
{
    return std::max(
        { qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue()) });
}

// The part of the picture that a banner of this size shows: the picture scaled to cover it,
// the overflow cut off equally on both sides.
QRectF shownPart(const QSize &banner, const QSize &picture)
{
    const double scale = std::max(
        double(banner.height()) / picture.height(), double(banner.width()) / picture.width());
    const QSizeF shown(banner.width() / scale, banner.height() / scale);
    return { QPointF(
                 (picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
        shown };
}

// The Home page in a shown window of the default size; the banner is its first widget.
VomuBanner *showHome(Window &window, bool signedIn)
{
    if (signedIn)
        signInDirectly(window);
    window.showPage(u"Home"_s);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !settle(window))
        return nullptr;
    return dynamic_cast<VomuBanner *>(pageWidget(window, 0));
}

} // namespace

void tst_Shell::initTestCase()
{
    environment = std::make_unique<WindowEnvironment>();
    QVERIFY(environment->settings.isValid());
}

void tst_Shell::cleanupTestCase()
{
    environment.reset();
}

void tst_Shell::startsSignedOutOnSignInPage()
{
    MessageBoxCatcher boxes;
    Window window;
    QCOMPARE(window.windowTitle(), u"VOMU | Client Windows"_s);
    QCOMPARE(window.size(), QSize(1180, 760));
    // The bundle holds no vomu-icon.png: the icon has no image, so the platform shows the
    // executable's own.
    QVERIFY(window.windowIcon().pixmap(QSize(32, 32)).isNull());
    QCOMPARE(window.language, u"it"_s);

    // Sidebar: logo, slogan, the ten page buttons, then the account label and "Esci".
    QLayout *side = sidebarLayout(window);
    auto *logo = qobject_cast<QLabel *>(side->itemAt(0)->widget());
    QVERIFY(logo);
    QVERIFY(!logo->pixmap().isNull());
    QVERIFY(logo->pixmap().width() <= 190 && logo->pixmap().height() <= 130);
    QCOMPARE(logo->height(), 145);
    auto *slogan = qobject_cast<QLabel *>(side->itemAt(1)->widget());
    QVERIFY(slogan);
    QCOMPARE(slogan->text(), u"STEP VOMU FROM THE ORDINARY"_s);
    QCOMPARE(slogan->objectName(), u"subtitle"_s);
    QStringList pages;
    const auto buttons = sidebarButtons(window);
    for (QPushButton *button : buttons)
        pages.append(button->property("page").toString());
    QCOMPARE(pages,
        QStringList({ u"Home"_s, u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s, u"Chat"_s,
            u"Inbox"_s, u"Profilo"_s, u"Accedi"_s, u"Registrati"_s, u"Lingua"_s, QString() }));
    QPushButton *logout = buttons.last();
    QCOMPARE(logout->text(), u"Esci"_s);
    QCOMPARE(logout->property("vomuLogout"), QVariant(true));
    QVERIFY(!logout->property("page").isValid());

    QCOMPARE(visibleEntries(window), signedOutEntries);
    QVERIFY(logo->isVisibleTo(&window));
    QVERIFY(slogan->isVisibleTo(&window));
    QVERIFY(window.accountLabel->isHidden());
    QCOMPARE(window.accountLabel->text(), u"Ospite"_s);

    QCOMPARE(window.currentPage, u"Accedi"_s);
    QCOMPARE(highlighted(window), QStringList({ u"Accedi"_s }));
    auto *heading = qobject_cast<QLabel *>(pageWidget(window, 0));
    QVERIFY(heading);
    QCOMPARE(heading->text(), u"Accedi"_s);
    QCOMPARE(heading->objectName(), u"heading"_s);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1180, 760));
    QCOMPARE(window.sidebar->width(), 250);
    window.resize(1600, 900);
    QTRY_COMPARE(window.sidebar->width(), 250);
    auto *scrollArea = window.findChild<QScrollArea *>(u"mainScrollArea"_s);
    QVERIFY(scrollArea);
    QCOMPARE(scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(scrollArea->widgetResizable());
    QCOMPARE(scrollArea->widget()->layout(), window.pageLayout);

    QVERIFY(settle(window));
    QVERIFY(boxes.boxes.isEmpty()); // the test configuration is ready: no warning
}

void tst_Shell::sidebarIcons_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStyle::StandardPixmap>("pixmap");
    QTest::newRow("home") << u"Home"_s << QStyle::SP_DirHomeIcon;
    QTest::newRow("viaggi") << u"Viaggi"_s << QStyle::SP_DriveNetIcon;
    QTest::newRow("preferiti") << u"Preferiti"_s << QStyle::SP_DialogYesButton;
    QTest::newRow("prenotazioni") << u"Prenotazioni"_s << QStyle::SP_DialogApplyButton;
    QTest::newRow("chat") << u"Chat"_s << QStyle::SP_MessageBoxInformation;
    QTest::newRow("inbox") << u"Inbox"_s << QStyle::SP_MessageBoxInformation;
    QTest::newRow("profilo") << u"Profilo"_s << QStyle::SP_ComputerIcon;
    QTest::newRow("accedi") << u"Accedi"_s << QStyle::SP_ComputerIcon;
    QTest::newRow("registrati") << u"Registrati"_s << QStyle::SP_FileDialogNewFolder;
    QTest::newRow("lingua") << u"Lingua"_s << QStyle::SP_FileIcon;
    QTest::newRow("esci") << u"Esci"_s << QStyle::SP_DialogCloseButton;
}

void tst_Shell::sidebarIcons()
{
    QFETCH(QString, entry);
    QFETCH(QStyle::StandardPixmap, pixmap);
    Window window;
    QPushButton *button = sidebarButton(window, entry);
    QVERIFY(button);
    QVERIFY(sameIcon(button->icon(), pixmap, window.style()));
    QCOMPARE(button->iconSize(), QSize(20, 20));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
}

void tst_Shell::languageSetting_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no setting
    QTest::addColumn<QString>("language");
    QTest::newRow("missing") << QVariant() << u"it"_s;
    QTest::newRow("it") << QVariant(u"it"_s) << u"it"_s;
    QTest::newRow("en") << QVariant(u"en"_s) << u"en"_s;
    QTest::newRow("ru") << QVariant(u"ru"_s) << u"ru"_s;
    QTest::newRow("pl") << QVariant(u"pl"_s) << u"pl"_s;
    QTest::newRow("upper-case-en") << QVariant(u"EN"_s) << u"it"_s;
    QTest::newRow("unknown-de") << QVariant(u"de"_s) << u"it"_s;
    QTest::newRow("empty") << QVariant(QString()) << u"it"_s;
    QTest::newRow("padded-ru") << QVariant(u" ru"_s) << u"it"_s;
}

void tst_Shell::languageSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, language);
    SettingsSandbox sandbox;
    if (stored.isValid())
        sandbox.setValue(u"language"_s, stored);

    Window window;
    QCOMPARE(window.language, language);
    // A rejected value is not written back.
    QCOMPARE(sandbox.value(u"language"_s), stored);
}

void tst_Shell::accessRules_data()
{
    QTest::addColumn<QString>("localId");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("page"); // the page that opens
    QTest::addColumn<QStringList>("active"); // sidebar keys bearing the highlight

    const QString none;
    const QString user = u"user-1"_s;
    const QString server = u"alpha"_s;
    const QStringList home = { u"Home"_s };
    for (const QString &key :
        { u"Viaggi"_s, u"Preferiti"_s, u"Prenotazioni"_s, u"Chat"_s, u"Inbox"_s, u"Profilo"_s }) {
        QTest::addRow("out-%s", qPrintable(key.toLower()))
            << none << none << key << u"Home"_s << home;
    }
    QTest::newRow("out-home") << none << none << u"Home"_s << u"Home"_s << home;
    QTest::newRow("out-home-lower-case") << none << none << u"home"_s << u"Home"_s << home;
    QTest::newRow("out-unknown") << none << none << u"Altro"_s << u"Home"_s << home;
    QTest::newRow("out-accedi") << none << none << u"Accedi"_s << u"Accedi"_s
                                << QStringList { u"Accedi"_s };
    QTest::newRow("out-registrati")
        << none << none << u"Registrati"_s << u"Registrati"_s << QStringList { u"Registrati"_s };
    QTest::newRow("out-lingua") << none << none << u"Lingua"_s << u"Lingua"_s
                                << QStringList { u"Lingua"_s };

    QTest::newRow("in-accedi") << user << server << u"Accedi"_s << u"Home"_s << home;
    QTest::newRow("in-registrati") << user << server << u"Registrati"_s << u"Home"_s << home;
    QTest::newRow("in-home") << user << server << u"Home"_s << u"Home"_s << home;
    QTest::newRow("in-lingua") << user << server << u"Lingua"_s << u"Lingua"_s
                               << QStringList { u"Lingua"_s };
    QTest::newRow("in-viaggi") << user << server << u"Viaggi"_s << u"Viaggi"_s
                               << QStringList { u"Viaggi"_s };
    // Keys are case-sensitive: "home" is no page, so it shows only its heading.
    QTest::newRow("in-home-lower-case")
        << user << server << u"home"_s << u"home"_s << QStringList();
    QTest::newRow("in-unknown") << user << server << u"Sconosciuta"_s << u"Sconosciuta"_s
                                << QStringList();

    // Signed in needs both: an account without a server (mid-registration) is still a guest.
    QTest::newRow("account-without-server") << user << none << u"Viaggi"_s << u"Home"_s << home;
    QTest::newRow("account-without-server-accedi")
        << user << none << u"Accedi"_s << u"Accedi"_s << QStringList { u"Accedi"_s };
    QTest::newRow("server-without-account") << none << server << u"Profilo"_s << u"Home"_s << home;
}

void tst_Shell::accessRules()
{
    QFETCH(QString, localId);
    QFETCH(QString, server);
    QFETCH(QString, key);
    QFETCH(QString, page);
    QFETCH(QStringList, active);

    MessageBoxCatcher boxes;
    Window window;
    window.firebase.localId = localId;
    window.activeServer = server;
    window.showPage(key);

    QCOMPARE(window.currentPage, page);
    QCOMPARE(highlighted(window), active);
    const bool signedIn = !localId.isEmpty() && !server.isEmpty();
    QCOMPARE(visibleEntries(window), signedIn ? signedInEntries : signedOutEntries);
    QCOMPARE(window.accountLabel->isVisibleTo(&window), signedIn);

    if (page == u"Home"_s) {
        // No heading: the banner, the sign-in panel while no user id is held, a stretch.
        QVERIFY(dynamic_cast<VomuBanner *>(pageWidget(window, 0)));
        QVERIFY(window.pageLayout->itemAt(window.pageLayout->count() - 1)->spacerItem());
        if (localId.isEmpty())
            QVERIFY(window.pageLayout->count() > 2);
        else
            QCOMPARE(window.pageLayout->count(), 2);
    } else {
        auto *heading = qobject_cast<QLabel *>(pageWidget(window, 0));
        QVERIFY(heading);
        QCOMPARE(heading->text(), page);
        QCOMPARE(heading->objectName(), u"heading"_s);
        if (active.isEmpty())
            QCOMPARE(window.pageLayout->count(), 1); // a key without a page: the heading alone
    }
    QVERIFY(settle(window));
}

void tst_Shell::highlightRestylesButtons()
{
    Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *accedi = sidebarButton(window, u"Accedi"_s);
    QPushButton *lingua = sidebarButton(window, u"Lingua"_s);
    QCOMPARE(accedi->font().weight(), QFont::DemiBold);
    QCOMPARE(lingua->font().weight(), QFont::Normal);

    lingua->click();
    QCOMPARE(window.currentPage, u"Lingua"_s);
    QCOMPARE(highlighted(window), QStringList({ u"Lingua"_s }));
    // The style sheet saw the new object names: weight 600 moved with the highlight.
    QCOMPARE(lingua->font().weight(), QFont::DemiBold);
    QCOMPARE(accedi->font().weight(), QFont::Normal);
    QVERIFY(settle(window));
}

void tst_Shell::pageChangeStopsChatPollAndDropsOldPage()
{
    Window window;
    const QPointer<QWidget> oldHeading = pageWidget(window, 0);
    QVERIFY(oldHeading);
    auto *poll = new QTimer(&window);
    poll->start(5000);
    window.chatTimer = poll;
    const QPointer<QTimer> pollGuard(poll);

    window.showPage(u"Registrati"_s);
    QVERIFY(!window.chatTimer);
    QVERIFY(pollGuard);
    QVERIFY(!pollGuard->isActive());
    // Out of the layout at once, destroyed only when control is back in the event loop.
    QVERIFY(oldHeading);
    for (int i = 0; i < window.pageLayout->count(); ++i)
        QVERIFY(pageWidget(window, i) != oldHeading);
    QTRY_VERIFY(!oldHeading);
    QTRY_VERIFY(!pollGuard);
    QVERIFY(settle(window));
}

void tst_Shell::signOutEndsSessionLocally()
{
    MessageBoxCatcher boxes;
    Window window;
    window.language = u"pl"_s;
    window.firebase.localId = u"user-1"_s;
    window.firebase.email = u"anna@example.com"_s;
    window.firebase.idToken = u"id-token"_s;
    window.firebase.refreshToken = u"refresh-token"_s;
    window.activeServer = u"alpha"_s;
    window.currentTripKey = u"trip-1"_s;
    window.trips.insert(u"trip-1"_s, QJsonObject { { u"destination"_s, u"Roma"_s } });
    window.imageCache.insert(u"https://pictures.example.com/roma.png"_s, QPixmap(4, 4));
    window.accountLabel->setText(u"Account: anna@example.com\nServer: alpha"_s);
    window.showPage(u"Home"_s);
    QCOMPARE(visibleEntries(window), signedInEntries);

    QPushButton *logout = sidebarButton(window, u"Esci"_s);
    QVERIFY(logout && logout->isVisibleTo(&window));
    logout->click();

    QVERIFY(window.firebase.localId.isEmpty());
    QVERIFY(window.firebase.email.isEmpty());
    QVERIFY(window.firebase.idToken.isEmpty());
    QVERIFY(window.firebase.refreshToken.isEmpty());
    QVERIFY(window.activeServer.isEmpty());
    QVERIFY(window.trips.isEmpty());
    QCOMPARE(window.accountLabel->text(), u"Ospite"_s);
    QVERIFY(!window.accountLabel->isVisibleTo(&window));
    QCOMPARE(visibleEntries(window), signedOutEntries);
    // Home with the sign-in panel again.
    QCOMPARE(window.currentPage, u"Home"_s);
    QVERIFY(dynamic_cast<VomuBanner *>(pageWidget(window, 0)));
    QVERIFY(window.pageLayout->count() > 2);
    // What is not part of the session stays.
    QCOMPARE(window.currentTripKey, u"trip-1"_s);
    QCOMPARE(window.imageCache.size(), 1);
    QCOMPARE(window.language, u"pl"_s);
    QVERIFY(settle(window));
}

void tst_Shell::wheelChangesOnlyChosenBox_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("tab"); // the Home panel's tab that holds the box; -1 elsewhere
    QTest::addColumn<QString>("chosenLanguage"); // once the box has focus and the wheel turns
    QTest::newRow("accedi") << u"Accedi"_s << -1 << u"it"_s;
    QTest::newRow("registrati") << u"Registrati"_s << -1 << u"it"_s;
    QTest::newRow("home-accedi") << u"Home"_s << 0 << u"it"_s;
    QTest::newRow("home-registrati") << u"Home"_s << 1 << u"it"_s;
    QTest::newRow("lingua") << u"Lingua"_s << -1 << u"en"_s;
}

// Scrolling a page past a combo box leaves the box alone and scrolls on; only a box the user
// has clicked into or tabbed to takes the wheel.
void tst_Shell::wheelChangesOnlyChosenBox()
{
    QFETCH(QString, page);
    QFETCH(int, tab);
    QFETCH(QString, chosenLanguage);
    SettingsSandbox sandbox; // the language box stores its choice
    environment->backend.setData(u"publicServers"_s,
        QJsonObject { { u"alpha"_s, QJsonObject { { u"name"_s, u"Alpha"_s } } },
            { u"beta"_s, QJsonObject { { u"name"_s, u"Beta"_s } } } });
    const auto noServers =
        qScopeGuard([this] { environment->backend.setData(u"publicServers"_s, QJsonValue::Null); });
    MessageBoxCatcher boxes;
    Window window;
    window.resize(1180, 180); // short enough for every page to scroll
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.showPage(page);
    QVERIFY(settle(window));

    QWidget *holder = window.pageLayout->parentWidget();
    if (tab >= 0) {
        auto *tabs = holder->findChild<QTabWidget *>();
        QVERIFY(tabs);
        tabs->setCurrentIndex(tab);
        holder = tabs->widget(tab);
    }
    auto *box = holder->findChild<QComboBox *>();
    QVERIFY(box && box->isEnabled() && box->count() > 1);
    QCOMPARE(box->currentIndex(), 0);
    QScrollBar *bar = pageScrollBar(window);
    QVERIFY(settle(window));
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);

    wheelDown(box);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(window.language, u"it"_s);
    QVERIFY(!sandbox.contains(u"language"_s));
    QVERIFY(bar->value() > 0);
    QVERIFY(!box->hasFocus()); // else the next turn would change it

    box->setFocus(Qt::TabFocusReason);
    QVERIFY(box->hasFocus());
    const int scrolled = bar->value();
    wheelDown(box);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(window.language, chosenLanguage);
    QCOMPARE(bar->value(), scrolled);
    QVERIFY(settle(window));
}

void tst_Shell::newPageOpensAtTop_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to"); // empty: the detail page of a trip
    QTest::addColumn<bool>("top"); // else the page keeps the place the old one was scrolled to
    QTest::newRow("home-to-registrati") << false << u"Home"_s << u"Registrati"_s << true;
    QTest::newRow("registrati-to-accedi") << false << u"Registrati"_s << u"Accedi"_s << true;
    QTest::newRow("accedi-to-home") << false << u"Accedi"_s << u"Home"_s << true;
    QTest::newRow("lingua-to-home") << true << u"Lingua"_s << u"Home"_s << true;
    QTest::newRow("home-to-trip") << true << u"Home"_s << QString() << true;
    // The same page built again, as a refresh or a new language does: the reader stays put.
    QTest::newRow("registrati-again") << false << u"Registrati"_s << u"Registrati"_s << false;
}

void tst_Shell::newPageOpensAtTop()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, top);
    MessageBoxCatcher boxes;
    Window window;
    if (signedIn)
        signInDirectly(window);
    window.trips.insert(u"trip-1"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    window.resize(1180, 180); // short enough for every page to scroll
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showPage(from);
    QVERIFY(settle(window));
    QScrollBar *bar = pageScrollBar(window);
    QVERIFY(bar->maximum() > 0);
    const int end = bar->maximum();
    bar->setValue(end);

    if (to.isEmpty())
        window.showTrip(u"trip-1"_s);
    else
        window.showPage(to);
    const int expected = top ? 0 : end;
    QCOMPARE(bar->value(), expected);
    QVERIFY(settle(window));
    QCOMPARE(bar->value(), expected);
    // The detail page scrolls inside itself; every other page here scrolls the page area.
    if (!to.isEmpty())
        QVERIFY(bar->maximum() > 0);
}

void tst_Shell::buttonPixmapFollowsStemOrder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStyle::StandardPixmap>("pixmap");
    // The first stem in table order wins, not the most fitting one.
    QTest::newRow("chat-viaggio") << u"Chat viaggio"_s << QStyle::SP_DriveNetIcon;
    QTest::newRow("torna-al-viaggio") << u"Torna al viaggio"_s << QStyle::SP_DriveNetIcon;
    QTest::newRow("accedi-per-prenotare")
        << u"Accedi per prenotare"_s << QStyle::SP_DialogApplyButton;
    QTest::newRow("crea-account") << u"1 · Crea account"_s << QStyle::SP_ComputerIcon;
    QTest::newRow("verifica-codice-e-accedi")
        << u"4 · Verifica codice e accedi"_s << QStyle::SP_ComputerIcon;
    QTest::newRow("ho-verificato-email")
        << u"2 · Ho verificato l'email"_s << QStyle::SP_DialogApplyButton;
    QTest::newRow("visualizza-dettagli") << u"Visualizza dettagli"_s << QStyle::SP_ArrowForward;
    QTest::newRow("aggiorna-server") << u"Aggiorna server"_s << QStyle::SP_BrowserReload;
    QTest::newRow("sito-web") << u"Sito web"_s << QStyle::SP_DirLinkIcon;
    QTest::newRow("contatti") << u"Contatti"_s << QStyle::SP_FileDialogInfoView;
    QTest::newRow("indietro") << u"Indietro"_s << QStyle::SP_ArrowBack;
    QTest::newRow("invia") << u"Invia"_s << QStyle::SP_ArrowForward;
    QTest::newRow("logout") << u"Logout"_s << QStyle::SP_DialogCloseButton;
    QTest::newRow("destinazione") << u"Destinazione"_s << QStyle::SP_DriveNetIcon;
    QTest::newRow("messaggi") << u"Messaggi"_s << QStyle::SP_MessageBoxInformation;
    // Matched on the lower-cased text, anywhere in it.
    QTest::newRow("upper-case") << u"HOME"_s << QStyle::SP_DirHomeIcon;
    QTest::newRow("inside-a-word") << u"Ricreare"_s << QStyle::SP_FileDialogNewFolder;
    QTest::newRow("no-stem") << u"Lingua"_s << QStyle::SP_FileIcon;
    QTest::newRow("empty") << QString() << QStyle::SP_FileIcon;
}

void tst_Shell::buttonPixmapFollowsStemOrder()
{
    QFETCH(QString, text);
    QFETCH(QStyle::StandardPixmap, pixmap);
    QCOMPARE(buttonPixmap(text), pixmap);
}

void tst_Shell::decorateButton()
{
    Window window;
    QPushButton button(u"Prenota"_s);
    // The text passed picks the icon, not the button's own.
    window.decorateButton(&button, u"Torna al viaggio"_s);
    QVERIFY(sameIcon(button.icon(), QStyle::SP_DriveNetIcon, window.style()));
    QVERIFY(!sameIcon(button.icon(), QStyle::SP_DialogApplyButton, window.style()));
    QCOMPARE(button.iconSize(), QSize(20, 20));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button.text(), u"Prenota"_s);

    window.decorateButton(nullptr, u"Home"_s); // nothing to decorate, nothing happens
}

void tst_Shell::fieldDisplayText_data()
{
    QTest::addColumn<QJsonValue>("value"); // undefined: no such member
    QTest::addColumn<QString>("text");
    QTest::newRow("string") << QJsonValue(u"Roma"_s) << u"Roma"_s;
    QTest::newRow("string-kept-as-is") << QJsonValue(u" 0012.50 "_s) << u" 0012.50 "_s;
    QTest::newRow("integer") << QJsonValue(1500) << u"1500"_s;
    QTest::newRow("zero") << QJsonValue(0) << u"0"_s;
    QTest::newRow("negative") << QJsonValue(-3) << u"-3"_s;
    QTest::newRow("fraction") << QJsonValue(12.5) << u"12.5"_s;
    QTest::newRow("six-digits") << QJsonValue(123456) << u"123456"_s;
    QTest::newRow("seven-digits") << QJsonValue(1234567) << u"1.23457e+06"_s;
    QTest::newRow("small") << QJsonValue(0.000012) << u"1.2e-05"_s;
    QTest::newRow("millis") << QJsonValue(1700000000000.0) << u"1.7e+12"_s;
    QTest::newRow("bool") << QJsonValue(true) << QString();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray { 1, 2 }) << QString();
    QTest::newRow("object") << QJsonValue(QJsonObject { { u"a"_s, 1 } }) << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
}

void tst_Shell::fieldDisplayText()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QJsonObject record { { u"other"_s, u"x"_s } };
    if (!value.isUndefined())
        record.insert(u"member"_s, value);
    QCOMPARE(field(record, u"member"_s), text);
}

void tst_Shell::labelAppendsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("heading") << u"Profilo"_s << u"heading"_s;
    QTest::newRow("subtitle") << u"Server attivo: alpha"_s << u"subtitle"_s;
    QTest::newRow("no-object-name") << u"Testo"_s << QString();
    // Backend data in a label is shown as typed.
    QTest::newRow("markup-stays-text") << u"Server attivo: <b>alpha</b>"_s << u"subtitle"_s;
}

void tst_Shell::labelAppendsPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, objectName);
    Window window;
    QLabel *result = window.label(text, objectName);
    QVERIFY(result);
    QCOMPARE(pageWidget(window, window.pageLayout->count() - 1), result);
    QCOMPARE(result->text(), text);
    QCOMPARE(result->objectName(), objectName);
    QVERIFY(result->wordWrap());
    QCOMPARE(result->textFormat(), Qt::PlainText);
    QVERIFY(settle(window));
}

void tst_Shell::buttonAppendsAndRunsAction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QStyle::StandardPixmap>("pixmap");
    QTest::newRow("primary") << u"Login"_s << true << QStyle::SP_ComputerIcon;
    QTest::newRow("plain") << u"Vai ai viaggi"_s << false << QStyle::SP_DriveNetIcon;
}

void tst_Shell::buttonAppendsAndRunsAction()
{
    QFETCH(QString, text);
    QFETCH(bool, primary);
    QFETCH(QStyle::StandardPixmap, pixmap);
    Window window;
    int runs = 0;
    window.button(
        text, [&runs] { ++runs; }, primary);
    auto *result = qobject_cast<QPushButton *>(pageWidget(window, window.pageLayout->count() - 1));
    QVERIFY(result);
    QCOMPARE(result->text(), text);
    QCOMPARE(result->objectName(), primary ? u"primary"_s : QString());
    QVERIFY(sameIcon(result->icon(), pixmap, window.style()));
    QCOMPARE(runs, 0);
    result->click();
    QCOMPARE(runs, 1);
    result->click();
    QCOMPARE(runs, 2);
    QVERIFY(settle(window));
}

void tst_Shell::errorShowsPlainWarning_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty-shows-nothing") << QString();
    QTest::newRow("backend-message") << u"Permission denied"_s;
    QTest::newRow("markup-shown-as-typed") << u"<b>Errore</b> <a href=\"x\">apri</a> &amp;"_s;
    QTest::newRow("two-lines") << u"Errore di rete.\nRiprova."_s;
}

void tst_Shell::errorShowsPlainWarning()
{
    QFETCH(QString, text);
    Window window;
    QVERIFY(settle(window));
    MessageBoxCatcher boxes;
    // Modal: error() returns only once the box is closed, so it has been caught by then.
    window.error(text);
    if (text.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        return;
    }
    QCOMPARE(boxes.boxes.size(), 1);
    const CaughtBox box = boxes.takeFirst();
    QCOMPARE(box.title, u"VOMU Firebase"_s);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.textFormat, Qt::PlainText);
}

void tst_Shell::bannerPatch_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("covered");
    // 1640 × 624: x 90, y 359, width 451, height 66.
    QTest::newRow("top-left") << QPoint(90, 359) << true;
    QTest::newRow("top-right") << QPoint(540, 359) << true;
    QTest::newRow("bottom-left") << QPoint(90, 424) << true;
    QTest::newRow("bottom-right") << QPoint(540, 424) << true;
    QTest::newRow("left-of-patch") << QPoint(89, 380) << false;
    QTest::newRow("above-patch") << QPoint(300, 358) << false;
    QTest::newRow("right-of-patch") << QPoint(541, 380) << false;
    QTest::newRow("below-patch") << QPoint(300, 425) << false;
}

void tst_Shell::bannerPatch()
{
    QFETCH(QPoint, point);
    QFETCH(bool, covered);
    const QImage original(u":/branding/vomu-banner.jpg"_s);
    QCOMPARE(original.size(), QSize(1640, 624));
    const QColor patch(u"#12294e"_s);
    VomuBanner banner;
    QCOMPARE(banner.toolTip(), u"VOMU"_s);
    QCOMPARE(banner.banner.size(), original.size());
    const QImage painted = banner.banner.toImage();
    if (covered) {
        QVERIFY(original.pixelColor(point) != patch); // else this row could not tell
        QCOMPARE(painted.pixelColor(point), patch);
    } else {
        QCOMPARE(painted.pixelColor(point), original.pixelColor(point));
    }
}

void tst_Shell::bannerCropsToFill()
{
    VomuBanner banner;
    banner.resize(900, 215);
    const QImage shot = banner.grab().toImage();
    QCOMPARE(shot.size(), QSize(900, 215));

    // s = 900 / 1640: the full width, and a band 215 / s ≈ 392 px high from y ≈ 116. The
    // painter samples the picture without smoothing, as a fast scale does.
    const QImage picture = banner.banner.toImage();
    const auto band = [&picture](int top) {
        return picture.copy(0, top, 1640, 392)
            .scaled(900, 215, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    const double centred = meanDifference(shot, band(116), 20);
    QVERIFY2(centred < 1, qPrintable(u"centred band differs by %1"_s.arg(centred)));
    // The comparison can tell crops apart: the band from the top is far off.
    QVERIFY(meanDifference(shot, band(0), 20) > 2 * centred + 4);
}

void tst_Shell::bannerOnHomePage_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("guest-with-sign-in-panel") << false;
    QTest::newRow("signed-in") << true;
}

void tst_Shell::bannerOnHomePage()
{
    QFETCH(bool, signedIn);
    MessageBoxCatcher boxes;
    Window window;
    VomuBanner *banner = showHome(window, signedIn);
    QVERIFY(banner);
    // Fixed vertically at its minimum, as wide as the page area inside its margins.
    QCOMPARE(banner->height(), 215);
    QCOMPARE(banner->width(), window.pageLayout->parentWidget()->width() - 36 - 36);
    window.resize(1400, 1000);
    QTRY_COMPARE(banner->width(), window.pageLayout->parentWidget()->width() - 36 - 36);
    QCOMPARE(banner->height(), 215);
}

void tst_Shell::bannerHidesPatchEdge_data()
{
    QTest::addColumn<QPoint>("border");
    QTest::addColumn<QPoint>("outward");
    // The patch's own pixels along its border (x 90-540, y 359-424), and the way out of it.
    QTest::newRow("top-left") << QPoint(90, 359) << QPoint(-1, -1);
    QTest::newRow("top") << QPoint(315, 359) << QPoint(0, -1);
    QTest::newRow("top-right") << QPoint(540, 359) << QPoint(1, -1);
    QTest::newRow("right") << QPoint(540, 392) << QPoint(1, 0);
    QTest::newRow("bottom-right") << QPoint(540, 424) << QPoint(1, 1);
    QTest::newRow("bottom") << QPoint(315, 424) << QPoint(0, 1);
    QTest::newRow("bottom-left") << QPoint(90, 424) << QPoint(-1, 1);
    QTest::newRow("left") << QPoint(90, 392) << QPoint(-1, 0);
}

// The art is of the patch's colour around the patch, so the page shows no edge there.
void tst_Shell::bannerHidesPatchEdge()
{
    QFETCH(QPoint, border);
    QFETCH(QPoint, outward);
    MessageBoxCatcher boxes;
    Window window;
    VomuBanner *banner = showHome(window, false);
    QVERIFY(banner);

    const QImage picture = banner->banner.toImage();
    const QColor inside = picture.pixelColor(border);
    const QColor outside = picture.pixelColor(border + outward);
    QCOMPARE(inside, QColor(u"#12294e"_s));
    QVERIFY2(channelDistance(inside, outside) <= 2,
        qPrintable(u"picture: %1 inside, %2 outside"_s.arg(inside.name(), outside.name())));

    // On screen the picture is scaled down: look a few pixels off the edge on either side.
    const QImage shot = banner->grab().toImage();
    const QRectF shown = shownPart(banner->size(), picture.size());
    const double scale = banner->width() / shown.width();
    const auto onScreen = [&](const QPoint &point) {
        const QPointF at = (QPointF(point) + QPointF(0.5, 0.5) - shown.topLeft()) * scale;
        return shot.pixelColor(at.toPoint());
    };
    const QColor shownInside = onScreen(border - 4 * outward);
    const QColor shownOutside = onScreen(border + 5 * outward);
    QVERIFY2(channelDistance(shownInside, shownOutside) <= 2,
        qPrintable(
            u"screen: %1 inside, %2 outside"_s.arg(shownInside.name(), shownOutside.name())));
}

void tst_Shell::bannerShowsAllLettering_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QSize>("windowSize");
    // With the sign-in panel the page scrolls, so its banner is narrower and shows more.
    QTest::newRow("guest") << false << QSize(1180, 760);
    QTest::newRow("signed-in") << true << QSize(1180, 760);
    QTest::newRow("signed-in-narrow") << true << QSize(900, 760);
}

// The lettering is light on a dark ground: no light pixel lies in the parts the banner cuts off.
void tst_Shell::bannerShowsAllLettering()
{
    QFETCH(bool, signedIn);
    QFETCH(QSize, windowSize);
    MessageBoxCatcher boxes;
    Window window;
    VomuBanner *banner = showHome(window, signedIn);
    QVERIFY(banner);
    window.resize(windowSize);
    QVERIFY(settle(window));

    const QImage picture(u":/branding/vomu-banner.jpg"_s);
    const QRectF shown = shownPart(banner->size(), picture.size());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (shown.contains(QPointF(x + 0.5, y + 0.5)))
                continue;
            const int gray = qGray(picture.pixel(x, y));
            if (gray > 160)
                QFAIL(qPrintable(u"light pixel %1 at %2,%3 is cut off"_s.arg(gray).arg(x).arg(y)));
        }
    }
}

void tst_Shell::renderFrame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("key");
    QTest::newRow("start") << u"frame-start-accedi"_s << false << QString();
    QTest::newRow("home-guest") << u"frame-home-guest"_s << false << u"Home"_s;
    QTest::newRow("home-signed-in") << u"frame-home-signed-in"_s << true << u"Home"_s;
}

// Pictures of the frame for a reviewer: saved under $VOMU_ARTIFACTS_DIR when it is set.
void tst_Shell::renderFrame()
{
    QFETCH(QString, name);
    QFETCH(bool, signedIn);
    QFETCH(QString, key);
    MessageBoxCatcher boxes;
    Window window;
    if (signedIn)
        signInDirectly(window);
    if (!key.isEmpty())
        window.showPage(key);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(settle(window));

    const QImage shot = window.grab().toImage();
    // The window opens at 1180 × 760; the signed-in sidebar, with more buttons, may need more
    // height, which the window then takes.
    QCOMPARE(shot.width(), 1180);
    QCOMPARE(shot.height(), qMax(760, window.minimumHeight()));
    // The sidebar's own ground shows left of its border, the page ground right of it.
    QCOMPARE(shot.pixelColor(5, 700), QColor(u"#0c2343"_s));
    QCOMPARE(shot.pixelColor(1150, 5), QColor(u"#091d3a"_s));

    const QString folder = qEnvironmentVariable("VOMU_ARTIFACTS_DIR");
    if (folder.isEmpty())
        return;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(QDir(folder).filePath(name + u".png"_s)));
}

QTEST_MAIN(tst_Shell)
#include "tst_shell.moc"
