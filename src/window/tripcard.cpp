#include "window/window.h"

#include <QFrame>

QFrame *Window::tripCard(const QString &, const QJsonObject &)
{
    return new QFrame;
}
