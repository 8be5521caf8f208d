#pragma once

// Walking the window's pages as a user does: the sidebar, the trip lists and their cards, and a
// wait that lets every request of both network managers come back.

#include "window/slicedwork.h"
#include "window/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QNetworkReply>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

namespace pagewalk {

// The sidebar button of a page key; the key, not the (translated) text, names it.
inline QPushButton *navButton(Window &window, const QString &key)
{
    const auto buttons = window.sidebar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->property("page").toString() == key)
            return button;
    }
    return nullptr;
}

inline QPushButton *signOutButton(Window &window)
{
    const auto buttons = window.sidebar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->property("vomuLogout").toBool())
            return button;
    }
    return nullptr;
}

// The page keys of the sidebar buttons a user can see, in sidebar order.
inline QStringList visibleNav(Window &window)
{
    QStringList keys;
    const auto buttons = window.sidebar->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QString key = button->property("page").toString();
        if (!key.isEmpty() && button->isVisibleTo(&window))
            keys << key;
    }
    return keys;
}

// The keys of the highlighted sidebar buttons, joined by commas.
inline QString highlightedNav(Window &window)
{
    QStringList keys;
    const auto buttons = window.sidebar->findChildren<QPushButton *>(QStringLiteral("navActive"));
    for (QPushButton *button : buttons)
        keys << button->property("page").toString();
    return keys.join(QLatin1Char(','));
}

// Replies still out, and one more while a list or chat is still being filled.
inline int pendingReplies(Window &window)
{
    return int(window.firebase.network.findChildren<QNetworkReply *>().size()
        + window.imageNetwork.findChildren<QNetworkReply *>().size()
        + (SlicedWork::runningBelow(&window) ? 1 : 0));
}

// Every reply of the backend and of the pictures in, replaced pages gone, deferred passes run.
// Replies start further requests and passes, so it goes round until nothing is left.
inline bool settleAll(Window &window, int timeoutMs = 10000)
{
    for (int round = 0; round < 3; ++round) {
        if (!QTest::qWaitFor([&window] { return pendingReplies(window) == 0; }, timeoutMs))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return pendingReplies(window) == 0;
}

// Opens a page with its sidebar button, as a user does; false when the button is not shown or
// the page did not open.
inline bool openPage(Window &window, const QString &key)
{
    QPushButton *button = navButton(window, key);
    if (!button || !button->isVisibleTo(&window))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return settleAll(window) && window.currentPage == key;
}

// Row keys of a trip list (empty for a row without a trip).
inline QStringList rowKeys(const QListWidget *list)
{
    QStringList keys;
    for (int row = 0; list && row < list->count(); ++row)
        keys << list->item(row)->data(Qt::UserRole).toString();
    return keys;
}

// Texts of every label below root, empty ones too, in creation order.
inline QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    const auto labels = root->findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts << label->text();
    return texts;
}

inline QStringList buttonTexts(const QWidget *root)
{
    QStringList texts;
    const auto buttons = root->findChildren<QPushButton *>();
    for (const QPushButton *button : buttons)
        texts << button->text();
    return texts;
}

// A booking or favourite button by its state property ("booked" or "saved").
inline QPushButton *stateButton(QWidget *root, const char *property)
{
    const auto buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->property(property).isValid())
            return button;
    }
    return nullptr;
}

// Press, release and the double-click on the row's card, as a mouse does.
inline void doubleClickRow(QListWidget *list, int row)
{
    QListWidgetItem *item = list->item(row);
    list->scrollToItem(item);
    QWidget *card = list->itemWidget(item);
    const QPoint spot(card->width() / 2, card->height() - 12);
    QTest::mouseClick(card, Qt::LeftButton, {}, spot);
    QTest::mouseDClick(card, Qt::LeftButton, {}, spot);
}

} // namespace pagewalk
