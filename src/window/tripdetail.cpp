#include "window/window.h"

void Window::showTrip(QString) { }
