/*
 * Drives the chat page of Window against a recording test backend. Before every test a user signs
 * in and trip t1 is made current. Each test stores messages, opens the page, fires the poll timer
 * by hand and inspects the bubbles, the message column and the requests sent. Helpers in the
 * anonymous namespace build message sets (long chats, edits, removals, messages from a clock that
 * is behind), read the column back as Bubble values, and describe a layout widget by widget, so
 * that a column changed reply by reply can be compared with one a fresh page draws. openChat
 * enters the page once the first read is drawn; openFilling enters it while the column is still
 * being filled in slices.
 */
#include "datarows.h"
#include "eventloop.h"
#include "formdriver.h"
#include "logcatcher.h"
#include "messageboxes.h"
#include "pagewalk.h"
#include "signedin.h"
#include "testbackend.h"
#include "window/records.h"
#include "window/slicedwork.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFrame>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString tripKey = u"t1"_s;
// Method, host part and path that pick out the requests for t1's messages; the read and the send
// differ only in method.
const RequestMatch messagesGet { "GET", u"firebaseio.com"_s, u"/tripChats/t1/messages"_s };
const RequestMatch messagesPost { "POST", u"firebaseio.com"_s, u"/tripChats/t1/messages"_s };

// 05/03/2024 14:07 local time, as the bubbles show it.
qint64 sampleTime()
{
    // Built in local time, so the bubble times expected below hold in any time zone.
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
}

// One message row as the tests read it back from the column.
struct Bubble
{
    QString kind; // object name: myBubble or otherBubble
    // True when the row's first layout item is a spacer, which pushes the bubble to the right.
    bool right = false;
    QList<QLabel *> labels; // name, text and, when shown, time
};

QFrame *panel(Window &window)
{
    // Found by object name in the current page area; there is no such panel when the page shows no
    // chat.
    return formdriver::pageArea(window)->findChild<QFrame *>(u"chatPanel"_s);
}

QLayout *column(Window &window)
{
    // The layout of the scroll area's inner widget: the rows, or the empty-state label, followed
    // by a trailing stretch.
    return panel(window)->findChild<QScrollArea *>()->widget()->layout();
}

QLineEdit *input(Window &window)
{
    return panel(window)->findChild<QLineEdit *>();
}

QPushButton *sendButton(Window &window)
{
    // The send button is the panel's button named "primary".
    return panel(window)->findChild<QPushButton *>(u"primary"_s);
}

// The rows of the message column, top to bottom.
QList<Bubble> bubbles(Window &window)
{
    QList<Bubble> result;
    QLayout *messages = column(window);
    for (int i = 0; i < messages->count(); ++i) {
        // Items with no widget (the trailing stretch) and rows with no frame (the empty-state
        // label) are skipped.
        QWidget *row = messages->itemAt(i)->widget();
        auto *frame = row ? row->findChild<QFrame *>() : nullptr;
        if (!frame)
            continue;
        Bubble bubble;
        bubble.kind = frame->objectName();
        bubble.right = row->layout()->itemAt(0)->spacerItem() != nullptr;
        for (int j = 0; j < frame->layout()->count(); ++j)
            bubble.labels.append(qobject_cast<QLabel *>(frame->layout()->itemAt(j)->widget()));
        result.append(bubble);
    }
    return result;
}

QStringList texts(const QList<Bubble> &list)
{
    QStringList result;
    for (const Bubble &bubble : list)
        result.append(bubble.labels.value(1)->text());
    return result;
}

// One poll now, rather than waiting five seconds for it.
bool tick(Window &window)
{
    // timeout() is a private signal: emitted through the meta-object, as the timer does.
    return window.chatTimer && QMetaObject::invokeMethod(window.chatTimer, "timeout");
}

QScrollArea *messageArea(Window &window)
{
    return panel(window)->findChild<QScrollArea *>();
}

// Messages [from, to) of a long chat, one a minute, every third the user's own.
QJsonObject longChat(const QString &uid, int to, int from = 0)
{
    QJsonObject messages;
    for (int i = from; i < to; ++i) {
        // Message i is i minutes after sampleTime, so time order follows i.
        QJsonObject message { { u"text"_s, u"messaggio %1"_s.arg(i) },
            { u"timestamp"_s, sampleTime() + qint64(i) * 60000 } };
        // When i % 3 == 0 the message carries the given user id and is drawn as the user's own;
        // the others carry only a sender name.
        if (i % 3 == 0)
            message.insert(u"senderId"_s, uid);
        else
            message.insert(u"senderName"_s, u"Bea"_s);
        // Keys are padded to five digits, as in m00007, so that key order matches i.
        messages.insert(u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')), message);
    }
    return messages;
}

QStringList longChatTexts(int to, int from = 0)
{
    QStringList texts;
    for (int i = from; i < to; ++i)
        texts.append(u"messaggio %1"_s.arg(i));
    return texts;
}

// The key of the message with this text; empty when there is none.
QString keyOf(const QJsonObject &messages, const QString &text)
{
    for (auto it = messages.constBegin(); it != messages.constEnd(); ++it) {
        // The first match in key order is returned.
        if (it.value()[u"text"_s] == text)
            return it.key();
    }
    return {};
}

// Table rows are made before a user signs in: their own messages carry this id until then.
const QString drawnOwnId = u"u-own"_s;

// The messages with drawnOwnId's replaced by the signed-in user's id.
QJsonObject ownedBy(QJsonObject messages, const QString &uid)
{
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        QJsonObject message = it.value().toObject();
        // Only senderIds equal to drawnOwnId are replaced; other ids and messages without one stay
        // as they are.
        if (message.value(u"senderId"_s) == drawnOwnId) {
            message.insert(u"senderId"_s, uid);
            it.value() = message;
        }
    }
    return messages;
}

// The messages with one message's text changed.
QJsonObject edited(QJsonObject messages, const QString &key, const QString &text)
{
    // A key that is not there gives an empty object, so the result gains a message holding only
    // the text.
    QJsonObject message = messages.value(key).toObject();
    message.insert(u"text"_s, text);
    messages.insert(key, message);
    return messages;
}

QJsonObject without(QJsonObject messages, const QString &key)
{
    messages.remove(key);
    return messages;
}

// The messages with one more, sent from a clock that is behind: its key sorts after every
// other, its time half a minute after message i of longChat.
QJsonObject withLate(QJsonObject messages, int i)
{
    // A "z" key sorts after every "m" key. With i = 40 the time falls between messages 40 and 41,
    // so by time the message goes among the older ones.
    messages.insert(u"z%1"_s.arg(i),
        QJsonObject { { u"text"_s, u"in ritardo %1"_s.arg(i) }, { u"senderName"_s, u"Ugo"_s },
            { u"timestamp"_s, sampleTime() + qint64(i) * 60000 + 30000 } });
    return messages;
}

// Calls back at every paint of a widget, when what it shows is about to be painted.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted)
        : painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Counted and reported before the widget paints, since the base filter lets the event
        // through.
        if (event->type() == QEvent::Paint) {
            ++count;
            painted();
        }
        return QObject::eventFilter(object, event);
    }

private:
    std::function<void()> painted;
};

// Declared ahead because widgets and layouts describe each other recursively.
QString describeLayout(QLayout *layout, const QString &indent);

// What a reader gets of a widget and of all below it, a line each.
QString describeWidget(QWidget *widget, const QString &indent)
{
    const QRect geometry = widget->geometry();
    // Class, object name, style sheet, visibility and geometry: all a reader of the column would
    // notice if it differed.
    QString line = u"%1%2 %3 sheet=%4 shown=%5 geometry=%6,%7 %8x%9"_s.arg(indent,
        QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
        widget->styleSheet(), QString::number(widget->isVisible()), QString::number(geometry.x()),
        QString::number(geometry.y()), QString::number(geometry.width()),
        QString::number(geometry.height()));
    line += u" max-width=%1"_s.arg(widget->maximumWidth());
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        line += u" text=%1 format=%2 align=%3 wrap=%4 interaction=%5"_s.arg(label->text(),
            QString::number(label->textFormat()), QString::number(label->alignment()),
            QString::number(label->wordWrap()), QString::number(label->textInteractionFlags()));
    }
    line += u'\n';
    if (widget->layout())
        line += describeLayout(widget->layout(), indent + u"  "_s);
    return line;
}

QString describeLayout(QLayout *layout, const QString &indent)
{
    const QMargins margins = layout->contentsMargins();
    QString text = u"%1%2 margins=%3,%4,%5,%6 spacing=%7\n"_s.arg(indent,
        QString::fromLatin1(layout->metaObject()->className()), QString::number(margins.left()),
        QString::number(margins.top()), QString::number(margins.right()),
        QString::number(margins.bottom()), QString::number(layout->spacing()));
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // The stretch is read only for box layouts; other layouts report 0.
        text += u"%1  stretch=%2"_s.arg(indent).arg(box ? box->stretch(i) : 0);
        if (QSpacerItem *spacer = item->spacerItem()) {
            // A spacer ends its own line; widgets and inner layouts start a new line and are
            // described one level deeper.
            text += u" spacer policy=%1,%2\n"_s.arg(spacer->sizePolicy().horizontalPolicy())
                        .arg(spacer->sizePolicy().verticalPolicy());
        } else if (QWidget *widget = item->widget()) {
            text += u'\n' + describeWidget(widget, indent + u"  "_s);
        } else if (QLayout *inner = item->layout()) {
            text += u'\n' + describeLayout(inner, indent + u"  "_s);
        }
    }
    return text;
}

} // namespace

// Each test gets a fresh window and backend through init and cleanup, so nothing carries over
// between rows.
class tst_Chat : public QObject, private FreshWindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noTrip_data();
    void noTrip();
    void header_data();
    void header();
    void pollsEveryFiveSeconds();
    void sendPostsMessage_data();
    void sendPostsMessage();
    void blankInputSendsNothing();
    void returnWhilePendingSendsAgain();
    void inputClearedOnlyWhenUnchanged_data();
    void inputClearedOnlyWhenUnchanged();
    void failedPostShownAfterLeaving();
    void messagesInOrder();
    void bubble_data();
    void bubble();
    void timestampRead_data();
    void timestampRead();
    void emptyState_data();
    void emptyState();
    void readerKeepsPlace_data();
    void readerKeepsPlace();
    void redrawnOnlyWhenChanged_data();
    void redrawnOnlyWhenChanged();
    void changedAsFresh_data();
    void changedAsFresh();
    void readerKeepsTopRow_data();
    void readerKeepsTopRow();
    void wheelDuringLongChange();
    void longChatOpensAtBottom();
    void fillEndsWithPage_data();
    void fillEndsWithPage();
    void replyDuringFill_data();
    void replyDuringFill();
    void wheelDuringFillKeepsRows();
    void wheelDuringAppendCounts();
    void emptyStateStaysTranslated_data();
    void emptyStateStaysTranslated();
    void readFailureLogsOnce();
    void readFailureSilentWhenPageGone();
    void pageChangeStopsPoll_data();
    void pageChangeStopsPoll();
    void lateReplyAfterBackToTrip_data();
    void lateReplyAfterBackToTrip();

private:
    // Opens the chat of trip t1 with these messages stored, after the first read is drawn.
    void openChat(const QJsonValue &messages = {});
    // Shows the window, opens the chat with a long chat stored and returns once its column is
    // being filled, a slice at a time.
    void openFilling(const QJsonValue &messages);

    // The signed-in user's id, set in init. The tests use it to mark messages as the user's own.
    QString uid;
};

void tst_Chat::init()
{
    startWindow();
    // The sign-in result is an empty id when it fails, which stops the test here.
    uid = signedin::signIn(*window, *backend, u"ada@example.com"_s);
    QVERIFY(!uid.isEmpty());
    // Trip t1 must be in the list and current for the Chat page to open its chat.
    window->trips.insert(
        tripKey, QJsonObject { { u"destination"_s, u"Roma"_s }, { u"serverName"_s, u"alpha"_s } });
    window->currentTripKey = tripKey;
}

void tst_Chat::cleanup()
{
    stopWindow();
}

void tst_Chat::openChat(const QJsonValue &messages)
{
    // The messages are stored before the page is shown, so its first read brings them.
    backend->setData(u"tripChats/t1/messages"_s, messages);
    window->showPage(u"Chat"_s);
    formdriver::dropOldPages();
    // The first read must be drawn before a test inspects the column.
    QVERIFY(pagewalk::settleAll(*window));
}

void tst_Chat::openFilling(const QJsonValue &messages)
{
    // A shown window of fixed size gives the rows real geometry and the scroll area a real range.
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    backend->setData(u"tripChats/t1/messages"_s, messages);
    window->showPage(u"Chat"_s);
    formdriver::dropOldPages();
    QScrollArea *area = messageArea(*window);
    // Returns mid-fill: slicing is still running, and at least one bubble of another sender is
    // already in the column.
    QTRY_VERIFY(SlicedWork::running(area)
        && area->widget()->findChildren<QFrame *>(u"otherBubble"_s).size() > 0);
}

void tst_Chat::noTrip_data()
{
    QTest::addColumn<QString>("currentTripKey");
    // An empty key and a key missing from the trips both lead to the hint instead of a chat.
    QTest::newRow("no-trip-opened") << QString();
    QTest::newRow("trip-not-in-last-list") << u"t9"_s;
}

void tst_Chat::noTrip()
{
    QFETCH(QString, currentTripKey);
    window->currentTripKey = currentTripKey;
    window->showPage(u"Chat"_s);
    formdriver::dropOldPages();

    QWidget *page = formdriver::pageArea(*window);
    QVERIFY(!page->findChild<QFrame *>(u"chatHeader"_s));
    QVERIFY(!page->findChild<QFrame *>(u"chatPanel"_s));
    QVERIFY(!window->chatTimer);
    auto *hint = page->findChild<QLabel *>(u"subtitle"_s);
    QVERIFY(hint);
    QCOMPARE(hint->text(), u"Seleziona un viaggio dalla pagina Viaggi per aprire la chat."_s);
    QPushButton *toTrips = formdriver::pushButton(page, u"Vai ai viaggi"_s);
    QVERIFY(toTrips);
    QCOMPARE(toTrips->objectName(), u"primary"_s);

    formdriver::click(toTrips);
    QCOMPARE(window->currentPage, u"Viaggi"_s);
    QVERIFY(pagewalk::settleAll(*window));
    // Neither the chat page nor the move to Viaggi may read any chat.
    QCOMPARE(backend->count({ {}, u"firebaseio.com"_s, u"/tripChats"_s }), 0);
}

void tst_Chat::header_data()
{
    QTest::addColumn<QJsonObject>("trip");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("serverLine");
    QTest::newRow("destination-and-server")
        << QJsonObject { { u"destination"_s, u"  Roma  "_s }, { u"serverName"_s, u" eu-1 "_s } }
        << u"Roma"_s << u"Chat del viaggio  •   eu-1 "_s;
    QTest::newRow("blank-destination")
        << QJsonObject { { u"destination"_s, u"   "_s }, { u"serverName"_s, u"alpha"_s } }
        << u"Chat del viaggio"_s << u"Chat del viaggio  •  alpha"_s;
    QTest::newRow("no-fields") << QJsonObject {} << u"Chat del viaggio"_s
                               << u"Chat del viaggio  •  "_s;
    QTest::newRow("numbers-and-markup")
        << QJsonObject { { u"destination"_s, 1234567 }, { u"serverName"_s, u"<b>x</b>"_s } }
        << u"1.23457e+06"_s << u"Chat del viaggio  •  <b>x</b>"_s;
}

void tst_Chat::header()
{
    QFETCH(QJsonObject, trip);
    QFETCH(QString, title);
    QFETCH(QString, serverLine);
    window->trips.insert(tripKey, trip);
    openChat();

    auto *header = formdriver::pageArea(*window)->findChild<QFrame *>(u"chatHeader"_s);
    QVERIFY(header);
    const auto labels = header->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 3);
    // The labels in order: the icon, the title and the server line.
    QCOMPARE(labels.at(0)->text(), u"✈"_s);
    QCOMPARE(labels.at(1)->text(), title);
    QCOMPARE(labels.at(1)->textFormat(), Qt::PlainText);
    QCOMPARE(labels.at(2)->text(), serverLine);
    QCOMPARE(labels.at(2)->textFormat(), Qt::PlainText);
    QVERIFY(formdriver::pushButton(header, u"Torna al viaggio"_s));
    QCOMPARE(input(*window)->placeholderText(), u"Scrivi un messaggio..."_s);
    QCOMPARE(input(*window)->maxLength(), 2000);
    QCOMPARE(sendButton(*window)->text(), u"Invia"_s);
}

void tst_Chat::pollsEveryFiveSeconds()
{
    openChat();
    // Opening the page reads once.
    QCOMPARE(backend->count(messagesGet), 1);
    QVERIFY(window->chatTimer);
    // The timer belongs to the window, not to the page.
    QCOMPARE(window->chatTimer->parent(), window.get());
    QCOMPARE(window->chatTimer->interval(), 5000);
    QVERIFY(window->chatTimer->isActive());
    QVERIFY(!window->chatTimer->isSingleShot());

    // Two polls added to the first read make three requests.
    QVERIFY(tick(*window));
    QVERIFY(tick(*window));
    QVERIFY(backend->waitForRequests(messagesGet, 3));
}

void tst_Chat::sendPostsMessage_data()
{
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("send-button") << false;
    QTest::newRow("return-key") << true;
}

void tst_Chat::sendPostsMessage()
{
    QFETCH(bool, byReturn);
    openChat();
    // The send is held so that the disabled button can be seen while it is pending.
    backend->hold(messagesPost);
    formdriver::type(input(*window), u"  Ciao a tutti  "_s);

    // The send time must fall between these two readings of the clock.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    if (byReturn)
        QTest::keyClick(input(*window), Qt::Key_Return);
    else
        formdriver::click(sendButton(*window));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!sendButton(*window)->isEnabled());
    QVERIFY(backend->waitForHeld());

    const RecordedRequest post = backend->requests(messagesPost).constFirst();
    QCOMPARE(post.decodedPath(), u"/tripChats/t1/messages.json"_s);
    const QJsonObject message = post.json().toObject();
    QCOMPARE(
        message.keys(), (QStringList { u"sender"_s, u"senderId"_s, u"text"_s, u"timestamp"_s }));
    QCOMPARE(message.value(u"senderId"_s).toString(), uid);
    QCOMPARE(message.value(u"sender"_s).toString(), u"ada@example.com"_s);
    // The text is sent trimmed.
    QCOMPARE(message.value(u"text"_s).toString(), u"Ciao a tutti"_s);
    // Written as a JSON integer, not as a fraction or an exponent.
    QVERIFY(QRegularExpression(u"\"timestamp\"\\s*:\\s*\\d+\\s*[,}]"_s)
                .match(QString::fromUtf8(post.body))
                .hasMatch());
    const qint64 stamp = message.value(u"timestamp"_s).toInteger();
    QVERIFY(stamp >= before && stamp <= after);

    // The button comes back and the input is cleared only once the reply arrives.
    backend->release();
    QTRY_VERIFY(sendButton(*window)->isEnabled());
    QCOMPARE(input(*window)->text(), QString());
    // The message shows up with the next read, not by the send itself.
    QVERIFY(bubbles(*window).isEmpty());
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(texts(bubbles(*window)), QStringList { u"Ciao a tutti"_s });
}

void tst_Chat::blankInputSendsNothing()
{
    openChat();
    formdriver::type(input(*window), u"   "_s);
    formdriver::click(sendButton(*window));
    // Neither the button nor Return sends text that is only blanks.
    QTest::keyClick(input(*window), Qt::Key_Return);

    QVERIFY(sendButton(*window)->isEnabled());
    // Blank input is left as typed, not cleared.
    QCOMPARE(input(*window)->text(), u"   "_s);
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(backend->count(messagesPost), 0);
}

// Only the button waits for the reply; the input still sends.
void tst_Chat::returnWhilePendingSendsAgain()
{
    openChat();
    backend->hold(messagesPost);
    formdriver::type(input(*window), u"Ciao"_s);
    formdriver::click(sendButton(*window));
    QVERIFY(!sendButton(*window)->isEnabled());
    QTest::keyClick(input(*window), Qt::Key_Return);
    // Both sends reach the backend while the first is still held.
    QVERIFY(backend->waitForHeld(2));

    backend->release();
    QTRY_VERIFY(sendButton(*window)->isEnabled());
    QVERIFY(pagewalk::settleAll(*window));
    // Both posts are stored and the input is cleared after them.
    QCOMPARE(backend->data(u"tripChats/t1/messages"_s).toObject().size(), 2);
    QCOMPARE(input(*window)->text(), QString());
}

void tst_Chat::inputClearedOnlyWhenUnchanged_data()
{
    QTest::addColumn<QString>("typedMeanwhile");
    QTest::addColumn<QString>("expected");
    // A null typedMeanwhile means the input is left alone. The comparison is on trimmed text, so "
    // Ciao " still counts as unchanged and is cleared.
    QTest::newRow("untouched") << QString() << QString();
    QTest::newRow("same-text-other-blanks") << u" Ciao "_s << QString();
    QTest::newRow("edited") << u"Ciao!"_s << u"Ciao!"_s;
    QTest::newRow("emptied") << u""_s << u""_s;
}

void tst_Chat::inputClearedOnlyWhenUnchanged()
{
    QFETCH(QString, typedMeanwhile);
    QFETCH(QString, expected);
    openChat();
    backend->hold(messagesPost);
    formdriver::type(input(*window), u"Ciao"_s);
    formdriver::click(sendButton(*window));
    QVERIFY(backend->waitForHeld());

    if (!typedMeanwhile.isNull())
        input(*window)->setText(typedMeanwhile);
    backend->release();
    QTRY_VERIFY(sendButton(*window)->isEnabled());
    QCOMPARE(input(*window)->text(), expected);
}

void tst_Chat::failedPostShownAfterLeaving()
{
    openChat();
    // Writes are refused, so the held send fails with "Permission denied" once released.
    backend->denyWrite(u"tripChats"_s);
    backend->hold(messagesPost);
    formdriver::type(input(*window), u"Ciao"_s);
    formdriver::click(sendButton(*window));
    QVERIFY(backend->waitForHeld());

    // The page is left before the reply comes; the error box must still be shown.
    window->showPage(u"Inbox"_s);
    MessageBoxCatcher boxes;
    backend->release();
    QVERIFY(boxes.waitFor());
    const CaughtBox box = boxes.takeFirst();
    QCOMPARE(box.title, u"VOMU Firebase"_s);
    QCOMPARE(box.text, u"Permission denied"_s);
    QCOMPARE(box.textFormat, Qt::PlainText);
    // The error box does not bring the chat page back.
    QCOMPARE(window->currentPage, u"Inbox"_s);
}

void tst_Chat::messagesInOrder()
{
    const qint64 t = sampleTime();
    const QJsonObject bea { { u"senderId"_s, u"u-bea"_s }, { u"senderName"_s, u"Bea"_s } };
    // Every message comes from Bea; an undefined timestamp leaves the member out.
    auto message = [&bea](const QString &text, const QJsonValue &timestamp) {
        QJsonObject result = bea;
        result.insert(u"text"_s, text);
        if (!timestamp.isUndefined())
            result.insert(u"timestamp"_s, timestamp);
        return result;
    };
    // The last four members are not objects and are left out of the column.
    openChat(QJsonObject {
        { u"k-late"_s, message(u"ultimo"_s, t + 60000) },
        { u"k-b"_s, message(u"pari b"_s, t + 1000) },
        { u"k-a"_s, message(u"pari a"_s, t + 1000) },
        { u"k-text-time"_s, message(u"orario testo"_s, u"1700000000000"_s) },
        { u"k-none"_s, message(u"senza orario"_s, QJsonValue::Undefined) },
        { u"k-negative"_s, message(u"negativo"_s, -5) },
        { u"k-first"_s, message(u"primo"_s, t) },
        { u"k-string"_s, u"solo testo"_s },
        { u"k-number"_s, 7 },
        { u"k-array"_s, QJsonArray { 1, 2 } },
        { u"k-null"_s, QJsonValue::Null },
    });

    const QList<Bubble> shown = bubbles(*window);
    // Ordered by timestamp, then by key. -5 comes first, then the two read as 0 ("senza orario",
    // key k-none, before "orario testo", key k-text-time), then the equal times by key, k-a before
    // k-b.
    QCOMPARE(texts(shown),
        (QStringList { u"negativo"_s, u"senza orario"_s, u"orario testo"_s, u"primo"_s, u"pari a"_s,
            u"pari b"_s, u"ultimo"_s }));
    QStringList times;
    for (const Bubble &bubble : shown)
        times.append(bubble.labels.size() > 2 ? bubble.labels.at(2)->text() : QString());
    // Only positive timestamps get a time line; -5, a missing time and a text time show none.
    QCOMPARE(times,
        (QStringList { {}, {}, {}, u"05/03/2024  14:07"_s, u"05/03/2024  14:07"_s,
            u"05/03/2024  14:07"_s, u"05/03/2024  14:08"_s }));
    // The column ends with a stretch that keeps the rows at the top.
    QLayout *messages = column(*window);
    // A trailing stretch item keeps the rows at the top of the column.
    QVERIFY(messages->itemAt(messages->count() - 1)->spacerItem());
}

void tst_Chat::bubble_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("ownIdMember"); // member that carries the user's own id
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time"); // empty: no time line

    const qint64 t = sampleTime();
    // A message is the user's own when senderId or senderUid holds the user's id; its name then
    // reads "Tu" whatever senderName says.
    QTest::newRow("own-by-sender-id")
        << QJsonObject { { u"senderName"_s, u"Ada L."_s }, { u"text"_s, u"ciao"_s },
               { u"timestamp"_s, t } }
        << u"senderId"_s << u"myBubble"_s << u"Tu"_s << u"ciao"_s << u"05/03/2024  14:07"_s;
    QTest::newRow("own-by-sender-uid")
        << QJsonObject { { u"senderId"_s, u"someone-else"_s }, { u"text"_s, u"ciao"_s } }
        << u"senderUid"_s << u"myBubble"_s << u"Tu"_s << u"ciao"_s << QString();
    // senderName is preferred over sender.
    QTest::newRow("other-sender-name-first")
        << QJsonObject { { u"senderId"_s, u"u-bea"_s }, { u"senderName"_s, u"Bea"_s },
               { u"sender"_s, u"bea@example.com"_s }, { u"text"_s, u"ciao"_s } }
        << QString() << u"otherBubble"_s << u"Bea"_s << u"ciao"_s << QString();
    // An empty senderName falls back to sender; a message without text gets an empty text label.
    QTest::newRow("other-sender-fallback")
        << QJsonObject { { u"senderName"_s, u""_s }, { u"sender"_s, u"bea@example.com"_s } }
        << QString() << u"otherBubble"_s << u"bea@example.com"_s << QString() << QString();
    QTest::newRow("other-without-name")
        << QJsonObject { { u"senderId"_s, u"u-bea"_s } } << QString() << u"otherBubble"_s
        << u"Partecipante"_s << QString() << QString();
    // The message member stands in for an empty text.
    QTest::newRow("message-when-text-empty")
        << QJsonObject { { u"text"_s, u""_s }, { u"message"_s, u"dal campo message"_s } }
        << QString() << u"otherBubble"_s << u"Partecipante"_s << u"dal campo message"_s
        << QString();
    // A fractional timestamp still shows its time, truncated to the minute shown.
    QTest::newRow("numbers-in-field-form")
        << QJsonObject { { u"senderName"_s, 42 }, { u"text"_s, 1234567 },
               { u"timestamp"_s, double(t) + 0.9 } }
        << QString() << u"otherBubble"_s << u"42"_s << u"1.23457e+06"_s << u"05/03/2024  14:07"_s;
    // Markup is shown as plain text, exactly as typed.
    QTest::newRow("markup-as-typed") << QJsonObject { { u"senderName"_s, u"<b>Bea</b>"_s },
        { u"text"_s, u"<i>ciao</i> &amp; <a href=\"x\">link</a>"_s } }
                                     << QString() << u"otherBubble"_s << u"<b>Bea</b>"_s
                                     << u"<i>ciao</i> &amp; <a href=\"x\">link</a>"_s << QString();
    // A zero timestamp gets no time line.
    QTest::newRow("zero-timestamp")
        << QJsonObject { { u"timestamp"_s, 0 } } << QString() << u"otherBubble"_s
        << u"Partecipante"_s << QString() << QString();
}

void tst_Chat::bubble()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, ownIdMember);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, time);
    // The user's id is known only after sign-in, so it is put in here rather than in the data
    // rows.
    if (!ownIdMember.isEmpty())
        message.insert(ownIdMember, uid);
    openChat(QJsonObject { { u"m1"_s, message } });

    const QList<Bubble> shown = bubbles(*window);
    QCOMPARE(shown.size(), 1);
    const Bubble &bubble = shown.constFirst();
    QCOMPARE(bubble.kind, kind);
    QCOMPARE(bubble.right, kind == u"myBubble");
    // Name and text, plus the time when one is expected.
    QCOMPARE(bubble.labels.size(), time.isEmpty() ? 2 : 3);
    for (QLabel *label : bubble.labels)
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(bubble.labels.at(0)->text(), name);
    QCOMPARE(bubble.labels.at(1)->text(), text);
    QVERIFY(bubble.labels.at(1)->wordWrap());
    // The text can be selected with the mouse, but links are not followed.
    QCOMPARE(bubble.labels.at(1)->textInteractionFlags(), Qt::TextSelectableByMouse);
    if (!time.isEmpty())
        QCOMPARE(bubble.labels.at(2)->text(), time);
}

void tst_Chat::timestampRead_data()
{
    QTest::addColumn<QJsonValue>("timestamp");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    QTest::newRow("text") << QJsonValue(u"1700000000000"_s) << qint64(0);
    QTest::newRow("bool") << QJsonValue(true) << qint64(0);
    QTest::newRow("integer") << QJsonValue(qint64(1700000000123)) << qint64(1700000000123);
    // Fractions are truncated toward zero: 1.9 reads as 1, and -1.9 as -1.
    QTest::newRow("fraction-truncated") << QJsonValue(1.9) << qint64(1);
    QTest::newRow("negative-toward-zero") << QJsonValue(-1.9) << qint64(-1);
    // Beyond qint64 the value holds at the end instead of overflowing.
    QTest::newRow("huge") << QJsonValue(1e300) << std::numeric_limits<qint64>::max();
    QTest::newRow("huge-negative") << QJsonValue(-1e300) << std::numeric_limits<qint64>::min();
}

void tst_Chat::timestampRead()
{
    QFETCH(QJsonValue, timestamp);
    QFETCH(qint64, expected);
    QJsonObject message { { u"text"_s, u"x"_s } };
    if (!timestamp.isUndefined())
        message.insert(u"timestamp"_s, timestamp);
    // The message reader is called directly, without a window.
    const QList<records::Message> read =
        records::readChatMessages(QJsonObject { { u"k"_s, message } });
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.constFirst().key, u"k"_s);
    // The message is kept as stored, timestamp member included.
    QCOMPARE(read.constFirst().data, message);
    QCOMPARE(read.constFirst().timestamp, expected);
}

void tst_Chat::emptyState_data()
{
    QTest::addColumn<QJsonValue>("messages");
    // No node, a text node, and an object without object members all show the empty state.
    QTest::newRow("no-node") << QJsonValue();
    QTest::newRow("text-node") << QJsonValue(u"ciao"_s);
    QTest::newRow("only-non-objects")
        << QJsonValue(QJsonObject { { u"a"_s, u"x"_s }, { u"b"_s, 5 }, { u"c"_s, true } });
}

void tst_Chat::emptyState()
{
    QFETCH(QJsonValue, messages);
    openChat(messages);

    QVERIFY(bubbles(*window).isEmpty());
    QLayout *list = column(*window);
    // Only the empty-state label and the trailing stretch are in the column.
    QCOMPARE(list->count(), 2);
    auto *empty = qobject_cast<QLabel *>(list->itemAt(0)->widget());
    QVERIFY(empty);
    QCOMPARE(empty->text(), u"Nessun messaggio. Inizia la conversazione!"_s);
    QCOMPARE(empty->alignment(), Qt::AlignCenter);
    QVERIFY(list->itemAt(1)->spacerItem());
}

void tst_Chat::readerKeepsPlace_data()
{
    QTest::addColumn<QString>("place"); // where the reader has scrolled to before the poll
    QTest::addColumn<bool>("newMessage"); // whether the poll brings one
    QTest::addColumn<bool>("follows"); // whether the view ends at the bottom
    QTest::newRow("bottom-follows-new-message") << u"bottom"_s << true << true;
    QTest::newRow("top-stays-on-new-message") << u"top"_s << true << false;
    QTest::newRow("middle-stays-on-new-message") << u"middle"_s << true << false;
    QTest::newRow("top-stays-on-same-reply") << u"top"_s << false << false;
    QTest::newRow("bottom-stays-on-same-reply") << u"bottom"_s << false << true;
}

void tst_Chat::readerKeepsPlace()
{
    QFETCH(QString, place);
    QFETCH(bool, newMessage);
    QFETCH(bool, follows);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QJsonObject messages;
    // Two-digit keys m00 to m40, and timestamps 1 ms apart, keep key and time order the same.
    auto add = [&messages](int i) {
        messages.insert(u"m%1"_s.arg(i, 2, 10, QLatin1Char('0')),
            QJsonObject {
                { u"text"_s, u"messaggio %1"_s.arg(i) }, { u"timestamp"_s, sampleTime() + i } });
    };
    for (int i = 0; i < 40; ++i)
        add(i);
    openChat(messages);
    QScrollBar *bar = panel(*window)->findChild<QScrollArea *>()->verticalScrollBar();
    // The first drawing shows the newest message.
    QTRY_VERIFY(bar->maximum() > 0);
    QTRY_COMPARE(bar->value(), bar->maximum());

    const int maximum = bar->maximum();
    if (place == u"top")
        bar->setValue(0);
    else if (place == u"middle")
        bar->setValue(maximum / 2);
    // The position is taken after the move, so "bottom" keeps the maximum.
    const int position = bar->value();
    if (newMessage) {
        add(40);
        backend->setData(u"tripChats/t1/messages"_s, messages);
    }
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(bubbles(*window).size(), newMessage ? 41 : 40);
    if (newMessage)
        QTRY_VERIFY(bar->maximum() > maximum);
    // Only a reader who was at the bottom follows; a reply with nothing new leaves the bottom
    // reader where they were.
    if (follows)
        QTRY_COMPARE(bar->value(), bar->maximum());
    else
        QCOMPARE(bar->value(), position);
}

void tst_Chat::redrawnOnlyWhenChanged_data()
{
    const QJsonObject ciao { { u"m1"_s, QJsonObject { { u"text"_s, u"ciao"_s } } } };
    QJsonObject edited = ciao;
    edited.insert(u"m1"_s, QJsonObject { { u"text"_s, u"ciao!"_s } });
    QJsonObject added = ciao;
    added.insert(u"m2"_s, QJsonObject { { u"text"_s, u"ancora"_s } });
    // Keys order messages of the same time: this one goes before the one drawn.
    QJsonObject addedBefore = ciao;
    addedBefore.insert(u"m0"_s, QJsonObject { { u"text"_s, u"prima"_s } });
    QJsonObject removed = added;
    removed.remove(u"m1"_s);
    QJsonObject notAMessage = ciao;
    notAMessage.insert(u"m2"_s, u"solo testo"_s);

    QTest::addColumn<QJsonValue>("before");
    QTest::addColumn<QJsonValue>("after");
    QTest::addColumn<QStringList>("kept"); // bubbles that stay the same widgets
    QTest::addColumn<QStringList>("shown"); // bubble texts after the poll
    const QStringList none;
    QTest::newRow("same-messages") << QJsonValue(ciao) << QJsonValue(ciao)
                                   << QStringList { u"ciao"_s } << QStringList { u"ciao"_s };
    QTest::newRow("still-no-node") << QJsonValue() << QJsonValue() << none << none;
    QTest::newRow("message-added")
        << QJsonValue(ciao) << QJsonValue(added) << QStringList { u"ciao"_s }
        << QStringList { u"ciao"_s, u"ancora"_s };
    QTest::newRow("message-added-before")
        << QJsonValue(ciao) << QJsonValue(addedBefore) << QStringList { u"ciao"_s }
        << QStringList { u"prima"_s, u"ciao"_s };
    QTest::newRow("not-a-message-added") << QJsonValue(ciao) << QJsonValue(notAMessage)
                                         << QStringList { u"ciao"_s } << QStringList { u"ciao"_s };
    QTest::newRow("message-edited")
        << QJsonValue(ciao) << QJsonValue(edited) << none << QStringList { u"ciao!"_s };
    QTest::newRow("message-removed") << QJsonValue(added) << QJsonValue(removed)
                                     << QStringList { u"ancora"_s } << QStringList { u"ancora"_s };
    QTest::newRow("node-removed") << QJsonValue(ciao) << QJsonValue() << none << none;
    QTest::newRow("first-message")
        << QJsonValue() << QJsonValue(ciao) << none << QStringList { u"ciao"_s };
}

// A reply changes only the rows whose message changed: the column and every other row stay.
void tst_Chat::redrawnOnlyWhenChanged()
{
    QFETCH(QJsonValue, before);
    QFETCH(QJsonValue, after);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, shown);
    openChat(before);
    // Guarded pointers turn null when their widget is deleted, which shows a row that was
    // replaced.
    const QPointer<QWidget> oldColumn = column(*window)->parentWidget();
    QHash<QString, QPointer<QWidget>> oldRows;
    for (const Bubble &bubble : bubbles(*window))
        oldRows.insert(bubble.labels.value(1)->text(), bubble.labels.value(1));

    backend->setData(u"tripChats/t1/messages"_s, after);
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    // One read on opening and one from the poll.
    QCOMPARE(backend->count(messagesGet), 2);
    // The column widget itself is never rebuilt.
    QCOMPARE(column(*window)->parentWidget(), oldColumn.data());
    QStringList same;
    for (const Bubble &bubble : bubbles(*window)) {
        const QString text = bubble.labels.value(1)->text();
        if (oldRows.value(text) == bubble.labels.value(1))
            same.append(text);
    }
    QCOMPARE(same, kept);
    QCOMPARE(texts(bubbles(*window)), shown);
    // The rows of messages that changed or went are gone with all they held.
    for (auto it = oldRows.cbegin(); it != oldRows.cend(); ++it)
        QCOMPARE(it.value().isNull(), !kept.contains(it.key()));
}

void tst_Chat::changedAsFresh_data()
{
    QTest::addColumn<QJsonObject>("first"); // the messages drawn first
    QTest::addColumn<QJsonArray>("replies"); // the messages stored at each later poll
    QTest::addColumn<bool>("settled"); // whether each reply is drawn before the next poll
    QTest::addColumn<QString>("language");
    // Three messages for the small cases and 150 for the long ones, with own messages marked by
    // drawnOwnId.
    const QJsonObject few = longChat(drawnOwnId, 3);
    const QJsonObject many = longChat(drawnOwnId, 150);
    const QJsonObject firstEdited = edited(many, u"m00000"_s, u"modificato"_s);
    const QJsonObject middleGone = without(many, u"m00075"_s);
    const QJsonObject lateClock = withLate(many, 40);
    QJsonObject moved = many;
    QJsonObject second = moved.value(u"m00001"_s).toObject();
    // Message 1 is moved to 1 ms after message 100, so it now sorts between m00100 and m00101.
    second.insert(u"timestamp"_s, sampleTime() + qint64(100) * 60000 + 1);
    moved.insert(u"m00001"_s, second);
    // Several changes in one reply: message 0 edited, message 10 removed, late messages after 60
    // and 149, and messages 150 and 151 appended.
    QJsonObject mixed =
        withLate(without(edited(many, u"m00000"_s, u"modificato"_s), u"m00010"_s), 60);
    mixed = withLate(mixed, 149);
    // Messages 150 and 151 only, since from is 150 and to is 152.
    const QJsonObject appended = longChat(drawnOwnId, 152, 150);
    for (auto it = appended.constBegin(); it != appended.constEnd(); ++it)
        mixed.insert(it.key(), it.value());

    QTest::newRow("one-after-few")
        << few << QJsonArray { longChat(drawnOwnId, 4) } << true << u"it"_s;
    QTest::newRow("one-after-none")
        << QJsonObject() << QJsonArray { longChat(drawnOwnId, 1) } << true << u"it"_s;
    // Enough for the older rows to wait out of the layout while the column fills.
    QTest::newRow("several-after-many")
        << many << QJsonArray { longChat(drawnOwnId, 154) } << true << u"it"_s;
    QTest::newRow("translated") << longChat(drawnOwnId, 5) << QJsonArray { longChat(drawnOwnId, 7) }
                                << true << u"en"_s;
    QTest::newRow("first-edited") << many << QJsonArray { firstEdited } << true << u"it"_s;
    QTest::newRow("middle-removed") << many << QJsonArray { middleGone } << true << u"it"_s;
    // A participant whose clock is behind: the message goes in among the older ones.
    QTest::newRow("earlier-time") << many << QJsonArray { lateClock } << true << u"it"_s;
    QTest::newRow("time-edited") << many << QJsonArray { moved } << true << u"it"_s;
    // The node goes away entirely, then the same three messages come back.
    QTest::newRow("all-gone-and-back")
        << few << QJsonArray { QJsonValue(), few } << true << u"it"_s;
    QTest::newRow("one-change-at-a-time")
        << many << QJsonArray { firstEdited, middleGone, lateClock, mixed } << true << u"it"_s;
    // Each reply long enough to change that the next comes while its rows are changing.
    QJsonObject allEdited = many;
    // Every text changes, so redrawing takes long enough for the next poll to arrive mid-change.
    for (int i = 0; i < 150; ++i)
        allEdited =
            edited(allEdited, u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"nuovo %1"_s.arg(i));
    QJsonObject thinned = withLate(allEdited, 100);
    for (int i = 20; i < 40; ++i)
        thinned = without(thinned, u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')));
    QJsonObject grown = thinned;
    for (auto it = appended.constBegin(); it != appended.constEnd(); ++it)
        grown.insert(it.key(), it.value());
    QTest::newRow("changes-while-changing")
        << many << QJsonArray { allEdited, thinned, grown, mixed } << false << u"ru"_s;
}

// After any replies the column is, widget for widget, the one a fresh page draws, and the rows
// of messages that stayed as they were are the widgets they were.
void tst_Chat::changedAsFresh()
{
    QFETCH(QJsonObject, first);
    QFETCH(QJsonArray, replies);
    QFETCH(bool, settled);
    QFETCH(QString, language);
    // The language is set before the page is built, so every drawing is in that language.
    window->language = language;
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The data rows were built before sign-in, so their own messages get the real id here.
    first = ownedBy(first, uid);
    for (QJsonValueRef reply : replies)
        reply = ownedBy(reply.toObject(), uid);
    // An empty first set is stored as no node at all.
    openChat(first.isEmpty() ? QJsonValue() : QJsonValue(first));
    QHash<QString, QPointer<QWidget>> firstRows; // by message text, unique in these chats
    for (const Bubble &bubble : bubbles(*window))
        firstRows.insert(bubble.labels.value(1)->text(), bubble.labels.value(1));

    bool changingWhenReplied = false;
    int replied = 0;
    // The manager announces the reply just before the reply's own handler runs.
    const QMetaObject::Connection marker = connect(
        &window->firebase.network, &QNetworkAccessManager::finished, this, [&](QNetworkReply *) {
            // Collects whether any reply arrived while the column was still being changed.
            changingWhenReplied |= SlicedWork::running(messageArea(*window));
            ++replied;
        });
    for (const QJsonValue &reply : std::as_const(replies)) {
        backend->setData(u"tripChats/t1/messages"_s, reply);
        const int before = replied;
        QVERIFY(tick(*window));
        if (settled) {
            QVERIFY(pagewalk::settleAll(*window));
        } else {
            // Drawn in part: the next poll comes while the column is being brought to this one.
            QVERIFY(eventloop::runUntil([&] { return replied > before; }));
            QCoreApplication::processEvents();
        }
    }
    disconnect(marker);
    // Settled runs must never see slicing when a reply comes; unsettled runs must see it at least
    // once.
    QCOMPARE(changingWhenReplied, !settled);
    QVERIFY(pagewalk::settleAll(*window));
    // Waits for all slicing to end before the column is compared.
    QVERIFY(eventloop::runUntil([this] { return !SlicedWork::running(messageArea(*window)); }));

    // The expected order comes from the same reader the page uses, applied to the last reply.
    const QJsonObject last = replies.last().toObject();
    QStringList expected;
    for (const records::Message &message : records::readChatMessages(last))
        expected.append(message.data.value(u"text"_s).toString());
    QCOMPARE(texts(bubbles(*window)), expected);
    // A message there and the same in every reply keeps its row. One that changed gets a new
    // row, unless the reply that changed it came and went while the column was being changed.
    for (const Bubble &bubble : bubbles(*window)) {
        const QString text = bubble.labels.value(1)->text();
        const QString key = keyOf(first, text);
        // A key missing from a reply gives an undefined value, so a message that went and came
        // back counts as changed.
        const bool same = !key.isEmpty()
            && std::all_of(replies.cbegin(), replies.cend(),
                [&](const QJsonValue &reply) { return reply[key] == first.value(key); });
        const bool keptRow = firstRows.value(text) == bubble.labels.value(1);
        // In unsettled runs a changed message may keep its row, so only unchanged messages are
        // checked there.
        if (same || settled)
            QVERIFY2(keptRow == same, qPrintable(text));
    }
    // The changed column is described, then the page is rebuilt fresh and both descriptions must
    // match.
    const QString changed = describeLayout(column(*window), {});

    window->showPage(u"Chat"_s);
    formdriver::dropOldPages();
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(changed, describeLayout(column(*window), {}));
}

void tst_Chat::readerKeepsTopRow_data()
{
    QTest::addColumn<QJsonObject>("after"); // what the poll brings, the reader at message 150
    const QJsonObject chat = longChat(drawnOwnId, 300);
    QJsonObject manyAbove = chat;
    // Messages 20 to 119 are removed and 0 to 19 made much longer, so the work above the reader
    // spans several slices.
    for (int i = 20; i < 120; ++i)
        manyAbove = without(manyAbove, u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')));
    for (int i = 0; i < 20; ++i)
        manyAbove = edited(manyAbove, u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')),
            u"lungo %1 "_s.arg(i).repeated(40));
    // A much longer text changes the height of the row.
    QTest::newRow("edited-above") << edited(chat, u"m00100"_s, u"più lungo "_s.repeated(60));
    QTest::newRow("edited-below") << edited(chat, u"m00160"_s, u"più lungo "_s.repeated(60));
    QTest::newRow("removed-above") << without(chat, u"m00100"_s);
    QTest::newRow("removed-below") << without(chat, u"m00160"_s);
    QTest::newRow("earlier-above") << withLate(chat, 100);
    QTest::newRow("earlier-below") << withLate(chat, 160);
    QTest::newRow("appended") << longChat(drawnOwnId, 301);
    // Several slices of work above the reader.
    QTest::newRow("many-above") << manyAbove;
}

// The message at the top of the view stays where it is in every turn of the event loop,
// whatever changes above or below it.
void tst_Chat::readerKeepsTopRow()
{
    QFETCH(QJsonObject, after);
    after = ownedBy(after, uid);
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Opened with the real id, so the first drawing already has its own messages.
    openChat(longChat(uid, 300));
    QScrollArea *area = messageArea(*window);
    QScrollBar *bar = area->verticalScrollBar();
    QLayout *rows = column(*window);
    // Row 150 becomes the reader's top row; the guarded pointer shows if it is ever deleted.
    const QPointer<QWidget> top = rows->itemAt(150)->widget();
    // Scrolled so the row sits 5 px below the top of the view.
    bar->setValue(top->y() - 5);
    QVERIFY(QTest::qWaitFor([&] { return bar->value() == top->y() - 5; }));
    // The row's place within the viewport, which must never change.
    const int seenAt = top->mapTo(area->viewport(), QPoint()).y();

    QStringList moves;
    const auto check = [&](const char *when) {
        // A move is recorded only while the row still exists; its survival is checked at the end.
        if (top && top->mapTo(area->viewport(), QPoint()).y() != seenAt)
            moves.append(u"%1: %2"_s.arg(QLatin1String(when))
                             .arg(top->mapTo(area->viewport(), QPoint()).y()));
    };
    // Checked just before every paint of the column widget.
    PaintWatch paints(area->widget(), [&] { check("painted"); });
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] { check("turn"); });
    // A zero-interval timer fires at every turn of the event loop.
    turns.start(0);
    backend->setData(u"tripChats/t1/messages"_s, after);
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QVERIFY(eventloop::runUntil([area] { return !SlicedWork::running(area); }));
    turns.stop();
    check("settled");
    QVERIFY(top);
    QVERIFY2(moves.isEmpty(), qPrintable(moves.join(u", ")));
    // At least one paint happened, so the paint checks really ran.
    QVERIFY(paints.count > 0);
}

// The wheel turned while many rows change moves the view, and the rows change under it.
void tst_Chat::wheelDuringLongChange()
{
    window->resize(900, 700);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QJsonObject chat = longChat(uid, 600);
    openChat(chat);
    // Every text changes, so the change spans many slices.
    for (int i = 0; i < 600; ++i)
        chat = edited(chat, u"m%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"nuovo %1"_s.arg(i));
    backend->setData(u"tripChats/t1/messages"_s, chat);
    QScrollArea *area = messageArea(*window);
    QScrollBar *bar = area->verticalScrollBar();
    QVERIFY(tick(*window));
    // Wheel turns start only once slicing has begun.
    QVERIFY(QTest::qWaitFor([area] { return SlicedWork::running(area); }));
    int turned = 0;
    const QPoint middle = area->viewport()->rect().center();
    while (SlicedWork::running(area)) {
        // A positive vertical angle of 120 is one wheel step up.
        QWheelEvent wheel(middle, area->viewport()->mapToGlobal(middle), {}, QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The wheel is sent directly, then one turn lets the next slice run.
        QCoreApplication::sendEvent(area->viewport(), &wheel);
        ++turned;
        QCoreApplication::processEvents();
    }
    // More than one turn means the change really spanned several turns.
    QVERIFY(turned > 1);
    QVERIFY(pagewalk::settleAll(*window));
    QStringList expected;
    for (int i = 0; i < 600; ++i)
        expected.append(u"nuovo %1"_s.arg(i));
    QCOMPARE(texts(bubbles(*window)), expected);
    // The wheel moved the view up, and the change did not bring it back to the bottom.
    QVERIFY(bar->value() < bar->maximum());
}

// The column fills over several turns and ends as the Part draws it, the newest message shown.
void tst_Chat::longChatOpensAtBottom()
{
    openFilling(longChat(uid, 300));
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(texts(bubbles(*window)), longChatTexts(300));
    QLayout *messages = column(*window);
    // 300 rows and the trailing stretch.
    QCOMPARE(messages->count(), 301);
    QVERIFY(messages->itemAt(300)->spacerItem());
    // The widgets in the order shown, as a screen reader meets them.
    QList<QWidget *> rows;
    for (int i = 0; i < 300; ++i)
        rows.append(messages->itemAt(i)->widget());
    // The column's direct children must be in the order the layout shows them.
    QCOMPARE(
        messages->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly),
        rows);
    const QScrollBar *bar = messageArea(*window)->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // The filled column ends showing the newest message.
    QCOMPARE(bar->value(), bar->maximum());
}

void tst_Chat::fillEndsWithPage_data()
{
    // How the page goes while its column fills.
    datarows::textRows("leave", { u"other-page"_s, u"back-to-trip"_s, u"other-trip"_s });
}

void tst_Chat::fillEndsWithPage()
{
    QFETCH(QString, leave);
    // A second trip for the other-trip row.
    window->trips.insert(u"t2"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    openFilling(longChat(uid, 400));
    const QPointer<QScrollArea> area = messageArea(*window);
    bool done = false;
    // Inside an event handler the replaced page is not deleted yet: only the page itself can
    // tell that it is no longer shown.
    QTimer::singleShot(0, window.get(), [&] {
        if (leave == u"other-page")
            window->showPage(u"Inbox"_s);
        else if (leave == u"back-to-trip")
            formdriver::click(
                formdriver::pushButton(formdriver::pageArea(*window), u"Torna al viaggio"_s));
        else
            window->currentTripKey = u"t2"_s;
        QVERIFY(area);
        // The frames built so far, which must not grow after leaving.
        const qsizetype built = area->widget()->findChildren<QFrame *>().size();
        QVERIFY(eventloop::runUntil([&area] { return !SlicedWork::running(area); }));
        QVERIFY(area);
        // Nothing more is built; a page that has gone is being taken apart meanwhile.
        QVERIFY(area->widget()->findChildren<QFrame *>().size() <= built);
        done = true;
    });
    QTRY_VERIFY(done);
    if (leave == u"other-trip") {
        // The chat of the other trip is opened, so the old page is replaced.
        window->showPage(u"Chat"_s);
        formdriver::dropOldPages();
    }
    QVERIFY(pagewalk::settleAll(*window));
    formdriver::dropOldPages();
    // The old page and its scroll area are gone in the end.
    QVERIFY(!area);
}

void tst_Chat::replyDuringFill_data()
{
    QTest::addColumn<QString>("change"); // what the poll brings while the column fills
    QTest::addColumn<QStringList>("shown");
    const QStringList all = longChatTexts(400);
    QStringList edited = all;
    // Message 1's text is the one edited.
    edited[1] = u"modificato"_s;
    QTest::newRow("same-reply") << u"same"_s << all;
    QTest::newRow("message-added") << u"added"_s << longChatTexts(401);
    QTest::newRow("message-edited") << u"edited"_s << edited;
    // All messages gone leaves the empty state.
    QTest::newRow("messages-gone") << u"gone"_s << QStringList();
}

// Nothing is lost or drawn twice: the column ends as the newest reply.
void tst_Chat::replyDuringFill()
{
    QFETCH(QString, change);
    QFETCH(QStringList, shown);
    QJsonObject messages = longChat(uid, 400);
    openFilling(messages);
    if (change == u"added")
        messages = longChat(uid, 401);
    if (change == u"edited") {
        QJsonObject second = messages.value(u"m00001"_s).toObject();
        second.insert(u"text"_s, u"modificato"_s);
        messages.insert(u"m00001"_s, second);
    }
    backend->setData(
        u"tripChats/t1/messages"_s, change == u"gone" ? QJsonValue() : QJsonValue(messages));

    const QPointer<QScrollArea> area = messageArea(*window);
    bool fillingWhenReplied = false;
    // The manager announces the reply just before the reply's own handler runs.
    const QMetaObject::Connection marker =
        connect(&window->firebase.network, &QNetworkAccessManager::finished, this,
            [&](QNetworkReply *) { fillingWhenReplied = SlicedWork::running(area); });
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    disconnect(marker);
    QVERIFY(fillingWhenReplied);
    QCOMPARE(texts(bubbles(*window)), shown);
    QLayout *list = column(*window);
    // When nothing is shown, the empty-state label counts as one item; the trailing stretch adds
    // one more.
    QCOMPARE(list->count(), (shown.isEmpty() ? 1 : int(shown.size())) + 1);
    QVERIFY(list->itemAt(list->count() - 1)->spacerItem());
}

// A wheel turned while the column fills moves the view, and the rows read then stay in place
// while the older ones come in above them.
void tst_Chat::wheelDuringFillKeepsRows()
{
    openFilling(longChat(uid, 400));
    QScrollArea *area = messageArea(*window);
    QScrollBar *bar = area->verticalScrollBar();
    // Waits until the filling column shows its newest message.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

    const QPoint middle = area->viewport()->rect().center();
    QWheelEvent wheel(middle, area->viewport()->mapToGlobal(middle), {}, QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area->viewport(), &wheel);
    // The wheel moves the view at once, during the fill.
    QVERIFY(bar->value() < bar->maximum());
    // The item before last is the newest row, since the last is the stretch.
    QWidget *newest = column(*window)->itemAt(column(*window)->count() - 2)->widget();
    const int seenAt = newest->mapTo(area->viewport(), QPoint()).y();

    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(bubbles(*window).size(), 400);
    QVERIFY(bar->value() < bar->maximum());
    // The newest row keeps its place in the view while older rows come in above it.
    QCOMPARE(newest->mapTo(area->viewport(), QPoint()).y(), seenAt);
}

// A wheel turn that waits while a new message is appended is not undone by it: the reader
// leaves the bottom and stays where the wheel took them.
void tst_Chat::wheelDuringAppendCounts()
{
    QJsonObject messages = longChat(uid, 200);
    openFilling(messages);
    QVERIFY(pagewalk::settleAll(*window));
    QScrollArea *area = messageArea(*window);
    QScrollBar *bar = area->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // The first row must survive the append as the same widget.
    const QPointer<QWidget> firstRow = column(*window)->itemAt(0)->widget();

    backend->setData(u"tripChats/t1/messages"_s, longChat(uid, 201));
    const QPoint middle = area->viewport()->rect().center();
    // Posted when the reply is handed over, the turn waits until its handler has run.
    const QMetaObject::Connection wheelOnReply = connect(&window->firebase.network,
        &QNetworkAccessManager::finished, this, [area, middle](QNetworkReply *) {
            // Posted, so the turn is handled after the reply's handler appends the message.
            QCoreApplication::postEvent(area->viewport(),
                new QWheelEvent(middle, area->viewport()->mapToGlobal(middle), {}, QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        });
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    disconnect(wheelOnReply);
    QCOMPARE(texts(bubbles(*window)), longChatTexts(201));
    // Appending keeps the existing rows.
    QCOMPARE(column(*window)->itemAt(0)->widget(), firstRow.data());
    QVERIFY(bar->value() < bar->maximum());
    // At least one step from the bottom: the append did not undo the wheel.
    QVERIFY(bar->maximum() - bar->value() >= bar->singleStep());
}

void tst_Chat::emptyStateStaysTranslated_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("emptyText");
    QTest::newRow("en") << u"en"_s << u"No messages yet. Start the conversation!"_s;
    QTest::newRow("ru") << u"ru"_s << u"Сообщений пока нет. Начните разговор!"_s;
    QTest::newRow("pl") << u"pl"_s << u"Brak wiadomości. Rozpocznij rozmowę!"_s;
}

// Every drawing from a reply is translated, not only the page as first built.
void tst_Chat::emptyStateStaysTranslated()
{
    QFETCH(QString, language);
    QFETCH(QString, emptyText);
    window->language = language;
    // Gives the label only when the column holds exactly the label and the stretch.
    const auto emptyLabel = [this] {
        QLayout *list = column(*window);
        return list->count() == 2 ? qobject_cast<QLabel *>(list->itemAt(0)->widget()) : nullptr;
    };
    openChat();
    QVERIFY(emptyLabel());
    QCOMPARE(emptyLabel()->text(), emptyText);

    // A poll with the same empty reply must still show the translated text.
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QCOMPARE(emptyLabel()->text(), emptyText);

    backend->setData(u"tripChats/t1/messages"_s,
        QJsonObject { { u"m1"_s, QJsonObject { { u"text"_s, u"ciao"_s } } } });
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QVERIFY(!emptyLabel());
    // Going back to no messages draws the empty state again, still translated.
    backend->setData(u"tripChats/t1/messages"_s, QJsonValue());
    QVERIFY(tick(*window));
    QVERIFY(pagewalk::settleAll(*window));
    QVERIFY(emptyLabel());
    QCOMPARE(emptyLabel()->text(), emptyText);
}

void tst_Chat::readFailureLogsOnce()
{
    openChat(QJsonObject { { u"m1"_s, QJsonObject { { u"text"_s, u"resta"_s } } } });
    backend->denyRead(u"tripChats"_s);

    LogCatcher log({ QtWarningMsg });
    QVERIFY(tick(*window));
    // The failing poll is the second read.
    QVERIFY(backend->waitForRequests(messagesGet, 2));
    QVERIFY(pagewalk::settleAll(*window));
    // Exactly one warning for the failed read.
    QCOMPARE(log.messages(QtWarningMsg), QStringList { u"VOMU chat: \"Permission denied\""_s });
    // The rows already shown stay after a failed read.
    QCOMPARE(texts(bubbles(*window)), QStringList { u"resta"_s });
    // The timer keeps polling after a failure.
    QVERIFY(window->chatTimer && window->chatTimer->isActive());
}

void tst_Chat::readFailureSilentWhenPageGone()
{
    openChat();
    backend->denyRead(u"tripChats"_s);
    // The failing read is held until the page has been left.
    backend->hold(messagesGet);
    QVERIFY(tick(*window));
    QVERIFY(backend->waitForHeld());

    window->showPage(u"Lingua"_s);
    LogCatcher log({ QtWarningMsg });
    backend->release();
    QVERIFY(pagewalk::settleAll(*window));
    // A failed read whose page is gone logs nothing.
    QVERIFY(log.messages(QtWarningMsg).isEmpty());
}

void tst_Chat::pageChangeStopsPoll_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("viaggi") << u"Viaggi"_s;
    QTest::newRow("inbox") << u"Inbox"_s;
    QTest::newRow("profilo") << u"Profilo"_s;
    QTest::newRow("home") << u"Home"_s;
    // Showing Chat again replaces the timer too.
    QTest::newRow("chat-again") << u"Chat"_s;
    // A null page stands for the "Torna al viaggio" button.
    QTest::newRow("torna-al-viaggio") << QString();
}

void tst_Chat::pageChangeStopsPoll()
{
    QFETCH(QString, page);
    openChat();
    const QPointer<QTimer> poll = window->chatTimer;
    QVERIFY(poll);

    if (page.isNull())
        formdriver::click(
            formdriver::pushButton(formdriver::pageArea(*window), u"Torna al viaggio"_s));
    else
        window->showPage(page);
    // The old timer stops at once, while its deletion may come later.
    QVERIFY(!poll->isActive());
    QVERIFY(window->chatTimer != poll);
    QTRY_VERIFY(!poll); // released, so it can never tick again
}

void tst_Chat::lateReplyAfterBackToTrip_data()
{
    QTest::addColumn<bool>("readDenied");
    QTest::newRow("messages") << false;
    QTest::newRow("read-error") << true;
}

void tst_Chat::lateReplyAfterBackToTrip()
{
    QFETCH(bool, readDenied);
    openChat();
    backend->setData(u"tripChats/t1/messages"_s,
        QJsonObject { { u"m1"_s, QJsonObject { { u"text"_s, u"tardi"_s } } } });
    if (readDenied)
        backend->denyRead(u"tripChats"_s);
    backend->hold(messagesGet);
    QVERIFY(tick(*window));
    QVERIFY(backend->waitForHeld());

    const QPointer<QFrame> oldPanel = panel(*window);
    LogCatcher log({ QtWarningMsg });
    bool done = false;
    // Inside an event handler, as under a nested event loop, the replaced page is not deleted
    // yet when the reply arrives: only the page itself can tell that it is no longer shown.
    QTimer::singleShot(0, window.get(), [&] {
        formdriver::click(
            formdriver::pushButton(formdriver::pageArea(*window), u"Torna al viaggio"_s));
        QCOMPARE(window->currentPage, u"Chat"_s);
        backend->release();
        // Replies are awaited inside this handler, so the replaced panel still exists when the
        // late reply lands.
        QVERIFY(signedin::waitInPlaceForReplies(*window, u"/tripChats/"_s));
        QVERIFY(oldPanel);
        // The late reply draws nothing in the replaced panel.
        QCOMPARE(oldPanel->findChildren<QFrame *>(u"otherBubble"_s).size(), 0);
        done = true;
    });
    QTRY_VERIFY(done);
    // Neither a late read nor a late read error logs a warning.
    QVERIFY(log.messages(QtWarningMsg).isEmpty());
    formdriver::dropOldPages();
    // The replaced panel is deleted once old pages are dropped.
    QVERIFY(!oldPanel);
}

QTEST_MAIN(tst_Chat)
#include "tst_chat.moc"
