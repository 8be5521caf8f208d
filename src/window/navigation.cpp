#include "window/window.h"

#include "window/disposal.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

bool isGuestPage(const QString &key)
{
    return key == QStringLiteral("Home") || key == QStringLiteral("Accedi")
        || key == QStringLiteral("Registrati") || key == QStringLiteral("Lingua");
}

bool isSignedIn(const Window &window)
{
    return !window.firebase.localId.isEmpty() && !window.activeServer.isEmpty();
}

} // namespace

void Window::showPage(QString key)
{
    const bool signedIn = isSignedIn(*this);
    if (!signedIn && !isGuestPage(key))
        key = QStringLiteral("Home");
    else if (signedIn && (key == QStringLiteral("Accedi") || key == QStringLiteral("Registrati")))
        key = QStringLiteral("Home");

    updateNavigationAccess();
    // The same page built again (a new language, a refresh) keeps the place the user scrolled to.
    const bool samePage = key == currentPage;
    // Set before the old page goes, so that replies started by the builder see the new key.
    currentPage = key;

    clearPage();
    if (!samePage)
        scrollPageToTop();

    const auto navButtons = findChildren<QPushButton *>();
    for (QPushButton *navButton : navButtons) {
        const QVariant page = navButton->property("page");
        if (!page.isValid())
            continue;
        navButton->setObjectName(page.toString() == key ? QStringLiteral("navActive") : QString());
        navButton->style()->unpolish(navButton);
        navButton->style()->polish(navButton);
    }

    if (key == QStringLiteral("Home")) {
        pageLayout->addWidget(new VomuBanner);
        if (firebase.localId.isEmpty())
            showHomeAuth();
        pageLayout->addStretch();
    } else {
        label(key, QStringLiteral("heading"));
        if (key == QStringLiteral("Accedi"))
            showLogin(true);
        else if (key == QStringLiteral("Registrati"))
            showRegistration(true);
        else if (key == QStringLiteral("Viaggi") || key == QStringLiteral("Prenotazioni")
            || key == QStringLiteral("Preferiti"))
            showTrips(key);
        else if (key == QStringLiteral("Chat"))
            showChat();
        else if (key == QStringLiteral("Inbox"))
            showInbox();
        else if (key == QStringLiteral("Profilo"))
            showProfile();
        else if (key == QStringLiteral("Lingua"))
            showLanguageSettings();
    }

    scheduleTranslation();
}

void Window::updateNavigationAccess()
{
    const bool signedIn = isSignedIn(*this);
    sidebar->setVisible(true);
    const auto buttons = sidebar->findChildren<QPushButton *>();
    for (QPushButton *navButton : buttons) {
        const QString page = navButton->property("page").toString();
        if (page == QStringLiteral("Accedi") || page == QStringLiteral("Registrati"))
            navButton->setVisible(!signedIn);
        else if (page == QStringLiteral("Lingua"))
            navButton->setVisible(true);
        else if (!page.isEmpty())
            navButton->setVisible(signedIn);
        else if (navButton->property("vomuLogout").toBool())
            navButton->setVisible(signedIn);
    }
    accountLabel->setVisible(signedIn);
}

void Window::signOut()
{
    firebase.localId.clear();
    firebase.email.clear();
    firebase.idToken.clear();
    firebase.refreshToken.clear();
    activeServer.clear();
    trips.clear();
    accountLabel->setText(QStringLiteral("Ospite"));
    updateNavigationAccess();
    showPage(QStringLiteral("Home"));
}

void Window::scrollPageToTop()
{
    // One area shows every page, and its bar keeps its place when the page in it changes. Looked
    // up among the central widget's own children: the page going may hold thousands of widgets.
    centralWidget()
        ->findChild<QScrollArea *>(QStringLiteral("mainScrollArea"), Qt::FindDirectChildrenOnly)
        ->verticalScrollBar()
        ->setValue(0);
}

void Window::clearPage()
{
    if (chatTimer) {
        chatTimer->stop();
        chatTimer->deleteLater();
        chatTimer = nullptr;
    }
    // Deferred: a reply handler or a nested event loop may still hold one of these widgets. A
    // long chat or list is taken apart first, a slice at a time, or leaving it would freeze the
    // window.
    while (QLayoutItem *item = pageLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            Disposal::dispose(this, widget, Disposal::End::Deferred);
        delete item;
    }
}
