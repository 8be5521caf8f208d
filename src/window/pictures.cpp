#include "window/window.h"

void Window::requestTripImage(const QString &, QLabel *) { }
