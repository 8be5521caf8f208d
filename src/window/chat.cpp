#include "window/window.h"

#include "window/datalabel.h"

#include "window/records.h"
#include "window/rememberinglayout.h"
#include "window/slicedwork.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

const char *const headerStyleSheet =
    "QFrame#chatHeader {background:#12375e; border:1px solid #35668d; border-radius:18px;}"
    "QFrame#chatHeader QLabel {background:transparent; border:0;}";
const char *const panelStyleSheet =
    "QFrame#chatPanel {background:#0d2949; border:1px solid #315779; border-radius:18px;}"
    "QFrame#chatPanel QLabel {background:transparent; border:none;}";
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

// Where the reader is kept while the column changes under them.
enum class Place {
    Bottom, // at the newest message
    Position, // at the same distance from the top
    Shown, // with the row at the top where it was
};

// What the page shows and is bringing up to date, shared by its replies and its fill.
struct ChatView
{
    std::optional<QJsonValue> reply; // the newest reply taken; none until the first
    QList<records::Message> messages; // what the column shows once its fill is done

    // The fill: the rows of messages [0, older) and [newer, built) are built. Those of
    // [newer, built) are in the column's layout. The older ones are held out of it: a batch at a
    // time they take the places the column will give them, above the others, while a spacer at
    // the top of the layout holds their room, and they join the layout once all are built.
    QPointer<QWidget> retiring; // the old column, emptied a row at a time before the new one
    int older = 0;
    int newer = 0;
    int built = 0;
    struct Held
    {
        QList<QPointer<QWidget>> rows;
        int placed = 0; // rows in their places; the others wait out of sight
        int room = 0; // the placed rows' height, with the spacing after each
        int joined = 0; // rows in the layout already, which waits for the others
    } held;

    Place place = Place::Bottom; // the first drawing shows the newest message
    int position = 0; // for Place::Position
    // For Place::Shown: the row at the top when the reader last moved, and how far below the
    // top it began.
    QPointer<QWidget> anchorRow;
    int anchor = 0;
};

// An empty message column, made in the scroll area's viewport but not yet shown: the layout
// inside the widget that the scroll area is to show.
QVBoxLayout *messageColumn(QScrollArea *scrollArea)
{
    auto *messagesWidget = new QWidget(scrollArea->viewport());
    messagesWidget->setStyleSheet(QStringLiteral("background:#0d2949;"));
    auto *column = new RememberingLayout<QVBoxLayout>(messagesWidget);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(12);
    return column;
}

// Where the column lays out its rows.
QRect rowsRect(const QLayout *column)
{
    return column->parentWidget()->contentsRect().marginsRemoved(column->contentsMargins());
}

// Whether next begins with the messages of drawn, in the same order and with the same data.
bool startsWith(const QList<records::Message> &next, const QList<records::Message> &drawn)
{
    return next.size() >= drawn.size()
        && std::equal(drawn.cbegin(), drawn.cend(), next.cbegin(),
            [](const records::Message &a, const records::Message &b) {
                return a.key == b.key && a.data == b.data;
            });
}

// The old column stays on screen as it stands until the new one replaces it; its rows go one
// at a time, so neither laying it out nor painting it again is worth anything.
void retire(QScrollArea *area, ChatView &view)
{
    if (!view.retiring) {
        QWidget *old = area->widget();
        delete old->layout();
        old->setUpdatesEnabled(false);
        view.retiring = old;
    }
    view.older = 0;
    view.newer = view.built = int(view.messages.size());
    view.held = {};
}

// The row of the column at height y, or the first below when y falls between two.
QWidget *rowAt(QWidget *column, int y)
{
    for (const int probe : { y, y + column->layout()->spacing() }) {
        QWidget *hit = column->childAt(column->width() / 2, probe);
        while (hit && hit->parentWidget() != column)
            hit = hit->parentWidget();
        if (hit)
            return hit;
    }
    return nullptr;
}

// Applied whenever the column's height changes, and after each pass of its layout.
void keepPlace(ChatView &view, QScrollBar *bar)
{
    switch (view.place) {
    case Place::Bottom:
        bar->setValue(bar->maximum());
        break;
    case Place::Position:
        bar->setValue(view.position);
        break;
    case Place::Shown:
        if (view.anchorRow)
            bar->setValue(view.anchorRow->y() - view.anchor);
        break;
    }
}

// Holds the column's layout while a step changes what it lays out, and lays it out once the
// slice is over, after the scroll area has given the column its new height: a pass in the height
// the column had would squeeze every row into it, and the scroll area's would then give them all
// their room back, moving and measuring thousands of rows twice.
void holdColumn(QScrollArea *area, const std::shared_ptr<ChatView> &view)
{
    QLayout *column = area->widget()->layout();
    if (!column->isEnabled())
        return; // held already, and its pass asked for
    column->setEnabled(false);
    QCoreApplication::postEvent(area->viewport(), new QEvent(QEvent::LayoutRequest));
    const QPointer<QScrollArea> areaGuard(area);
    QMetaObject::invokeMethod(
        column,
        [column, areaGuard, view] {
            column->setEnabled(true);
            column->activate();
            // The scroll area's pass kept the place before the rows moved.
            if (areaGuard)
                keepPlace(*view, areaGuard->verticalScrollBar());
        },
        Qt::QueuedConnection);
}

// Shows a new widget of the column in its final texts and size before anyone sees it: at the
// width the column gives its rows, above the column and out of sight until it takes its place.
//
// Showing a widget lays its parent out at once, unless the layout is held, as the caller holds
// the column's. Showing also drops what the widget's layouts remember, and measuring a
// selectable label again lays its text out again: what the column's pass asks is measured here,
// so that its pass over thousands of rows measures none of them.
void showInColumn(Window &window, QWidget *widget, QBoxLayout *column)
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

// One step of bringing the column to view.messages; false once it shows them all. The newest
// rows come first, from the bottom up, so the reader sees the end of the chat at once; the
// older ones follow from the top down.
bool fillColumn(Window &window, QScrollArea *area, const std::shared_ptr<ChatView> &shared)
{
    ChatView &view = *shared;
    ChatView::Held &held = view.held;
    if (view.retiring) {
        // The rows listed anew each time rather than walked: the list is an allocation, on
        // which glibc's allocator merges the small blocks freed so far, instead of all of them
        // at once in a long pause later.
        const QList<QWidget *> rows =
            view.retiring->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (!rows.isEmpty()) {
            delete rows.constLast();
            return true;
        }
        // Deletes the old column, empty by now.
        QVBoxLayout *column = messageColumn(area);
        column->addStretch(0);
        area->setWidget(column->parentWidget());
        return true;
    }

    QWidget *columnWidget = area->widget();
    auto *column = static_cast<QBoxLayout *>(columnWidget->layout());
    const int count = int(view.messages.size());
    if (count == 0) {
        auto *empty =
            new QLabel(QStringLiteral("Nessun messaggio. Inizia la conversazione!"), columnWidget);
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color:#a9c7e3; padding:28px;"));
        holdColumn(area, shared);
        column->insertWidget(0, empty);
        showInColumn(window, empty, column);
        return false;
    }

    const QString &userId = window.firebase.localId;
    if (view.built < count) {
        QWidget *row = messageRow(columnWidget, view.messages.at(view.built++), userId);
        holdColumn(area, shared);
        column->insertWidget(column->count() - 1, row);
        showInColumn(window, row, column);
        return true;
    }
    if (view.older == 0 && view.newer > 0 && view.built - view.newer < newestRows) {
        QWidget *row = messageRow(columnWidget, view.messages.at(--view.newer), userId);
        // The page's widgets in the order shown, as a screen reader meets them.
        if (QWidget *below = column->itemAt(0)->widget())
            row->stackUnder(below);
        holdColumn(area, shared);
        column->insertWidget(0, row);
        showInColumn(window, row, column);
        return true;
    }
    if (view.older < view.newer) {
        // A pass of the column over all the rows as they come would take longer each time, and
        // the rows on screen would move and be painted again each time.
        QWidget *row = messageRow(columnWidget, view.messages.at(view.older++), userId);
        // Under the first of the newest rows, after the spacer once there is one.
        row->stackUnder(column->itemAt(held.placed > 0 ? 1 : 0)->widget());
        held.rows.append(row);
        showInColumn(window, row, column);
        if (held.rows.size() - held.placed < batchRows && view.older < view.newer)
            return true;
        holdColumn(area, shared);
        if (held.placed == 0)
            column->insertSpacerItem(
                0, new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
        const QRect rows = rowsRect(column);
        for (; held.placed < held.rows.size(); ++held.placed) {
            QWidget *placing = held.rows.at(held.placed);
            placing->move(rows.x(), rows.y() + held.room);
            held.room += placing->height() + column->spacing();
        }
        column->itemAt(0)->spacerItem()->changeSize(
            0, held.room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->invalidate();
        // The column lays out the room they take in full before they join it.
        if (view.older == view.newer)
            SlicedWork::endSlice(area);
        return true;
    }
    if (held.joined < held.rows.size()) {
        // They join above the spacer, which gives up their room as they do: the column's height
        // never changes, and they are where it puts them.
        holdColumn(area, shared);
        const int width = rowsRect(column).width();
        const int end = std::min(held.joined + batchRows, int(held.rows.size()));
        for (; held.joined < end; ++held.joined) {
            QWidget *row = held.rows.at(held.joined);
            column->insertWidget(held.joined, row);
            held.room -= row->height() + column->spacing();
            // What the column's pass asks a new item, asked here a few rows at a time.
            QLayoutItem *item = column->itemAt(held.joined);
            item->sizeHint();
            item->heightForWidth(width);
        }
        if (held.joined < held.rows.size()) {
            column->itemAt(held.joined)
                ->spacerItem()
                ->changeSize(0, held.room, QSizePolicy::Minimum, QSizePolicy::Fixed);
        } else {
            delete column->takeAt(held.joined);
            // Laid out in a turn of its own: a pass over thousands of rows is the longest there is.
            SlicedWork::endSlice(area);
        }
        return true;
    }
    held = {};
    return false;
}

} // namespace

void Window::showChat()
{
    if (currentTripKey.isEmpty() || !trips.contains(currentTripKey)) {
        label(QStringLiteral("Seleziona un viaggio dalla pagina Viaggi per aprire la chat."),
            QStringLiteral("subtitle"));
        button(
            QStringLiteral("Vai ai viaggi"), [this] { showPage(QStringLiteral("Viaggi")); }, true);
        return;
    }

    const QString tripKey = currentTripKey;
    const QJsonObject trip = trips.value(tripKey);
    QString title = field(trip, QStringLiteral("destination")).trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Chat del viaggio");
    const QString path = records::chatMessagesPath(tripKey);

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("chatHeader"));
    header->setStyleSheet(QString::fromLatin1(headerStyleSheet));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    auto *icon = new QLabel(QStringLiteral("✈"));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(54, 54);
    icon->setStyleSheet(
        QStringLiteral("background:#245b8d; color:#d7f0ff; border-radius:27px; font-size:22pt;"));
    headerLayout->addWidget(icon);
    auto *titleColumn = new QVBoxLayout;
    headerLayout->addLayout(titleColumn, 1);
    QLabel *titleLabel = dataLabel(title, "font-size:17pt; font-weight:700; color:#f1faff;");
    titleLabel->setWordWrap(true);
    titleColumn->addWidget(titleLabel);
    titleColumn->addWidget(dataLabel(
        QStringLiteral("Chat del viaggio  •  ") + field(trip, QStringLiteral("serverName")),
        "color:#a7d2ef; font-size:10pt;"));
    auto *back = new QPushButton(QStringLiteral("Torna al viaggio"));
    decorateButton(back, QStringLiteral("Indietro"));
    headerLayout->addWidget(back);
    connect(back, &QPushButton::clicked, this, [this, tripKey] { showTrip(tripKey); });
    pageLayout->addWidget(header, 0);

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("chatPanel"));
    panel->setStyleSheet(QString::fromLatin1(panelStyleSheet));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(14, 14, 14, 14);
    panelLayout->setSpacing(10);

    auto *scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setMinimumHeight(330);
    scrollArea->setStyleSheet(QStringLiteral("QScrollArea {background:#0d2949; border:0;}"));
    QVBoxLayout *column = messageColumn(scrollArea);
    column->addStretch(0);
    scrollArea->setWidget(column->parentWidget());
    panelLayout->addWidget(scrollArea, 1);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(10);
    auto *input = new QLineEdit;
    input->setPlaceholderText(QStringLiteral("Scrivi un messaggio..."));
    input->setMaxLength(2000);
    inputRow->addWidget(input, 1);
    auto *send = new QPushButton(QStringLiteral("Invia"));
    decorateButton(send, QStringLiteral("Invia"));
    send->setObjectName(QStringLiteral("primary"));
    inputRow->addWidget(send, 0);
    panelLayout->addLayout(inputRow, 0);
    pageLayout->addWidget(panel, 1);

    const QPointer<QLineEdit> inputGuard(input);
    const QPointer<QPushButton> sendGuard(send);
    const auto sendMessage = [this, path, tripKey, inputGuard, sendGuard] {
        if (!inputGuard || !sendGuard || tripKey != currentTripKey
            || currentPage != QStringLiteral("Chat"))
            return;
        const QString text = inputGuard->text().trimmed();
        if (text.isEmpty())
            return;
        sendGuard->setEnabled(false);
        const QJsonObject message { { QStringLiteral("senderId"), firebase.localId },
            { QStringLiteral("sender"), firebase.email }, { QStringLiteral("text"), text },
            { QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch() } };
        firebase.database(QNetworkAccessManager::PostOperation, path, message,
            [this, inputGuard, sendGuard, text](const QJsonValue &, const QString &failure) {
                if (sendGuard)
                    sendGuard->setEnabled(true);
                // Reported wherever the user is now: the message was not sent.
                if (!failure.isEmpty()) {
                    error(failure);
                    return;
                }
                // Keep what the user typed since.
                if (inputGuard && inputGuard->text().trimmed() == text)
                    inputGuard->clear();
            });
    };
    connect(send, &QPushButton::clicked, this, sendMessage);
    connect(input, &QLineEdit::returnPressed, this, sendMessage);

    const QPointer<QFrame> panelGuard(panel);
    const QPointer<QScrollArea> scrollGuard(scrollArea);
    // "Torna al viaggio" keeps the page key and only schedules this page for deletion: the
    // panel must still be on the page as well.
    const auto shown = [this, tripKey, panelGuard, scrollGuard] {
        return currentPage == QStringLiteral("Chat") && currentTripKey == tripKey && scrollGuard
            && panelGuard && pageLayout->indexOf(panelGuard) >= 0;
    };
    const auto view = std::make_shared<ChatView>();

    connect(scrollArea->verticalScrollBar(), &QAbstractSlider::rangeChanged, scrollArea,
        [scrollGuard, view] { keepPlace(*view, scrollGuard->verticalScrollBar()); });
    // The reader has moved: at the bottom they follow the newest message; elsewhere what they
    // read stays where it is, also while rows come in above it.
    connect(scrollArea->verticalScrollBar(), &QAbstractSlider::actionTriggered, scrollArea,
        [scrollGuard, view] {
            const int top = scrollGuard->verticalScrollBar()->sliderPosition();
            if (top >= scrollGuard->verticalScrollBar()->maximum()) {
                view->place = Place::Bottom;
                return;
            }
            view->place = Place::Shown;
            view->anchorRow = rowAt(scrollGuard->widget(), top);
            view->anchor = view->anchorRow ? view->anchorRow->y() - top : 0;
        });

    const SlicedWork::Step fill = [this, shown, scrollGuard, view] {
        if (shown())
            return fillColumn(*this, scrollGuard, view);
        // Left or replaced: nothing more is built for this page.
        SlicedWork::abandon(scrollGuard);
        return false;
    };
    const FirebaseCallback renderMessages = [shown, scrollGuard, view, fill](
                                                const QJsonValue &value, const QString &error) {
        if (!shown())
            return;
        if (!error.isEmpty()) {
            qWarning() << "VOMU chat:" << error;
            return;
        }
        // Most polls bring what is on screen already: redrawing it would cost the reader
        // both the time and the place in the text.
        if (view->reply == value)
            return;
        const bool first = !view->reply.has_value();
        view->reply = value;
        QList<records::Message> messages = records::readChatMessages(value);
        const bool kept = !first && startsWith(messages, view->messages);
        // What changed is no message: members that are not objects are not shown.
        if (kept && messages.size() == view->messages.size())
            return;
        // Only new messages at the end: their rows go below the others, which stay.
        const bool appended = kept && !view->messages.isEmpty();

        // A fill under way keeps the place it has read.
        const bool filling = SlicedWork::running(scrollGuard);
        if (!filling) {
            const QScrollBar *bar = scrollGuard->verticalScrollBar();
            view->place = bar->value() >= bar->maximum() ? Place::Bottom : Place::Position;
            view->position = bar->value();
        }
        view->messages = std::move(messages);
        if (!appended)
            retire(scrollGuard, *view);
        if (!filling)
            SlicedWork::start(scrollGuard, fill);
    };
    const auto reloadMessages = [this, path, renderMessages] {
        firebase.get(path, renderMessages);
    };

    reloadMessages();
    chatTimer = new QTimer(this);
    connect(chatTimer, &QTimer::timeout, this, reloadMessages);
    chatTimer->start(5000);
}
