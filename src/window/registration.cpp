#include "window/window.h"

void Window::showRegistration(bool) { }
