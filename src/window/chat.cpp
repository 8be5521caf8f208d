#include "window/window.h"

#include "window/datalabel.h"

#include "window/records.h"

#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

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

// Every widget is made inside its parent, already in the column: a widget with a style sheet
// that is moved under another one is polished again with all it holds.
void addMessageRow(QVBoxLayout *column, const records::Message &message, const QString &userId)
{
    const bool own = field(message.data, QStringLiteral("senderId")) == userId
        || field(message.data, QStringLiteral("senderUid")) == userId;

    auto *row = new QWidget(column->parentWidget());
    auto *rowLayout = new QHBoxLayout(row);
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
    column->addWidget(row);
}

// What the page has drawn, shared by its replies.
struct DrawnView
{
    std::optional<QJsonValue> reply; // none until the first one is drawn
    // The first drawing, and a reader at the bottom, follow the newest message; anyone else
    // keeps the place.
    bool follow = true;
    int position = 0;
    bool scrollPending = false;
};

// An empty message column, made in the scroll area's viewport but not yet shown: the layout
// inside the widget that the scroll area is to show.
QVBoxLayout *messageColumn(QScrollArea *scrollArea)
{
    auto *messagesWidget = new QWidget(scrollArea->viewport());
    messagesWidget->setStyleSheet(QStringLiteral("background:#0d2949;"));
    auto *column = new QVBoxLayout(messagesWidget);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(12);
    return column;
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
    const auto view = std::make_shared<DrawnView>();
    const FirebaseCallback renderMessages = [this, tripKey, panelGuard, scrollGuard, view](
                                                const QJsonValue &value, const QString &error) {
        // "Torna al viaggio" keeps the page key and only schedules this page for deletion:
        // the panel must still be on the page as well.
        if (currentPage != QStringLiteral("Chat") || currentTripKey != tripKey || !scrollGuard
            || !panelGuard || pageLayout->indexOf(panelGuard) < 0)
            return;
        if (!error.isEmpty()) {
            qWarning() << "VOMU chat:" << error;
            return;
        }
        // Most polls bring what is on screen already: redrawing it would cost the reader
        // both the time and the place in the text.
        if (view->reply == value)
            return;
        // A drawing whose scrolling is still to come has read the place before this one.
        if (!view->scrollPending) {
            const QScrollBar *bar = scrollGuard->verticalScrollBar();
            view->follow = !view->reply.has_value() || bar->value() >= bar->maximum();
            view->position = bar->value();
            view->scrollPending = true;
        }
        view->reply = value;

        // The old column goes as one widget, before the new one is made, so the two never
        // take memory together; the new one is built out of sight and shown once complete.
        delete scrollGuard->widget();
        QVBoxLayout *column = messageColumn(scrollGuard);
        const QList<records::Message> messages = records::readChatMessages(value);
        if (messages.isEmpty()) {
            auto *empty = new QLabel(QStringLiteral("Nessun messaggio. Inizia la conversazione!"),
                column->parentWidget());
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(QStringLiteral("color:#a9c7e3; padding:28px;"));
            column->addWidget(empty);
        }
        for (const records::Message &message : messages)
            addMessageRow(column, message, firebase.localId);
        column->addStretch(0);
        scrollGuard->setWidget(column->parentWidget());
        // Every text of the new column is Italian again.
        scheduleTranslation(column->parentWidget());

        // Once the new column is laid out.
        QTimer::singleShot(0, scrollGuard, [scrollGuard, view] {
            if (!scrollGuard || !view->scrollPending)
                return;
            view->scrollPending = false;
            QScrollBar *bar = scrollGuard->verticalScrollBar();
            bar->setValue(view->follow ? bar->maximum() : view->position);
        });
    };
    const auto reloadMessages = [this, path, renderMessages] {
        firebase.get(path, renderMessages);
    };

    reloadMessages();
    chatTimer = new QTimer(this);
    connect(chatTimer, &QTimer::timeout, this, reloadMessages);
    chatTimer->start(5000);
}
