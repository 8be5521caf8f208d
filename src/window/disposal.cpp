#include "window/disposal.h"

#include "window/slicedwork.h"

#include <QByteArray>
#include <QFrame>
#include <QLayout>
#include <QWidget>

namespace {

// Children that make a place worth emptying a widget a step.
constexpr int manyChildren = 64;

bool isPlain(const QWidget *widget)
{
    const QMetaObject *meta = widget->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject;
}

// The places of many widgets at or below root. Only the widgets around them are looked at,
// never the crowds themselves.
QList<QPointer<QWidget>> crowdsBelow(QWidget *root)
{
    QList<QPointer<QWidget>> crowds;
    QList<QWidget *> pending { root };
    while (!pending.isEmpty()) {
        QWidget *widget = pending.takeLast();
        const QObjectList &children = widget->children();
        if (children.size() > manyChildren) {
            if (isPlain(widget))
                crowds.append(widget);
            continue;
        }
        for (QObject *child : children) {
            if (child->isWidgetType())
                pending.append(static_cast<QWidget *>(child));
        }
    }
    return crowds;
}

} // namespace

void Disposal::dispose(QObject *owner, QWidget *widget, End end)
{
    QList<QPointer<QWidget>> crowds = crowdsBelow(widget);
    if (crowds.isEmpty()) {
        if (end == End::Deferred) {
            widget->deleteLater();
            return;
        }
        widget->hide();
    } else if (!widget->isHidden()) {
        // Hiding thousands of widgets is a long pause of its own: the widget waits out of sight,
        // above its parent, and keys go elsewhere.
        if (QWidget *focus = widget->focusWidget())
            focus->clearFocus();
        widget->move(widget->x(), -widget->height());
    }
    auto *disposal = owner->findChild<Disposal *>(QString(), Qt::FindDirectChildrenOnly);
    if (!disposal)
        disposal = new Disposal(owner);
    disposal->entries.append({ widget, end, std::move(crowds) });
    if (!SlicedWork::running(disposal))
        SlicedWork::start(disposal, [disposal] { return disposal->step(); });
}

bool Disposal::step()
{
    if (entries.isEmpty())
        return false;
    Entry &entry = entries.first();
    while (!entry.crowds.isEmpty()) {
        QWidget *crowd = entry.crowds.constLast();
        if (!crowd) {
            entry.crowds.removeLast();
            continue;
        }
        if (QLayout *layout = crowd->layout()) {
            delete layout;
            return true;
        }
        // The first child goes: the list of children loses its front without moving the rest.
        for (QObject *child : crowd->children()) {
            if (child->isWidgetType()) {
                deleteNow(static_cast<QWidget *>(child));
                return true;
            }
        }
        entry.crowds.removeLast();
    }
    const QPointer<QWidget> widget = entry.widget;
    const End end = entry.end;
    entries.removeFirst();
    if (widget && end == End::Deferred)
        widget->deleteLater();
    else if (widget)
        deleteNow(widget);
    return true;
}

void Disposal::deleteNow(QWidget *widget)
{
    delete widget;
    // glibc keeps the small blocks freed here apart until a larger block is asked for, and
    // then merges them all at once: after thousands of rows that took 175 ms. A larger block
    // asked for now and then merges them a few at a time.
    if (++deleted % 32 == 0) {
        const QByteArray nudge(8192, Qt::Uninitialized);
        Q_UNUSED(nudge)
    }
}
