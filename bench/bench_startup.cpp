// Start-up cost: from an existing QApplication to the first page shown and painted, next to a
// bare QMainWindow carrying the same global style sheet. Prints medians and the ratio.

#include "window/window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename Make> double medianMs(int rounds, Make make)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto window = make();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            std::fprintf(stderr, "window not exposed\n");
        window->grab(); // forces a full paint
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    const QString sheet = Window().styleSheet();
    // Warm up fonts, style and plugins once for both sides.
    medianMs(1, [] { return std::make_unique<Window>(); });

    const double bare = medianMs(rounds, [&sheet] {
        auto window = std::make_unique<QMainWindow>();
        window->resize(1180, 760);
        window->setStyleSheet(sheet);
        window->setCentralWidget(new QLabel(QStringLiteral("VOMU")));
        return window;
    });
    const double client = medianMs(rounds, [] { return std::make_unique<Window>(); });

    std::printf("startup: bare QMainWindow %.2f ms, Window to first page %.2f ms, "
                "ratio %.2f (goal <= 1.5)\n",
        bare, client, client / bare);
    return 0;
}
