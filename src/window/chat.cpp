#include "window/window.h"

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

QWidget *messageRow(const records::Message &message, const QString &userId)
{
    const bool own = field(message.data, QStringLiteral("senderId")) == userId
        || field(message.data, QStringLiteral("senderUid")) == userId;

    auto *bubble = new QFrame;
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
    bubbleLayout->addWidget(plainLabel(name, "font-size:9pt; font-weight:700; color:#b8e2ff;"));

    QString text = field(message.data, QStringLiteral("text"));
    if (text.isEmpty())
        text = field(message.data, QStringLiteral("message"));
    QLabel *textLabel = plainLabel(text, "font-size:11pt; color:#f5faff;");
    textLabel->setWordWrap(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bubbleLayout->addWidget(textLabel);

    if (message.timestamp > 0) {
        const QString time = QDateTime::fromMSecsSinceEpoch(message.timestamp)
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd/MM/yyyy  HH:mm"));
        QLabel *timeLabel = plainLabel(time, "font-size:8pt; color:#bad0e5;");
        timeLabel->setAlignment(Qt::AlignRight);
        bubbleLayout->addWidget(timeLabel);
    }

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(2, 2, 2, 2);
    if (own)
        rowLayout->addStretch(1);
    rowLayout->addWidget(bubble);
    if (!own)
        rowLayout->addStretch(1);
    return row;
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
    QLabel *titleLabel = plainLabel(title, "font-size:17pt; font-weight:700; color:#f1faff;");
    titleLabel->setWordWrap(true);
    titleColumn->addWidget(titleLabel);
    titleColumn->addWidget(plainLabel(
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
    auto *messagesWidget = new QWidget;
    messagesWidget->setStyleSheet(QStringLiteral("background:#0d2949;"));
    auto *column = new QVBoxLayout(messagesWidget);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(12);
    column->addStretch(0);
    scrollArea->setWidget(messagesWidget);
    panelLayout->addWidget(scrollArea, 1);
    keepContentWidth(scrollArea);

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
    const QPointer<QVBoxLayout> columnGuard(column);
    const QPointer<QScrollArea> scrollGuard(scrollArea);
    const FirebaseCallback renderMessages = [this, tripKey, panelGuard, columnGuard, scrollGuard](
                                                const QJsonValue &value, const QString &error) {
        // "Torna al viaggio" keeps the page key and only schedules this page for deletion:
        // the panel must still be on the page as well.
        if (currentPage != QStringLiteral("Chat") || currentTripKey != tripKey || !columnGuard
            || !scrollGuard || !panelGuard || pageLayout->indexOf(panelGuard) < 0)
            return;
        if (!error.isEmpty()) {
            qWarning() << "VOMU chat:" << error;
            return;
        }
        const QList<records::Message> messages = records::readChatMessages(value);

        // Rebuilt out of sight: rows shown one by one into a visible column would each lay out
        // the whole column again. Emptied from the end, so that a long column goes linearly.
        QWidget *messagesWidget = columnGuard->parentWidget();
        messagesWidget->hide();
        while (columnGuard->count() > 0) {
            QLayoutItem *item = columnGuard->takeAt(columnGuard->count() - 1);
            delete item->widget();
            delete item;
        }
        if (messages.isEmpty()) {
            auto *empty = new QLabel(QStringLiteral("Nessun messaggio. Inizia la conversazione!"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setStyleSheet(QStringLiteral("color:#a9c7e3; padding:28px;"));
            columnGuard->addWidget(empty);
        }
        for (const records::Message &message : messages)
            columnGuard->addWidget(messageRow(message, firebase.localId));
        columnGuard->addStretch(0);
        messagesWidget->show();

        QTimer::singleShot(0, scrollGuard, [scrollGuard] {
            if (scrollGuard)
                scrollGuard->verticalScrollBar()->setValue(
                    scrollGuard->verticalScrollBar()->maximum());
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
