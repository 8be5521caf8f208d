#include "window/messagecolumn.h"

#include "window/datalabel.h"
#include "window/disposal.h"
#include "window/rememberinglayout.h"
#include "window/slicedwork.h"
#include "window/window.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char *const myBubbleStyleSheet =
    "QFrame#myBubble {background:#27699d; border:1px solid #4487b8; border-radius:16px;}"
    "QFrame#myBubble QLabel {background:transparent; border:none;}";
const char *const otherBubbleStyleSheet =
    "QFrame#otherBubble {background:#193c61; border:1px solid #345e83; border-radius:16px;}"
    "QFrame#otherBubble QLabel {background:transparent; border:none;}";

// Rows the newest messages take before the older ones come in: more than any screen shows.
constexpr int newestRows = 64;
// Older rows that take their places in the column, or join its layout, in one step.
constexpr int batchRows = 256;
// New rows that take their places in one step when there are many: each replaces a row that is
// shown, and deleting a shown row costs more than placing one.
constexpr int changedRows = 64;
// New rows that take their places one at a time, as they are built.
constexpr int fewRows = 16;

using RowLayout = RememberingLayout<QHBoxLayout>;

// Every widget is made inside its parent, the row in the column: a widget with a style sheet
// that is moved under another one is polished again with all it holds.
QWidget *messageRow(QWidget *column, const records::Message &message, const QString &userId)
{
    const bool own = field(message.data, QStringLiteral("senderId")) == userId
        || field(message.data, QStringLiteral("senderUid")) == userId;

    auto *row = new QWidget(column);
    auto *rowLayout = new RowLayout(row);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    auto *bubble = new QFrame(row);
    bubble->setObjectName(own ? QStringLiteral("myBubble") : QStringLiteral("otherBubble"));
    bubble->setStyleSheet(QString::fromLatin1(own ? myBubbleStyleSheet : otherBubbleStyleSheet));
    bubble->setMaximumWidth(560);
    auto *bubbleLayout = new QVBoxLayout(bubble);
    bubbleLayout->setContentsMargins(14, 10, 14, 10);
    bubbleLayout->setSpacing(5);

    QString name = QStringLiteral("Tu");
    if (!own) {
        name = field(message.data, QStringLiteral("senderName"));
        if (name.isEmpty())
            name = field(message.data, QStringLiteral("sender"));
        if (name.isEmpty())
            name = QStringLiteral("Partecipante");
    }
    bubbleLayout->addWidget(
        dataLabel(name, "font-size:9pt; font-weight:700; color:#b8e2ff;", bubble));

    QString text = field(message.data, QStringLiteral("text"));
    if (text.isEmpty())
        text = field(message.data, QStringLiteral("message"));
    QLabel *textLabel = dataLabel(text, "font-size:11pt; color:#f5faff;", bubble);
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bubbleLayout->addWidget(textLabel);

    if (message.timestamp > 0) {
        const QString time = QDateTime::fromMSecsSinceEpoch(message.timestamp)
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd/MM/yyyy  HH:mm"));
        QLabel *timeLabel = plainLabel(time, "font-size:8pt; color:#bad0e5;", bubble);
        timeLabel->setAlignment(Qt::AlignRight);
        bubbleLayout->addWidget(timeLabel);
    }

    if (own)
        rowLayout->addStretch(1);
    rowLayout->addWidget(bubble);
    if (!own)
        rowLayout->addStretch(1);
    return row;
}

// Where the column lays out its rows.
QRect rowsRect(const QLayout *column)
{
    return column->parentWidget()->contentsRect().marginsRemoved(column->contentsMargins());
}

// Which of the values, read in order, make the longest run that rises throughout; -1 values
// take no part. One of the longest when there are several.
QList<bool> longestRise(const QList<int> &values)
{
    QList<int> tails; // tails[k]: the index of the smallest end of a run of length k + 1
    QList<int> before(values.size(), -1); // the index before each one in its run
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i) < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
            [&values](int index, int value) { return values.at(index) < value; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> chosen(values.size(), false);
    for (int i = tails.isEmpty() ? -1 : tails.constLast(); i >= 0; i = before.at(i))
        chosen[i] = true;
    return chosen;
}

} // namespace

MessageColumn::MessageColumn(Window &window, QScrollArea *area, std::function<bool()> shown)
    : QObject(area)
    , window(window)
    , area(area)
    , shown(std::move(shown))
{
    auto *messagesWidget = new QWidget(area->viewport());
    messagesWidget->setStyleSheet(QStringLiteral("background:#0d2949;"));
    column = new RememberingLayout<QVBoxLayout>(messagesWidget);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(12);
    column->addStretch(0);
    area->setWidget(messagesWidget);

    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QAbstractSlider::rangeChanged, this, &MessageColumn::keepPlace);
    // The reader has moved: at the bottom they follow the newest message; elsewhere what they
    // read stays where it is, also while rows come and go above it.
    connect(bar, &QAbstractSlider::actionTriggered, this, &MessageColumn::takeAnchor);
}

void MessageColumn::setMessages(QList<records::Message> messages)
{
    const bool busy = SlicedWork::running(area);
    // Work under way keeps the place it has read.
    if (!busy)
        takeAnchor();
    target = std::move(messages);
    if (filling())
        return; // its end brings the column to the newest messages
    if (drawn.isEmpty() && !target.isEmpty())
        startFill();
    else
        planChanges();
    if (!busy)
        SlicedWork::start(area, [this] { return step(); });
}

bool MessageColumn::step()
{
    if (!shown() || !column) {
        // Left or replaced: nothing more is built for this page.
        SlicedWork::abandon(area);
        return false;
    }
    return filling() ? fillStep() : changeStep();
}

void MessageColumn::startFill()
{
    dropPlan();
    fill = {};
    fill.messages = target;
    fill.newer = int(fill.messages.size());
}

// The newest rows come first, from the bottom up, so the reader sees the end of the chat at
// once; the older ones follow from the top down.
bool MessageColumn::fillStep()
{
    if (dropEmptyLabel())
        return true;
    if (fill.older == 0 && fill.newer > 0 && fill.messages.size() - fill.newer < newestRows) {
        QWidget *row = newRow(fill.messages.at(--fill.newer));
        // The page's widgets in the order shown, as a screen reader meets them.
        if (QWidget *below = column->itemAt(0)->widget())
            row->stackUnder(below);
        holdColumn();
        column->insertWidget(0, row);
        showInColumn(row);
        return true;
    }
    if (fill.older < fill.newer) {
        // A pass of the column over all the rows as they come would take longer each time, and
        // the rows on screen would move and be painted again each time.
        QWidget *row = newRow(fill.messages.at(fill.older++));
        // Under the first of the newest rows, after the spacer once there is one.
        row->stackUnder(column->itemAt(fill.placed > 0 ? 1 : 0)->widget());
        fill.held.append(row);
        showInColumn(row);
        if (fill.held.size() - fill.placed < batchRows && fill.older < fill.newer)
            return true;
        holdColumn();
        if (fill.placed == 0)
            column->insertSpacerItem(
                0, new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
        const QRect rows = rowsRect(column);
        for (; fill.placed < fill.held.size(); ++fill.placed) {
            QWidget *placing = fill.held.at(fill.placed);
            placing->move(rows.x(), rows.y() + fill.room);
            fill.room += placing->height() + column->spacing();
        }
        column->itemAt(0)->spacerItem()->changeSize(
            0, fill.room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->invalidate();
        // The column lays out the room they take in full before they join it.
        if (fill.older == fill.newer)
            SlicedWork::endSlice(area);
        return true;
    }
    if (fill.joined < fill.held.size()) {
        // They join above the spacer, which gives up their room as they do: the column's height
        // never changes, and they are where it puts them.
        holdColumn();
        const int width = rowsRect(column).width();
        const int end = std::min(fill.joined + batchRows, int(fill.held.size()));
        for (; fill.joined < end; ++fill.joined) {
            QWidget *row = fill.held.at(fill.joined);
            column->insertWidget(fill.joined, row);
            fill.room -= row->height() + column->spacing();
            // What the column's pass asks a new item, asked here a few rows at a time.
            QLayoutItem *item = column->itemAt(fill.joined);
            item->sizeHint();
            item->heightForWidth(width);
        }
        if (fill.joined < fill.held.size()) {
            column->itemAt(fill.joined)
                ->spacerItem()
                ->changeSize(0, fill.room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        } else {
            delete column->takeAt(fill.joined);
            // Laid out in a turn of its own: a pass over thousands of rows is the longest there is.
            SlicedWork::endSlice(area);
        }
        return true;
    }
    drawn = std::move(fill.messages);
    fill = {};
    // Replies that came meanwhile.
    planChanges();
    return true;
}

// The rows of drawn messages that are still there in the same order stay; of those, the rows
// whose message was edited are replaced where they stand. The others go, and the new ones,
// moved ones included, come in at their places.
void MessageColumn::planChanges()
{
    dropPlan();
    QHash<QString, int> targetIndex;
    targetIndex.reserve(target.size());
    for (int j = 0; j < target.size(); ++j)
        targetIndex.insert(target.at(j).key, j);
    QList<int> goesTo(drawn.size());
    for (int i = 0; i < drawn.size(); ++i)
        goesTo[i] = targetIndex.value(drawn.at(i).key, -1);
    const QList<bool> kept = longestRise(goesTo);

    QList<int> keptFrom(target.size(), -1); // the drawn index each kept message comes from
    for (int i = int(drawn.size()) - 1; i >= 0; --i) {
        if (kept.at(i))
            keptFrom[goesTo.at(i)] = i;
        else
            removals.append(i);
    }
    for (int j = 0; j < target.size(); ++j) {
        const int from = keptFrom.at(j);
        if (from < 0 || drawn.at(from).data != target.at(j).data)
            updates.append(j);
    }
}

// One change a step: first the rows that go, the last first, so that the indexes of the
// others hold; then the rows that come in or are replaced, the first first, so that the rows
// above the one placed are those of the messages before it. A few new rows take their places
// as they are built. Many are built out of sight first and take their places a batch at a
// time: the column is laid out once a batch rather than once a slice, and the rows they
// replace stay on screen meanwhile.
bool MessageColumn::changeStep()
{
    if (!removals.isEmpty()) {
        removeRow(removals.takeFirst());
        return true;
    }
    if (!updates.isEmpty()) {
        if (dropEmptyLabel())
            return true;
        if (updates.size() <= fewRows && ready.isEmpty()) {
            const int index = updates.takeFirst();
            placeRow(index, newRow(target.at(index)));
            return true;
        }
        if (ready.size() < std::min(changedRows, int(updates.size()))) {
            // Showing a widget lays its parent's layout out at once, a pass over every row for
            // each row built: the column waits until the batch takes its places.
            column->setEnabled(false);
            QWidget *row = newRow(target.at(updates.at(ready.size())));
            ready.append(row);
            showInColumn(row);
            return true;
        }
        for (const QPointer<QWidget> &row : std::as_const(ready))
            placeRow(updates.takeFirst(), row);
        ready.clear();
        // Laid out in a turn of its own.
        SlicedWork::endSlice(area);
        return true;
    }
    if (drawn.isEmpty() && !emptyLabel) {
        emptyLabel = new QLabel(
            QStringLiteral("Nessun messaggio. Inizia la conversazione!"), column->parentWidget());
        emptyLabel->setAlignment(Qt::AlignCenter);
        emptyLabel->setStyleSheet(QStringLiteral("color:#a9c7e3; padding:28px;"));
        holdColumn();
        column->insertWidget(0, emptyLabel);
        showInColumn(emptyLabel);
    }
    return false;
}

// Puts the row of target[index] at that index of the layout, in place of the row of the same
// message when there is one. The rows above it are those of the messages before it.
void MessageColumn::placeRow(int index, QWidget *row)
{
    const records::Message &message = target.at(index);
    const bool replaces = index < drawn.size() && drawn.at(index).key == message.key;
    holdColumn();
    // The page's widgets in the order shown, as a screen reader meets them.
    if (QLayoutItem *next = column->itemAt(index); next && next->widget())
        row->stackUnder(next->widget());
    column->insertWidget(index, row);
    if (row->isHidden())
        showInColumn(row); // not built ahead
    if (replaces) {
        QWidget *old = column->itemAt(index + 1)->widget();
        if (anchorRow == old)
            anchorRow = row;
        column->removeWidget(old);
        Disposal::dispose(area, old, Disposal::End::Delete);
        drawn[index] = message;
    } else {
        drawn.insert(index, message);
    }
}

bool MessageColumn::dropEmptyLabel()
{
    if (!emptyLabel)
        return false;
    holdColumn();
    column->removeWidget(emptyLabel);
    Disposal::dispose(area, emptyLabel, Disposal::End::Delete);
    return true;
}

// Drops the changes planned before, which may no longer hold, with the rows built for them.
void MessageColumn::dropPlan()
{
    removals.clear();
    updates.clear();
    if (ready.isEmpty())
        return;
    for (const QPointer<QWidget> &row : std::as_const(ready)) {
        if (row)
            Disposal::dispose(area, row, Disposal::End::Delete);
    }
    ready.clear();
    holdColumn(); // its pass lets the column lay out again
}

void MessageColumn::removeRow(int index)
{
    QWidget *row = column->itemAt(index)->widget();
    holdColumn();
    if (anchorRow == row) {
        // The row below takes its place at the top of the view; with none below, the reader
        // was at the end.
        anchorRow = index + 1 < drawn.size() ? column->itemAt(index + 1)->widget() : nullptr;
        if (!anchorRow)
            place = Place::Bottom;
    }
    column->removeWidget(row);
    Disposal::dispose(area, row, Disposal::End::Delete);
    drawn.removeAt(index);
}

// Where the reader is now, read from the view.
void MessageColumn::takeAnchor()
{
    if (!column)
        return;
    const QScrollBar *bar = area->verticalScrollBar();
    // During a move by the reader, the slider is where the move takes it.
    const int top = bar->sliderPosition();
    if (top >= bar->maximum()) {
        place = Place::Bottom;
        return;
    }
    anchorRow = rowAt(top);
    if (anchorRow) {
        place = Place::Shown;
        anchor = anchorRow->y() - top;
    } else {
        place = Place::Position;
        position = top;
    }
}

// Applied whenever the column's height changes, and after each pass of its layout.
void MessageColumn::keepPlace()
{
    QScrollBar *bar = area->verticalScrollBar();
    switch (place) {
    case Place::Bottom:
        bar->setValue(bar->maximum());
        break;
    case Place::Position:
        bar->setValue(position);
        break;
    case Place::Shown:
        if (anchorRow)
            bar->setValue(anchorRow->y() - anchor);
        break;
    }
}

// The row of the column at height y, or the first below when y falls between two.
QWidget *MessageColumn::rowAt(int y) const
{
    QWidget *columnWidget = column->parentWidget();
    for (const int probe : { y, y + column->spacing() }) {
        QWidget *hit = columnWidget->childAt(columnWidget->width() / 2, probe);
        while (hit && hit->parentWidget() != columnWidget)
            hit = hit->parentWidget();
        if (hit)
            return hit;
    }
    return nullptr;
}

// Holds the column's layout while a step changes what it lays out, and lays it out once the
// slice is over, after the scroll area has given the column its new height: a pass in the height
// the column had would squeeze every row into it, and the scroll area's would then give them all
// their room back, moving and measuring thousands of rows twice.
void MessageColumn::holdColumn()
{
    if (passAsked)
        return;
    passAsked = true;
    column->setEnabled(false);
    QCoreApplication::postEvent(area->viewport(), new QEvent(QEvent::LayoutRequest));
    // The column's layout dies with the column, and so with this object.
    QMetaObject::invokeMethod(
        column.data(),
        [this] {
            passAsked = false;
            column->setEnabled(true);
            column->activate();
            // The scroll area's pass kept the place before the rows moved.
            keepPlace();
        },
        Qt::QueuedConnection);
}

QWidget *MessageColumn::newRow(const records::Message &message)
{
    return messageRow(column->parentWidget(), message, window.firebase.localId);
}

// Shows a new widget of the column in its final texts and size before anyone sees it: at the
// width the column gives its rows, above the column and out of sight until it takes its place.
//
// Showing a widget lays its parent out at once, unless the layout is held, as the caller holds
// the column's. Showing also drops what the widget's layouts remember, and measuring a
// selectable label again lays its text out again: what the column's pass asks is measured here,
// so that its pass over thousands of rows measures none of them.
void MessageColumn::showInColumn(QWidget *widget)
{
    // "Tu" and "Partecipante" are Italian; translated now, the row is measured once.
    window.translateWidgets(widget);
    const QRect rows = rowsRect(column);
    const bool measured = column->parentWidget()->isVisible() && rows.width() > 0;
    if (measured) {
        widget->ensurePolished();
        const int height = widget->heightForWidth(rows.width());
        widget->setGeometry(rows.x(), -height, rows.width(), height);
    }
    widget->show();
    if (measured) {
        widget->sizeHint();
        widget->minimumSizeHint();
        widget->heightForWidth(rows.width());
    }
}
