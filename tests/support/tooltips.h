#pragma once

// What a user reads in a tool tip. QToolTip shows its text in a QLabel of format Qt::AutoText:
// as rich text when Qt::mightBeRichText says so, as typed otherwise.

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <utility>

namespace tooltips {

inline QString shownText(const QString &toolTip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip))
        document.setHtml(toolTip);
    else
        document.setPlainText(toolTip);
    return document.toPlainText();
}

// Shows the widget's tool tip as hovering does, by the help event the resting pointer sends,
// and returns the label that shows it.
inline QLabel *show(QWidget *widget)
{
    // The offscreen platform warns that it cannot raise a new tip; nothing the test looks at.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !QToolTip::isVisible())
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    const QPoint at(2, 2);
    QHelpEvent hover(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &hover);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return qobject_cast<QLabel *>(window);
    }
    return nullptr;
}

// Hides the shown tip and waits until it is gone, so that the next one is made anew.
inline bool hide()
{
    QToolTip::hideText();
    return QTest::qWaitFor([] { return !QToolTip::isVisible(); });
}

// Backend texts a tool tip would take for rich text, and one it would show as typed anyway,
// each with a row name.
inline QList<std::pair<QByteArray, QString>> markupTexts()
{
    return {
        { "tags", QStringLiteral("<b>Permission</b> denied") },
        { "entity", QStringLiteral("Quota &lt;100&gt; superata") },
        { "blanks-and-line-break", QStringLiteral("<i>Quota</i>  superata\nriprova") },
        { "plain", QStringLiteral("Permission denied") },
    };
}

// A column of that name with a row for each of the texts above.
inline void markupRows(const char *column)
{
    QTest::addColumn<QString>(column);
    const auto texts = markupTexts();
    for (const auto &[name, text] : texts)
        QTest::newRow(name.constData()) << text;
}

} // namespace tooltips
