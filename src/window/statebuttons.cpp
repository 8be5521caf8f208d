#include "window/window.h"

void Window::bindBooking(const QString &, QPushButton *) { }
void Window::loadBooking(const QString &, QPushButton *) { }
void Window::bindFavorite(const QString &, QPushButton *) { }
void Window::loadFavorite(const QString &, QPushButton *) { }
