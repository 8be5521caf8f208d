#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

struct CaughtBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
};

// Message boxes are modal: while it lives, this closes every box that opens and keeps its
// title and text, so a test can go on and assert on what the user would have read.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher();

    // Waits until at least count boxes have been caught.
    bool waitFor(int count = 1, int timeoutMs = 5000);
    CaughtBox takeFirst();

    QList<CaughtBox> boxes;

private:
    void closeOpenBoxes();
    QTimer poll;
};
