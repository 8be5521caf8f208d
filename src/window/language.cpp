#include "window/window.h"

void Window::showLanguageSettings() { }
void Window::translateVisibleUi() { }
