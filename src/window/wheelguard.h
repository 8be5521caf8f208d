#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Lets a widget that the wheel changes, such as a combo box, take the wheel only while it has
// focus, once the user has clicked into it or tabbed to it; otherwise the turn goes on to the
// page's scroll area, so scrolling past the widget changes nothing in it. It relies on
// QApplication handing an ignored wheel event on to the receiver's parents, and on the wheel
// giving focus only to a widget whose policy holds Qt::WheelFocus.
class WheelGuard : public QObject
{
public:
    // Guards widget for as long as it lives.
    static void install(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
