#pragma once

// What a user sees go wrong when a window is too small for its widgets: widgets laid over each
// other, buttons squeezed below their size hint (their texts cut to "…"), texts cut off, or a
// widget pushed past the edge of the area that shows it.

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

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

// Every problem of the visible widgets below root, one line each; empty when there is none.
inline QStringList problems(QWidget *root)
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
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty()) {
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

} // namespace layoutcheck
