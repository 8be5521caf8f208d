#pragma once

#include "window/records.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QWidget;
class Window;

// The message column of a trip chat: a row per message, oldest at the top, in a scroll area.
// Each reply brings it to the messages it holds in place: rows of unchanged messages stay the
// same widgets, a new message's row goes in at its sorted place, a removed message's row goes
// and an edited one's is replaced where it stands. Rows that go leave the layout at once and
// are deleted by Disposal. The work is sliced (SlicedWork, with the
// scroll area as owner), and the reader's place is kept in every turn.
//
// The rules the rest relies on:
// - The column's layout holds, in this order: during the opening fill only, one spacer that
//   holds the room of the older rows placed by hand; then one item per row; then the label of
//   an empty chat, only while there is no message; last, a stretch.
// - Outside the opening fill, the rows in the layout are those of `drawn`, in the same order:
//   row i of the layout shows drawn[i]. Every change of one changes the other in the same step.
// - During the opening fill, `drawn` is empty and the fill's own list says what is built.
// - A step that changes what the layout holds first holds the column (see holdColumn), so that
//   a slice ends with one layout pass, after which the reader's place is set again. While a
//   batch of new rows is built out of sight, the layout stays held from slice to slice, until
//   the pass after the batch has taken its places.
class MessageColumn : public QObject
{
public:
    // shown: whether the page is still on screen; nothing is built for a page that has gone.
    MessageColumn(Window &window, QScrollArea *area, std::function<bool()> shown);

    // Brings the column to these messages, ordered as records::readChatMessages orders them.
    void setMessages(QList<records::Message> messages);

private:
    // Where the reader is kept while the column changes under them.
    enum class Place {
        Bottom, // at the newest message
        Position, // at the same distance from the top
        Shown, // with the row at the top where it was
    };

    bool step();
    bool fillStep();
    bool changeStep();
    void startFill();
    void planChanges();
    void takeAnchor();
    void keepPlace();
    void holdColumn();
    QWidget *rowAt(int y) const;
    QWidget *newRow(const records::Message &message);
    void showInColumn(QWidget *widget);
    void removeRow(int index);
    void placeRow(int index, QWidget *row);
    bool dropEmptyLabel();
    void dropPlan();
    bool filling() const { return !fill.messages.isEmpty(); }

    Window &window;
    QScrollArea *area;
    QPointer<QBoxLayout> column; // taken apart with the page once the page has gone
    std::function<bool()> shown;

    QList<records::Message> target; // the newest reply's messages
    QList<records::Message> drawn; // what the layout's rows show, in its order
    QPointer<QLabel> emptyLabel;

    // The opening fill, under way while it has messages: the rows of messages [0, older) and
    // [newer, end) are built. Those of [newer, end) are in the layout. The older ones are held out
    // of it: a batch at a time they take the places the column will give them, above the others,
    // while the spacer holds their room, and they join the layout once all are built.
    struct Fill
    {
        QList<records::Message> messages;
        int older = 0;
        int newer = 0;
        QList<QPointer<QWidget>> held;
        int placed = 0; // held rows in their places; the others wait out of sight
        int room = 0; // the placed rows' height, with the spacing after each
        int joined = 0; // held rows in the layout already
    } fill;

    // Changes from drawn to target: drawn indexes to remove, last first, then target indexes
    // whose rows go in or are replaced, first first.
    QList<int> removals;
    QList<int> updates;
    // Rows built, out of sight, for the first of the updates; they take their places together.
    QList<QPointer<QWidget>> ready;
    bool passAsked = false; // holdColumn() has asked for the pass that ends the hold

    Place place = Place::Bottom; // the first drawing shows the newest message
    int position = 0; // for Place::Position
    // For Place::Shown: the row at the top, and how far below the top it begins.
    QPointer<QWidget> anchorRow;
    int anchor = 0;
};
