// Cost of one chat poll reply for chats of 100, 1000 and 5000 messages: from the moment the
// reply is handed over until the view is rebuilt (decode, order, replace every bubble), and
// until it is also laid out and painted. Prints medians and the 5000/100 ratio per message.

#include "benchclock.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QApplication>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures
{
    double handled = 0; // ms, reply handed over until the view is rebuilt
    double painted = 0; // ms, until laid out and painted as well
};

QJsonObject chat(int size, const QString &ownId)
{
    QJsonObject messages;
    const qint64 start = 1709647620000;
    for (int i = 0; i < size; ++i) {
        QJsonObject message {
            { QStringLiteral("text"),
                QStringLiteral("Messaggio numero %1 della chat di prova").arg(i) },
            { QStringLiteral("timestamp"), start + qint64(i) * 60000 }
        };
        if (i % 3 == 0)
            message.insert(QStringLiteral("senderId"), ownId);
        else
            message.insert(
                QStringLiteral("senderName"), QStringLiteral("Partecipante %1").arg(i % 7));
        messages.insert(QStringLiteral("-N%1").arg(i, 6, 10, QLatin1Char('0')), message);
    }
    return messages;
}

Figures measure(Window &window, int rounds)
{
    std::vector<double> handled;
    std::vector<double> painted;
    ReplyClock clock(window);
    for (int round = 0; round <= rounds; ++round) {
        clock.start();
        QMetaObject::invokeMethod(window.chatTimer, "timeout");
        if (!clock.waitHandled()) {
            std::fprintf(stderr, "no reply\n");
            break;
        }
        window.grab(); // lays out and paints the page as it now stands
        const double shown = clock.sinceHandOverMs();
        if (round == 0)
            continue; // the first round has no bubbles to replace
        handled.push_back(clock.handlingMs());
        painted.push_back(shown);
    }
    if (handled.empty())
        return {};
    return { median(handled), median(painted) };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    TestBackend backend;
    Window window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not exposed\n");
    const QString uid = signedin::signIn(window, backend, QStringLiteral("ada@example.com"));
    if (uid.isEmpty()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    window.trips.insert(QStringLiteral("t1"),
        QJsonObject { { QStringLiteral("destination"), QStringLiteral("Roma") } });
    window.currentTripKey = QStringLiteral("t1");
    window.showPage(QStringLiteral("Chat"));
    settle(window);
    // Polls are started by hand: a tick of its own during a long round would mix replies.
    window.chatTimer->stop();

    const std::vector<int> sizes { 100, 1000, 5000 };
    std::vector<Figures> results;
    for (int size : sizes) {
        backend.setData(QStringLiteral("tripChats/t1/messages"), chat(size, uid));
        results.push_back(measure(window, rounds));
        std::printf("chat %5d messages: reply handled %9.2f ms (%.3f ms/message), "
                    "with layout and paint %9.2f ms\n",
            size, results.back().handled, results.back().handled / size, results.back().painted);
    }
    const double small = results.front().handled / sizes.front();
    const double large = results.back().handled / sizes.back();
    std::printf("chat 5000/100: time ratio %.1f for 50x the messages, per-message ratio %.2f "
                "(goal ~1: linear)\n",
        results.back().handled / results.front().handled, small > 0 ? large / small : 0.0);
    return 0;
}
