// Start-up cost: from an existing QApplication to the first page shown and painted, next to a
// bare QMainWindow carrying the same global style sheet. Prints medians and the ratio.

#include "benchclock.h"
#include "testbackend.h"
#include "window/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename Make> double startMs(Make make)
{
    QElapsedTimer timer;
    timer.start();
    auto window = make();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        std::fprintf(stderr, "window not exposed\n");
    window->grab(); // forces a full paint
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The first page asks for the server list; the in-process backend answers it, so no
    // request heads for the real hosts.
    TestBackend backend;
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    const QString sheet = Window().styleSheet();
    const auto bareWindow = [&sheet] {
        auto window = std::make_unique<QMainWindow>();
        window->resize(1180, 760);
        window->setStyleSheet(sheet);
        window->setCentralWidget(new QLabel(QStringLiteral("VOMU")));
        return window;
    };
    const auto clientWindow = [] { return std::make_unique<Window>(); };
    // Warm up fonts, style and plugins for both sides, then alternate so that neither side
    // pays for what the other has loaded.
    startMs(clientWindow);
    startMs(bareWindow);
    std::vector<double> bareSamples, clientSamples;
    for (int i = 0; i < rounds; ++i) {
        bareSamples.push_back(startMs(bareWindow));
        clientSamples.push_back(startMs(clientWindow));
    }
    const double bare = median(bareSamples);
    const double client = median(clientSamples);

    std::printf("startup: bare QMainWindow %.2f ms, Window to first page %.2f ms, "
                "ratio %.2f (goal <= 1.5)\n",
        bare, client, client / bare);
    return 0;
}
