#include "window/window.h"

#include <QComboBox>

QComboBox *Window::serverSelector()
{
    return nullptr;
}
