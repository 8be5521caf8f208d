/*
 * Polls the top-level widgets every 5 ms, records the title, text, icon and format of each visible
 * message box, then closes it with Ok; tests wait on or take from that list in order.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QTest>

MessageBoxCatcher::MessageBoxCatcher()
{
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, &MessageBoxCatcher::closeOpenBoxes);
    poll.start();
}

bool MessageBoxCatcher::waitFor(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return boxes.size() >= count; }, timeoutMs);
}

CaughtBox MessageBoxCatcher::takeFirst()
{
    return boxes.isEmpty() ? CaughtBox() : boxes.takeFirst();
}

void MessageBoxCatcher::closeOpenBoxes()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // The property marks a box already recorded, so one still visible on a later tick is not
        // recorded twice.
        if (!box || !box->isVisible() || box->property("vomuCaught").toBool())
            continue;
        box->setProperty("vomuCaught", true);
        boxes.append({ box->windowTitle(), box->text(), box->icon(), box->textFormat() });
        box->done(QMessageBox::Ok);
    }
}
