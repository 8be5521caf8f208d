/*
 * Shows plain text in a label that lays out, clips and paints its lines itself, so that the last
 * line that fits ends in "…" and the whole text goes to the tooltip. Layout is done by layOut,
 * which wraps or splits the text, caps the line count and elides; the size hints, the height for a
 * width and paintEvent all measure through it. A label whose text can be selected is instead drawn
 * and measured by QLabel, after syncControl sets its document's wrapping. Heights are counted in
 * whole line spacings, less the leading after the last line.
 */
#include "window/datalabel.h"

#include "window/window.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <cmath>

namespace {

const QChar ellipsis(0x2026);

int ceilInt(qreal value)
{
    // The small offset keeps rounding noise from adding a pixel: 40.0000004 gives 40, while 40.2
    // still gives 41.
    return int(std::ceil(value - 1e-6));
}

} // namespace

DataLabel::DataLabel(const QString &text, QWidget *parent)
    : RememberingLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

void DataLabel::setMaximumLines(int lines)
{
    // A negative count is stored as 0, which layOut treats as no limit.
    if (lineLimit == qMax(0, lines))
        return;
    lineLimit = qMax(0, lines);
    updateGeometry();
    update();
}

bool DataLabel::selectable() const
{
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool DataLabel::heightLimited() const
{
    // A wrapped label with a set maximum height keeps to that height, and so gives up
    // height-for-width below.
    return wordWrap() && maximumHeight() < QWIDGETSIZE_MAX && !selectable();
}

bool DataLabel::hasHeightForWidth() const
{
    return !heightLimited() && RememberingLabel::hasHeightForWidth();
}

qint64 DataLabel::measureKey() const
{
    // Changes whenever the height cap (counted only while heightLimited) or the line limit
    // changes. For example, a cap of 60 with 3 lines gives (60 << 8) | 3 = 15363.
    return (qint64(heightLimited() ? maximumHeight() : 0) << 8) | lineLimit;
}

// Whole pixels a line, as QLabel counts them.
int DataLabel::lineHeight() const
{
    return QFontMetrics(font()).lineSpacing();
}

int DataLabel::textHeight(int lines) const
{
    // The leading after the last line is not counted. With a line spacing of 16 and a leading of
    // 1, three lines take 47 pixels.
    return lines <= 0 ? 0 : lines * lineHeight() - QFontMetrics(font()).leading();
}

QMargins DataLabel::textMargins() const
{
    return contentsMargins() + QMargins(margin(), margin(), margin(), margin());
}

QRect DataLabel::textRect() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

qreal DataLabel::Shown::widest() const
{
    qreal result = 0;
    for (const Line &line : lines)
        result = qMax(result, line.width);
    return result;
}

DataLabel::Shown DataLabel::layOut(qreal width, int lines) const
{
    // A negative count means no cap from the caller; the label's own limit, when set, caps it
    // further.
    if (lineLimit > 0)
        lines = lines < 0 ? lineLimit : qMin(lines, lineLimit);
    const QFontMetricsF metrics(font());
    Shown shown;
    QStringList rest; // what follows the last line that may be shown
    if (wordWrap()) {
        QString text = this->text();
        // A line separator breaks the line without starting a new paragraph, so one QTextLayout
        // handles the whole text; each separator becomes a space again below.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Once the cap is reached, everything from this line's start goes to the last shown
            // line instead.
            if (lines >= 0 && shown.lines.size() == lines) {
                rest << text.mid(line.textStart());
                break;
            }
            // The blanks a line ends with are where it broke, not part of what it shows.
            QString shownText = text.mid(line.textStart(), line.textLength());
            while (!shownText.isEmpty() && shownText.back().isSpace())
                shownText.chop(1);
            shown.lines.append({ shownText, line.naturalTextWidth() });
        }
        layout.endLayout();
    } else {
        // Without wrapping, each paragraph is one line, however wide.
        const QStringList paragraphs = text().split(QLatin1Char('\n'));
        for (const QString &paragraph : paragraphs) {
            if (lines >= 0 && shown.lines.size() == lines)
                rest << paragraph;
            else
                shown.lines.append({ paragraph, metrics.horizontalAdvance(paragraph) });
        }
    }
    if (!rest.isEmpty() && !shown.lines.isEmpty()) {
        // The last line shown takes the rest of the text, cut to end in "…".
        Line &last = shown.lines.last();
        last.text += QLatin1Char(' ') + rest.join(QLatin1Char(' '));
        // One pixel over the width forces the loop below to elide this line, so cut text always
        // ends in an ellipsis, even when the joined text would fit.
        last.width = width + 1;
    }
    for (Line &line : shown.lines) {
        line.text.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (line.width <= width)
            continue;
        // If the trimmed text fits, elidedText returns it whole; adding the ellipsis and eliding
        // again then still marks the line as cut.
        QString elided = metrics.elidedText(line.text.trimmed(), Qt::ElideRight, width);
        // The font metrics give up below the width of the ellipsis itself.
        if (elided.isEmpty())
            elided = ellipsis;
        else if (!elided.endsWith(ellipsis))
            elided = metrics.elidedText(line.text.trimmed() + ellipsis, Qt::ElideRight, width);
        line.text = elided;
        line.width = metrics.horizontalAdvance(elided);
        shown.elided = true;
    }
    return shown;
}

int DataLabel::linesFor(int height) const
{
    // The inverse of textHeight: 47 pixels at a spacing of 16 and a leading of 1 gives (47 + 1) /
    // 16 = 3 lines, and never fewer than one.
    return qMax(1, (height + QFontMetrics(font()).leading()) / lineHeight());
}

DataLabel::Shown DataLabel::shownNow() const
{
    const QRect area = textRect();
    return layOut(area.width(), linesFor(area.height()));
}

RememberingLabel::Hints DataLabel::measureHints() const
{
    ensurePolished();
    const QMargins around = textMargins();
    const QSize extra(around.left() + around.right(), around.top() + around.bottom());
    const QFontMetricsF metrics(font());
    // Room for the ellipsis alone: the least a label of data asks for.
    const int least = ceilInt(metrics.horizontalAdvance(ellipsis)) + extra.width();
    // A selectable label takes QLabel's own hints once its document wraps as this label does; only
    // its least width is capped.
    if (selectable()) {
        syncControl();
        const QSize size = QLabel::sizeHint();
        return { size, QSize(qMin(least, size.width()), QLabel::minimumSizeHint().height()) };
    }
    QSize text;
    if (wordWrap()) {
        // As QLabel picks the width of a wrapped text: at most 80 characters, narrower when
        // the text then takes only a line or two.
        qreal width = qMin(metrics.averageCharWidth() * 80, qreal(maximumWidth() - extra.width()));
        const auto bounds = [this](qreal width) {
            const Shown shown = layOut(width);
            return QSizeF(shown.widest(), shown.lines.size());
        };
        QSizeF found = bounds(width);
        if (found.height() < 4 && found.width() > width / 2)
            found = bounds(width / 2);
        if (found.height() < 2 && found.width() > width / 4)
            found = bounds(width / 4);
        text = QSize(ceilInt(found.width()), textHeight(int(found.height())));
    } else {
        const Shown shown = layOut(QWIDGETSIZE_MAX);
        text = QSize(ceilInt(shown.widest()), textHeight(int(shown.lines.size())));
    }
    // A height-limited label never asks for more than its maximum height allows.
    if (heightLimited())
        text.setHeight(qMin(text.height(), maximumHeight() - extra.height()));
    const QSize size = (text + extra).expandedTo(minimumSize());
    // A wrapped label may shrink to one line, since it can grow wider; an unwrapped one needs all
    // its lines.
    const int leastHeight = wordWrap() ? qMin(text.height(), lineHeight()) : text.height();
    return { size, QSize(qMin(least, size.width()), leastHeight + extra.height()) };
}

int DataLabel::measureHeightForWidth(int width) const
{
    if (selectable()) {
        syncControl();
        return QLabel::heightForWidth(width);
    }
    ensurePolished();
    const QMargins around = textMargins();
    // At least one pixel remains for the text, however small the width.
    const Shown shown = layOut(qMax(1, width - around.left() - around.right()));
    const int height = textHeight(int(shown.lines.size())) + around.top() + around.bottom();
    return qMax(height, minimumHeight());
}

void DataLabel::syncControl() const
{
    ensurePolished();
    // Lays the document out as QLabel wants it; its wrapping is set right after.
    QLabel::heightForWidth(width());
    auto *document = findChild<QTextDocument *>();
    if (!document)
        return;
    QTextOption option = document->defaultTextOption();
    const QTextOption::WrapMode mode =
        wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap;
    if (option.wrapMode() != mode) {
        option.setWrapMode(mode);
        document->setDefaultTextOption(option);
    }
}

bool DataLabel::isElided() const
{
    // Selectable labels are painted by QLabel, which never elides, and an empty text has nothing
    // to cut.
    return !selectable() && !text().isEmpty() && shownNow().elided;
}

bool DataLabel::isCut() const
{
    if (isElided())
        return true;
    const QRect area = textRect();
    if (!wordWrap())
        return selectable() && QFontMetricsF(font()).horizontalAdvance(text()) > area.width();
    // A word wider than a line is broken.
    return QFontMetrics(font()).boundingRect(0, 0, 0, 2000, Qt::TextWordWrap, text()).width()
        > area.width();
}

void DataLabel::showElisionTip(bool elided)
{
    if (elided) {
        // The program's own tip is saved only the first time, before the full text replaces it.
        if (!tipIsElision)
            ownTip = toolTip();
        const QString tip = plainToolTip(text());
        if (toolTip() != tip)
            setToolTip(tip);
        tipIsElision = true; // after setToolTip(), which clears it
    } else if (tipIsElision) {
        // Once the text fits again, the saved tip comes back.
        setToolTip(ownTip);
        ownTip.clear();
    }
}

void DataLabel::showTip(const QPoint &globalPos)
{
    // A label that is a window itself shows it for no widget: with the application's style.
    QWidget *shownFor = isWindow() ? nullptr : window();
    // Within the window the tip keeps to the label's area.
    const QRect area = shownFor ? QRect(mapTo(shownFor, QPoint(0, 0)), size()) : QRect();
    // The area makes the tip close once the pointer leaves the label.
    QToolTip::showText(globalPos, toolTip(), shownFor, area, toolTipDuration());
}

bool DataLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
        // Before QLabel handles the input, its document must wrap as the label shows it, or
        // selection would follow other lines.
        if (selectable())
            syncControl();
        break;
    case QEvent::ToolTipChange:
        tipIsElision = false; // a tip set by the program is its own, shown when the text is whole
        break;
    case QEvent::ToolTip:
        // Checked when the tip is asked for, since the size may have changed since the last paint.
        showElisionTip(isElided());
        if (toolTip().isEmpty())
            break; // QWidget lets the parent show its own
        showTip(static_cast<QHelpEvent *>(event)->globalPos());
        return true;
    default:
        break;
    }
    return RememberingLabel::event(event);
}

void DataLabel::paintEvent(QPaintEvent *event)
{
    if (selectable() || text().isEmpty()) {
        if (selectable())
            syncControl();
        // Selectable or empty text is drawn by QLabel itself.
        RememberingLabel::paintEvent(event);
        return;
    }
    const Shown shown = shownNow();
    showElisionTip(shown.elided);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textRect();
    const int height = textHeight(int(shown.lines.size()));
    // Mirrors left and right for right-to-left layouts.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = area.top();
    // For example, a 40-pixel area with 30 pixels of text and vertical centring starts the text 5
    // pixels down.
    if (align & Qt::AlignBottom)
        top = area.bottom() + 1 - height;
    else if (align & Qt::AlignVCenter)
        top = area.top() + (area.height() - height) / 2;
    const int step = lineHeight();
    for (const Line &line : shown.lines) {
        // Each line gets its own row one line spacing high and is drawn as a single line, so the
        // style wraps nothing further.
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), step),
            int(align & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, palette(),
            isEnabled(), line.text, foregroundRole());
        top += step;
    }
}
