#pragma once

// Tests of the pages a signed-in user sees: a window signed in without going through the
// sign-in page, and a wait for late replies that keeps replaced pages alive.

#include "testbackend.h"
#include "window/slicedwork.h"
#include "window/window.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace signedin {

// Creates the account, signs the backend client in and sets the active server. Returns the
// user id, or an empty text when the sign-in failed.
inline QString signIn(Window &window, TestBackend &backend, const QString &email,
    bool emailVerified = false, const QString &server = QStringLiteral("alpha"))
{
    const QString password = QStringLiteral("segreto-123");
    const QString uid = backend.addUser(email, password, emailVerified);
    // Shared with the callback, which may outlive a timed-out wait.
    const auto reply = std::make_shared<std::optional<QString>>();
    window.firebase.login(
        email, password, [reply](const QJsonValue &, const QString &error) { *reply = error; });
    if (!QTest::qWaitFor([reply] { return reply->has_value(); }) || !(*reply)->isEmpty()
        || window.firebase.localId != uid)
        return {};
    window.activeServer = server;
    return uid;
}

// Waits until every backend request of the window has been answered and handled, including
// those that the handlers start in turn, and every list or chat has filled, then lets the
// deferred work they queued run.
inline bool waitForReplies(Window &window, int timeoutMs = 10000)
{
    const auto settled = [&window] {
        const auto replies = window.firebase.network.findChildren<QNetworkReply *>();
        return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) {
            return reply->isFinished();
        }) && !SlicedWork::runningBelow(&window);
    };
    const bool done = QTest::qWaitFor(settled, timeoutMs);
    QCoreApplication::processEvents();
    return done;
}

// Waits until that many more replies to paths starting with pathPrefix have been handed to
// their callbacks. Unlike QTest's waits it lets no widget scheduled for deletion go, so from
// inside an event handler it shows what a late reply finds under a nested event loop.
inline bool waitInPlaceForReplies(Window &window, const QString &pathPrefix, int count = 1)
{
    int matching = 0;
    // The manager announces a reply just before the reply's own handler runs, in one emission;
    // the reply may be gone by the time the wait returns, so it is looked at here.
    const QMetaObject::Connection counter =
        QObject::connect(&window.firebase.network, &QNetworkAccessManager::finished,
            &window.firebase.network, [&matching, &pathPrefix](QNetworkReply *reply) {
                if (reply->url().path().startsWith(pathPrefix))
                    ++matching;
            });
    QSignalSpy finished(&window.firebase.network, &QNetworkAccessManager::finished);
    while (matching < count && finished.wait()) { }
    QObject::disconnect(counter);
    return matching >= count;
}

} // namespace signedin
