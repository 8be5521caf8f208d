/*
 * Builds the chat page of the selected trip into pageLayout: a header with the destination, server
 * name and a way back, then a scrolling MessageColumn and an input row. Sending posts one JSON
 * message to the trip's chat path. Reading starts at once and is repeated by chatTimer every five
 * seconds through firebase.get. Widgets are held through QPointer guards, and each callback first
 * checks that currentPage and currentTripKey still name this chat. Replies can arrive after the
 * page has been rebuilt or left, so nothing is touched once that check fails.
 */
#include "window/window.h"

#include "window/datalabel.h"
#include "window/messagecolumn.h"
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
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

// Both sheets are scoped by object name, so the frame's border and radius do not spread to the
// widgets inside it; the labels' rule keeps them from drawing their own box over the frame.
const char *const headerStyleSheet =
    "QFrame#chatHeader {background:#12375e; border:1px solid #35668d; border-radius:18px;}"
    "QFrame#chatHeader QLabel {background:transparent; border:0;}";
const char *const panelStyleSheet =
    "QFrame#chatPanel {background:#0d2949; border:1px solid #315779; border-radius:18px;}"
    "QFrame#chatPanel QLabel {background:transparent; border:none;}";

} // namespace

void Window::showChat()
{
    // Without a known trip the page only offers the way to the trip list.
    if (currentTripKey.isEmpty() || !trips.contains(currentTripKey)) {
        label(QStringLiteral("Seleziona un viaggio dalla pagina Viaggi per aprire la chat."),
            QStringLiteral("subtitle"));
        button(
            QStringLiteral("Vai ai viaggi"), [this] { showPage(QStringLiteral("Viaggi")); }, true);
        return;
    }

    // Captured by value so later callbacks can tell whether the user has since moved to another
    // trip.
    const QString tripKey = currentTripKey;
    const QJsonObject trip = trips.value(tripKey);
    // A blank or whitespace-only destination falls back to a generic title.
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
    // Returns to the trip this page was built for, whatever currentTripKey holds by then.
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
    // Bound to both the button and Return. It does nothing if either widget is gone or the user is
    // no longer on this trip's chat, so a late signal cannot post into another trip.
    const auto sendMessage = [this, path, tripKey, inputGuard, sendGuard] {
        if (!inputGuard || !sendGuard || tripKey != currentTripKey
            || currentPage != QStringLiteral("Chat"))
            return;
        const QString text = inputGuard->text().trimmed();
        if (text.isEmpty())
            return;
        // Disabled until the reply comes, so a second click cannot post the same text twice. It is
        // enabled again whether the post succeeded or not.
        sendGuard->setEnabled(false);
        // Each message carries the sender's id and email, the trimmed text and the local time in
        // milliseconds.
        const QJsonObject message { { QStringLiteral("senderId"), firebase.localId },
            { QStringLiteral("sender"), firebase.email }, { QStringLiteral("text"), text },
            { QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch() } };
        firebase.database(QNetworkAccessManager::PostOperation, path, message,
            [this, inputGuard, sendGuard, text](const QJsonValue &, const QString &failure) {
                if (sendGuard)
                    sendGuard->setEnabled(true);
                // Reported wherever the user is now: the message was not sent.
                if (!failure.isEmpty()) {
                    // Post failures go to the user; poll failures below are only logged.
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
        // All of these must hold for a poll reply to be drawn; any one failing makes the reply be
        // dropped.
        return currentPage == QStringLiteral("Chat") && currentTripKey == tripKey && scrollGuard
            && panelGuard && pageLayout->indexOf(panelGuard) >= 0;
    };
    auto *column = new MessageColumn(*this, scrollArea, shown);
    const QPointer<MessageColumn> columnGuard(column);
    // Most polls bring what is on screen already: comparing the reply first spares reading it.
    const auto lastReply = std::make_shared<std::optional<QJsonValue>>();
    const FirebaseCallback renderMessages = [shown, columnGuard, lastReply](
                                                const QJsonValue &value, const QString &error) {
        if (!shown() || !columnGuard)
            return;
        if (!error.isEmpty()) {
            qWarning() << "VOMU chat:" << error;
            return;
        }
        // An unchanged reply leaves the column as it is, without parsing or rebuilding it.
        if (*lastReply == value)
            return;
        *lastReply = value;
        columnGuard->setMessages(records::readChatMessages(value));
    };
    const auto reloadMessages = [this, path, renderMessages] {
        firebase.get(path, renderMessages);
    };

    // The first read is made at once rather than after the first five-second wait.
    reloadMessages();
    // The timer is a child of the window, not of the page, so every poll runs through
    // renderMessages and its shown() check.
    chatTimer = new QTimer(this);
    connect(chatTimer, &QTimer::timeout, this, reloadMessages);
    chatTimer->start(5000);
}
