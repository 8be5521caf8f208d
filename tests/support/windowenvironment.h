#pragma once

#include "offscreenwarnings.h"
#include "settingssandbox.h"
#include "testbackend.h"
#include "window/slicedwork.h"
#include "window/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QNetworkReply>
#include <QTest>

#include <memory>

// What a window test keeps around it for its whole run: the test backend answering the
// requests that pages make, private settings, and a log without the offscreen platform's
// size-hint warnings. Members go in reverse order, the filter last.
struct WindowEnvironment
{
    OffscreenSizeHintWarningFilter warningFilter;
    TestBackend backend;
    SettingsSandbox settings;
};

// For a test class that derives from it: a window in its own environment for each test
// function, made by startWindow() from init() and dropped by stopWindow() from cleanup().
class FreshWindowFixture
{
protected:
    void startWindow()
    {
        environment = std::make_unique<WindowEnvironment>();
        backend = &environment->backend;
        window = std::make_unique<Window>();
    }
    // The window goes before the backend it talks to.
    void stopWindow()
    {
        window.reset();
        backend = nullptr;
        environment.reset();
    }

    std::unique_ptr<WindowEnvironment> environment;
    TestBackend *backend = nullptr;
    std::unique_ptr<Window> window;
};

// Lets every backend reply reach its page, lists and chats fill, the replaced pages go and the
// deferred passes run.
inline bool settle(Window &window, int timeoutMs = 30000)
{
    const bool idle = QTest::qWaitFor(
        [&window] {
            return window.firebase.network.findChildren<QNetworkReply *>().isEmpty()
                && !SlicedWork::runningBelow(&window);
        },
        timeoutMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return idle;
}

// The layout of the sidebar's entries, inside the area that scrolls them.
inline QLayout *sidebarLayout(const Window &window)
{
    return window.sidebar->findChild<QWidget *>(QStringLiteral("sidebarContent"))->layout();
}
