#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <initializer_list>

struct LogLine
{
    QtMsgType type = QtDebugMsg;
    QString message;
};

// While alive, keeps the log lines of the caught types (all but fatal by default) instead of
// printing them, so a test can assert on them; lines of other types go on to the handler that
// was installed before (QtTest's, where QTest::ignoreMessage still applies).
class LogCatcher
{
public:
    LogCatcher();
    explicit LogCatcher(std::initializer_list<QtMsgType> caught);
    ~LogCatcher();
    LogCatcher(const LogCatcher &) = delete;
    LogCatcher &operator=(const LogCatcher &) = delete;

    QList<LogLine> lines() const;
    QList<QString> messages(QtMsgType type) const;
    int count(QtMsgType type, const QString &message) const;
    bool contains(QtMsgType type, const QString &message) const;
    // Waits (spinning the event loop) until that exact line has been caught.
    bool waitFor(QtMsgType type, const QString &message, int timeoutMs = 5000);
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QList<QtMsgType> caught;
    QtMessageHandler previousHandler = nullptr;
    LogCatcher *previousCatcher = nullptr;
    mutable QMutex mutex;
    QList<LogLine> caughtLines;
};
