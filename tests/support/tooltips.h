#pragma once

// What a user reads in a tool tip, and how well. QToolTip shows its text in a QLabel of format
// Qt::AutoText: as rich text when Qt::mightBeRichText says so, as typed otherwise.

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>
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

// The contrast ratio of a text colour to its ground, from their relative luminance as WCAG
// defines it: 1 for none, 21 for black on white.
inline double contrast(const QColor &text, const QColor &ground)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        const QColor rgb = colour.toRgb();
        return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF())
            + 0.0722 * linear(rgb.blueF());
    };
    const double lighter = std::max(luminance(text), luminance(ground));
    const double darker = std::min(luminance(text), luminance(ground));
    return (lighter + 0.05) / (darker + 0.05);
}

// How a shown tip looks: its colours and its font.
struct Look
{
    QColor text;
    QColor ground;
    QString font;

    QString toString() const
    {
        return QStringLiteral("%1 on %2, %3").arg(text.name(), ground.name(), font);
    }
};

inline Look look(const QLabel *tip)
{
    const QPalette palette = tip->palette();
    return { palette.color(tip->foregroundRole()), palette.color(tip->backgroundRole()),
        tip->font().toString() };
}

// Hides the shown tip and waits until it is gone, so that the next one is made anew.
inline bool hide()
{
    QToolTip::hideText();
    return QTest::qWaitFor([] { return !QToolTip::isVisible(); });
}

// How the tip looks that hovering shows for the widget, hidden again after.
inline Look shownLook(QWidget *widget)
{
    const QLabel *tip = show(widget);
    const Look result = tip ? look(tip) : Look();
    hide();
    return result;
}

// What makes a shown tip hard to read or unlike the others; empty for nothing: text on its
// ground below the contrast WCAG asks of ordinary text, a ground one sees through, text larger
// than ordinary text, or a look other than that of the others.
inline QString faults(const QLabel *tip, const Look &others, qreal ordinaryPointSize)
{
    const Look shown = look(tip);
    QStringList found;
    if (contrast(shown.text, shown.ground) < 4.5) {
        found << QStringLiteral("contrast %1:1 of %2 on %3")
                     .arg(contrast(shown.text, shown.ground), 0, 'f', 2)
                     .arg(shown.text.name(), shown.ground.name());
    }
    if (shown.ground.alpha() < 255)
        found << QStringLiteral("ground %1").arg(shown.ground.name(QColor::HexArgb));
    if (tip->font().pointSizeF() > ordinaryPointSize)
        found << QStringLiteral("%1 pt text").arg(tip->font().pointSizeF());
    if (shown.text != others.text || shown.ground != others.ground || shown.font != others.font)
        found << QStringLiteral("%1 where others are %2").arg(shown.toString(), others.toString());
    return found.join(QStringLiteral("; "));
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
