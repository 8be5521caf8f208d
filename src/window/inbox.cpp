#include "window/window.h"

void Window::showInbox() { }
