#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Widgets that are done with, deleted without a long pause: a widget that holds thousands of
// others (a long chat's column, a long list's cards) would take a whole turn of the event loop
// to delete at once, and as long to hide. Such a widget goes out of sight at once and is taken
// apart a widget a step, in slices of work (SlicedWork) that belong to the owner, before it goes
// itself.
//
// It relies on this: a place that holds many widgets is a plain QWidget or QFrame whose
// children are the program's own rows (a viewport holds only an item view's row widgets), so
// deleting them one at a time leaves no one holding a deleted one. Such a place loses its
// layout first: a layout that is disabled would keep the deleted rows, and one that is not
// would look each of them up.
class Disposal : public QObject
{
    Q_OBJECT // found among its owner's children by its type

        public : enum class End {
            Deferred, // deleteLater(): the widget goes when control returns to the event loop
            Delete, // deleted in the step that ends it
        };

    // Deletes widget. One that holds no place of many widgets and ends Deferred is scheduled for
    // deletion at once, as deleteLater() does; every other one goes out of sight and waits its
    // turn.
    static void dispose(QObject *owner, QWidget *widget, End end);

private:
    struct Entry
    {
        QPointer<QWidget> widget;
        End end;
        QList<QPointer<QWidget>> crowds; // places of many widgets below it, emptied first
    };

    using QObject::QObject;
    bool step();
    void deleteNow(QWidget *widget);

    QList<Entry> entries;
    int deleted = 0; // widgets deleted in steps
};
