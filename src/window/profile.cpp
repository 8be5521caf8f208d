#include "window/window.h"

void Window::showProfile() { }
