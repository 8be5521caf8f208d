#pragma once

// What a user sees go wrong when a window is too small for its widgets: widgets laid over each
// other, buttons squeezed below their size hint (their texts cut to "…"), texts cut off, or a
// widget pushed past the edge of the area that shows it; and controls that cannot be reached.

#include "window/datalabel.h"
#include "window/window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include <functional>

namespace layoutcheck {

// A name a failure message can be read by: class, object name and text.
inline QString describe(const QWidget *widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QPushButton *>(widget))
        text = button->text();
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(40) + u'"';
    return name;
}

// The visible widgets a layout places, sub-layouts included: siblings in one card or form.
inline void placedWidgets(const QLayout *layout, QList<QWidget *> &widgets)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            if (widget->isVisible() && !widget->size().isEmpty())
                widgets << widget;
        } else if (const QLayout *inner = item->layout()) {
            placedWidgets(inner, widgets);
        }
    }
}

inline void overlaps(const QList<QWidget *> &siblings, QStringList &problems)
{
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        for (qsizetype j = i + 1; j < siblings.size(); ++j) {
            if (siblings[i]->geometry().intersects(siblings[j]->geometry()))
                problems << describe(siblings[i]) + QStringLiteral(" overlaps ")
                        + describe(siblings[j]);
        }
    }
}

// True when some ancestor up to root cuts off part of the widget's width. Only the width:
// what lies above or below a scroll area's view is scrolled to, not cut.
inline bool cutSideways(const QWidget *widget, const QWidget *root)
{
    int left = 0;
    int right = widget->width();
    for (const QWidget *inner = widget; inner != root && inner->parentWidget();
         inner = inner->parentWidget()) {
        left = qMax(left + inner->x(), 0);
        right = qMin(right + inner->x(), inner->parentWidget()->width());
        if (right - left < widget->width())
            return true;
    }
    return false;
}

// Whether a text came from outside the program, so that a label may cut it short.
using OutsideText = std::function<bool(const QString &)>;

// A label of data may cut its text only when the text comes from outside, and then its tool
// tip holds the whole text wherever it ends in "…". Painting it brings the tool tip up to date.
inline void dataLabelProblems(DataLabel *label, const OutsideText &outside, QStringList &found)
{
    if (!label->isCut())
        return;
    if (!outside || !outside(label->text())) {
        found << describe(label) + QStringLiteral(" is cut");
        return;
    }
    label->grab();
    if (label->isElided() && label->toolTip() != plainToolTip(label->text()))
        found << describe(label)
                + QStringLiteral(" ends in \"…\" without the whole text as tool tip");
}

// Every problem of the visible widgets below root, one line each; empty when there is none.
inline QStringList problems(QWidget *root, const OutsideText &outside = {})
{
    QCoreApplication::processEvents();
    QStringList found;
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        if (const QLayout *layout = widget->layout()) {
            QList<QWidget *> siblings;
            placedWidgets(layout, siblings);
            overlaps(siblings, found);
        }
        // The rows of a list: its item widgets.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            QList<QWidget *> rows;
            const auto children =
                view->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
            for (QWidget *row : children) {
                if (row->isVisible())
                    rows << row;
            }
            overlaps(rows, found);
        }
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            if (button->width() < button->sizeHint().width())
                found << describe(button)
                        + QStringLiteral(" is %1 px wide, needs %2")
                              .arg(button->width())
                              .arg(button->sizeHint().width());
        }
        if (auto *data = dynamic_cast<DataLabel *>(widget)) {
            dataLabelProblems(data, outside, found);
        } else if (auto *label = qobject_cast<QLabel *>(widget);
                   label && !label->text().isEmpty()) {
            // Unwrapped, the whole text; wrapped, its longest word.
            if (label->width() < label->minimumSizeHint().width())
                found << describe(label)
                        + QStringLiteral(" is %1 px wide, needs %2")
                              .arg(label->width())
                              .arg(label->minimumSizeHint().width());
            // A label with a height limit of its own is cut on purpose.
            if (label->wordWrap() && label->maximumHeight() == QWIDGETSIZE_MAX
                && label->height() < label->heightForWidth(label->width()))
                found << describe(label)
                        + QStringLiteral(" is %1 px high, needs %2")
                              .arg(label->height())
                              .arg(label->heightForWidth(label->width()));
        }
        const bool leaf = widget->findChildren<QWidget *>().isEmpty();
        if ((leaf || qobject_cast<QPushButton *>(widget)) && cutSideways(widget, root))
            found << describe(widget) + QStringLiteral(" is cut at the side");
    }
    found.removeDuplicates();
    return found;
}

// Buttons, fields, boxes, tabs, lists and scroll areas.
inline bool isControl(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QTabBar *>(widget)
        || qobject_cast<const QAbstractScrollArea *>(widget);
}

// Controls a user cannot reach: outside the window, or wider than the area that scrolls them
// (areas scroll only vertically), or beyond the end of what a scroll area scrolls through.
inline QStringList unreachable(QWidget *window)
{
    QStringList found;
    const auto widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || widget->isWindow() || !isControl(widget))
            continue;
        // The nearest scroll area's view that holds it, if any.
        QWidget *view = nullptr;
        QAbstractScrollArea *area = nullptr;
        for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            area = qobject_cast<QAbstractScrollArea *>(up->parentWidget());
            if (area && area->viewport() == up) {
                view = up;
                break;
            }
            area = nullptr;
        }
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (inWindow.left() < 0 || inWindow.right() >= window->width())
            found << describe(widget) + QStringLiteral(" lies outside the window");
        if (!view) {
            if (inWindow.top() < 0 || inWindow.bottom() >= window->height())
                found << describe(widget) + QStringLiteral(" lies above or below the window");
            continue;
        }
        const QRect inView(widget->mapTo(view, QPoint(0, 0)), widget->size());
        if (inView.left() < 0 || inView.right() >= view->width())
            found << describe(widget) + QStringLiteral(" is wider than the area that shows it");
        const auto *scroll = qobject_cast<const QScrollArea *>(area);
        if (scroll && scroll->widget()) {
            const QRect inContent(widget->mapTo(scroll->widget(), QPoint(0, 0)), widget->size());
            if (inContent.top() < 0 || inContent.bottom() >= scroll->widget()->height())
                found << describe(widget) + QStringLiteral(" lies beyond what its area scrolls to");
        }
    }
    found.removeDuplicates();
    return found;
}

} // namespace layoutcheck
