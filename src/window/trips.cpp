#include "window/window.h"

void Window::showTrips(QString) { }
