/*
 * Captures Qt log lines for tests by installing a static handler that files each line of a caught
 * type into the innermost live LogCatcher, under its mutex, and passes every other line to the
 * handler that was installed before it. All query methods read the locked copy that lines()
 * returns.
 */
#include "logcatcher.h"

#include <QMutexLocker>
#include <QTest>

#include <algorithm>

namespace {
LogCatcher *activeCatcher = nullptr;
} // namespace

LogCatcher::LogCatcher()
    : LogCatcher({ QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
{
}

LogCatcher::LogCatcher(std::initializer_list<QtMsgType> caught)
    : caught(caught)
{
    // Catchers nest: each remembers the catcher and the handler it replaced, so they must be
    // destroyed in reverse order of creation for both to be restored.
    previousCatcher = activeCatcher;
    activeCatcher = this;
    previousHandler = qInstallMessageHandler(&LogCatcher::handle);
}

LogCatcher::~LogCatcher()
{
    qInstallMessageHandler(previousHandler);
    activeCatcher = previousCatcher;
}

void LogCatcher::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCatcher *catcher = activeCatcher;
    // Fatal lines are never kept, even if listed, so they always reach the earlier handler; the
    // lock covers logging from other threads.
    if (catcher && type != QtFatalMsg && catcher->caught.contains(type)) {
        const QMutexLocker locker(&catcher->mutex);
        catcher->caughtLines.append({ type, message });
        return;
    }
    if (catcher && catcher->previousHandler)
        catcher->previousHandler(type, context, message);
}

QList<LogLine> LogCatcher::lines() const
{
    const QMutexLocker locker(&mutex);
    return caughtLines;
}

QList<QString> LogCatcher::messages(QtMsgType type) const
{
    QList<QString> found;
    for (const LogLine &line : lines()) {
        if (line.type == type)
            found.append(line.message);
    }
    return found;
}

int LogCatcher::count(QtMsgType type, const QString &message) const
{
    const QList<QString> found = messages(type);
    return int(std::count(found.cbegin(), found.cend(), message));
}

bool LogCatcher::contains(QtMsgType type, const QString &message) const
{
    return count(type, message) > 0;
}

bool LogCatcher::waitFor(QtMsgType type, const QString &message, int timeoutMs)
{
    return QTest::qWaitFor([&] { return contains(type, message); }, timeoutMs);
}

void LogCatcher::clear()
{
    const QMutexLocker locker(&mutex);
    caughtLines.clear();
}
