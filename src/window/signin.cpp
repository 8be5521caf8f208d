#include "window/window.h"

void Window::showLogin(bool build)
{
    if (!build)
        showPage(QStringLiteral("Accedi"));
}

void Window::showHomeAuth() { }
