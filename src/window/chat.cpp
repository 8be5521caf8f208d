#include "window/window.h"

void Window::showChat() { }
