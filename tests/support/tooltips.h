#pragma once

// What a user reads in a tool tip. QToolTip shows its text in a QLabel of format Qt::AutoText:
// as rich text when Qt::mightBeRichText says so, as typed otherwise.

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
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

// Shows the widget's tool tip as hovering does and returns the label that shows it.
inline QLabel *show(QWidget *widget)
{
    // The offscreen platform warns that it cannot raise the tip; nothing the test looks at.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
    QToolTip::showText(widget->mapToGlobal(QPoint(2, 2)), widget->toolTip(), widget);
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return qobject_cast<QLabel *>(window);
    }
    return nullptr;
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
