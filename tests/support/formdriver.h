#pragma once

// Drives the window's forms the way a user does. Fields are found by their placeholder and
// buttons by their text, as the tests run in Italian; the server list by its property.

#include "window/window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace formdriver {

// The widget the pages are built into.
inline QWidget *pageArea(Window &window)
{
    return window.pageLayout->parentWidget();
}

// Lets the widgets of replaced pages go, so lookups find only the page shown.
inline void dropOldPages()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QLineEdit *lineEdit(QWidget *root, const QString &placeholder)
{
    const auto edits = root->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

inline QPushButton *pushButton(QWidget *root, const QString &text)
{
    const auto buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

inline QComboBox *serverBox(QWidget *root)
{
    const auto boxes = root->findChildren<QComboBox *>();
    for (QComboBox *box : boxes) {
        if (box->property("vomuServerSelector").toBool())
            return box;
    }
    return nullptr;
}

// The Italian source of the first item: which of its states the server list is in.
inline QString serverListState(const QComboBox *box)
{
    return box->itemData(0, Qt::UserRole + 2).toString();
}

// Waits until the first load of the list has been filled in.
inline bool waitForServers(const QComboBox *box)
{
    return QTest::qWaitFor(
        [box] { return serverListState(box) != QStringLiteral("Caricamento server..."); });
}

// Picks the server with that id; false when the list has no such server.
inline bool chooseServer(QComboBox *box, const QString &id)
{
    const int index = box->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index <= 0)
        return false;
    box->setCurrentIndex(index);
    return true;
}

inline void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Call before an action that opens a message box: the offscreen platform warns once for each
// box it shows.
inline void expectMessageBox()
{
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
}

inline void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace formdriver
