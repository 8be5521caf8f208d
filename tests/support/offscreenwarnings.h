#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The offscreen platform warns "This plugin does not support propagateSizeHints()" whenever a
// window with size limits is shown; it says nothing about the code under test. While this
// lives, that one message is dropped and every other goes on to the handler before it (Qt
// Test's, so unexpected warnings are still reported and ignoreMessage() still works).
class OffscreenSizeHintWarningFilter
{
public:
    OffscreenSizeHintWarningFilter() { previous() = qInstallMessageHandler(&filter); }
    ~OffscreenSizeHintWarningFilter() { qInstallMessageHandler(previous()); }
    OffscreenSizeHintWarningFilter(const OffscreenSizeHintWarningFilter &) = delete;
    OffscreenSizeHintWarningFilter &operator=(const OffscreenSizeHintWarningFilter &) = delete;

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg
            && text == QLatin1String("This plugin does not support propagateSizeHints()"))
            return;
        if (previous())
            previous()(type, context, text);
    }
};
