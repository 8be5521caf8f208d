/*
 * Tests the server combo box on the page area: how the Window fills it from the backend's
 * publicServers node, falls back to serversData, reports errors, and orders and labels entries. It
 * also covers what reloads, language changes and leaving the page do to the box. Each test seeds
 * or scripts a TestBackend inside a WindowEnvironment before building the Window, because building
 * the Window already sends the first read. The test then waits for the fill with waitForServers
 * and checks the items, their UserRole ids and ToolTipRole texts, the enabled state and the box
 * tool tip. Backend request counts show whether the fallback read happened, and held replies let a
 * test inspect the box while a read is still out.
 */
#include "formdriver.h"
#include "testbackend.h"
#include "tooltips.h"
#include "translation/translation.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace formdriver;

namespace {

// Matches every GET of the publicServers node; the tests use it to count, hold or script replies
// for the first read.
const RequestMatch publicServersRead { "GET", {}, QStringLiteral("/publicServers") };
const RequestMatch serversDataRead { "GET", {}, QStringLiteral("/serversData") };

// Every item's text, index 0 included, so the placeholder or state entry is compared along with
// the servers.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Starts at 1 to skip item 0, the placeholder, whose data the tests check on their own; role picks
// UserRole for ids or ToolTipRole for tool tips.
QStringList itemData(const QComboBox *box, int role)
{
    QStringList values;
    for (int i = 1; i < box->count(); ++i)
        values << box->itemData(i, role).toString();
    return values;
}

} // namespace

// QTest runs the private slots in declaration order, feeding each one the rows of the slot of the
// same name with the _data suffix.
class tst_ServerSelector : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void entries_data();
    void entries();
    void fillFollowsLanguage();
    void reloadDiscardsChoice();
    void reloadClearsErrorToolTip();
    void errorToolTipShownAsTyped_data();
    void errorToolTipShownAsTyped();
    void itemToolTipsShownAsTyped_data();
    void itemToolTipsShownAsTyped();
    void replyAfterPageLeftTouchesNothing();
};

void tst_ServerSelector::states_data()
{
    QTest::addColumn<QJsonValue>("publicServers"); // undefined: no such node
    QTest::addColumn<bool>("publicFails");
    QTest::addColumn<QJsonValue>("serversData");
    QTest::addColumn<bool>("serversDataFails");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("toolTip");

    // An undefined value means the node is never written at all, which differs from writing an
    // empty object.
    const QJsonValue none;
    // The one usable fallback entry; every row that reaches a successful fallback expects the
    // placeholder plus napoli.
    const QJsonValue fallbackServers = QJsonObject { { QStringLiteral("napoli"), true } };
    const QStringList fallbackItems { QStringLiteral("Seleziona un server..."),
        QStringLiteral("napoli") };

    // Any publicServers value that is not an object with a usable entry, whatever its JSON type,
    // leads to the serversData read.
    QTest::newRow("empty-object") << QJsonValue(QJsonObject()) << false << fallbackServers << false
                                  << true << fallbackItems << true << QString();
    QTest::newRow("missing-node") << none << false << fallbackServers << false << true
                                  << fallbackItems << true << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray { QJsonObject { { "name", "Roma" } } }) << false
                           << fallbackServers << false << true << fallbackItems << true
                           << QString();
    QTest::newRow("string") << QJsonValue(QStringLiteral("roma")) << false << fallbackServers
                            << false << true << fallbackItems << true << QString();
    QTest::newRow("number") << QJsonValue(7) << false << fallbackServers << false << true
                            << fallbackItems << true << QString();
    QTest::newRow("true") << QJsonValue(true) << false << fallbackServers << false << true
                          << fallbackItems << true << QString();
    // A valid roma entry does not help when the read itself fails: the fallback list is shown
    // instead.
    QTest::newRow("read-fails") << QJsonValue(QJsonObject { { QStringLiteral("roma"), true } })
                                << true << fallbackServers << false << true << fallbackItems << true
                                << QString();
    // All-false entries give an empty but successful answer: no fallback read, a disabled box with
    // "Nessun server disponibile" and no tool tip.
    QTest::newRow("all-false-no-fallback")
        << QJsonValue(QJsonObject {
               { QStringLiteral("roma"), false }, { QStringLiteral("milano"), false } })
        << false << fallbackServers << false << false
        << QStringList { QStringLiteral("Nessun server disponibile") } << false << QString();
    // The fallback node is never written, so the fallback read answers with nothing and the box
    // ends disabled.
    QTest::newRow("fallback-empty")
        << QJsonValue(QJsonObject()) << false << none << false << true
        << QStringList { QStringLiteral("Nessun server disponibile") } << false << QString();
    // A failed fallback read turns the state into "Elenco non disponibile" and puts the backend's
    // error message, the one denyRead produces here, in the tool tip.
    QTest::newRow("fallback-fails")
        << QJsonValue(QJsonObject()) << false << fallbackServers << true << true
        << QStringList { QStringLiteral("Elenco non disponibile") } << false
        << QStringLiteral("Permission denied");
    // Both reads fail: still exactly one serversData read, and the same error state as a failed
    // fallback alone.
    QTest::newRow("both-fail") << QJsonValue(QJsonObject()) << true << fallbackServers << true
                               << true << QStringList { QStringLiteral("Elenco non disponibile") }
                               << false << QStringLiteral("Permission denied");
}

void tst_ServerSelector::states()
{
    QFETCH(QJsonValue, publicServers);
    QFETCH(bool, publicFails);
    QFETCH(QJsonValue, serversData);
    QFETCH(bool, serversDataFails);
    QFETCH(bool, fallback);
    QFETCH(QStringList, items);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    // Seeding is skipped for undefined values so that "missing-node" sees no node rather than a
    // null one.
    if (!publicServers.isUndefined())
        backend.setData(QStringLiteral("publicServers"), publicServers);
    if (!serversData.isUndefined())
        backend.setData(QStringLiteral("serversData"), serversData);
    if (publicFails)
        backend.denyRead(QStringLiteral("publicServers"));
    if (serversDataFails)
        backend.denyRead(QStringLiteral("serversData"));

    // The Window is built only after the backend is set up, since its construction starts the
    // read.
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(box);
    QVERIFY(waitForServers(box));

    QCOMPARE(itemTexts(box), items);
    // In every row the state reported by serverListState equals the text of item 0.
    QCOMPARE(serverListState(box), items.first());
    QCOMPARE(box->itemData(0, Qt::UserRole).toString(), QString());
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(box->toolTip(), toolTip);
    // serversData must be read exactly once when the fallback is expected, and never otherwise.
    QCOMPARE(backend.count(serversDataRead), fallback ? 1 : 0);
}

void tst_ServerSelector::entries_data()
{
    QTest::addColumn<QJsonObject>("servers");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");

    // Keys come out sorted, with b written first and listed second; true, a number and a string
    // all count as usable, and for such values the key is both name and id.
    QTest::newRow("true-number-string-by-key")
        << QJsonObject { { QStringLiteral("b"), true }, { QStringLiteral("a"), 3 },
               { QStringLiteral("c"), QStringLiteral("x") } }
        << QStringList { "a", "b", "c" } << QStringList { "a", "b", "c" };
    // An entry set to false is left out of the list.
    QTest::newRow("false-skipped")
        << QJsonObject { { QStringLiteral("a"), false }, { QStringLiteral("b"), true } }
        << QStringList { "b" } << QStringList { "b" };
    // In an object entry, name gives the shown text and serverName the id, both trimmed.
    QTest::newRow("name-and-id-trimmed")
        << QJsonObject { { QStringLiteral("k"),
               QJsonObject { { "name", "  Roma Nord " }, { "serverName", " RomaSrv  " } } } }
        << QStringList { "Roma Nord" } << QStringList { "RomaSrv" };
    // With neither member, the shown text is the key as written and the id is the trimmed key.
    QTest::newRow("key-with-blanks")
        << QJsonObject { { QStringLiteral(" spaced "), QJsonObject { { "note", "x" } } } }
        << QStringList { " spaced " } << QStringList { "spaced" };
    // A blank name falls back to the key.
    QTest::newRow("blank-name-uses-key") << QJsonObject {
        { QStringLiteral("Key"), QJsonObject { { "name", "   " }, { "serverName", "id1" } } }
    } << QStringList { "Key" } << QStringList { "id1" };
    // A blank serverName falls back to the key trimmed, so "Key " gives the id "Key".
    QTest::newRow("blank-server-name-uses-trimmed-key") << QJsonObject {
        { QStringLiteral("Key "), QJsonObject { { "name", "N" }, { "serverName", " " } } }
    } << QStringList { "N" } << QStringList { "Key" };
    // A blank key with a scalar value has no id to offer and is dropped.
    QTest::newRow("blank-key-skipped")
        << QJsonObject { { QStringLiteral("   "), true }, { QStringLiteral("ok"), true } }
        << QStringList { "ok" } << QStringList { "ok" };
    // A blank key is kept when its object supplies a serverName, and the blank key is shown as the
    // name.
    QTest::newRow("blank-key-with-server-name")
        << QJsonObject { { QStringLiteral("  "), QJsonObject { { "serverName", "srv" } } } }
        << QStringList { "  " } << QStringList { "srv" };
    // Sorting ignores case, so "Beta" sits between "alpha" and "Charlie".
    QTest::newRow("order-ignores-case")
        << QJsonObject { { QStringLiteral("delta"), true }, { QStringLiteral("Charlie"), true },
               { QStringLiteral("alpha"), true }, { QStringLiteral("Beta"), true } }
        << QStringList { "alpha", "Beta", "Charlie", "delta" }
        << QStringList { "alpha", "Beta", "Charlie", "delta" };
    // Two entries with the same id both stay; nothing is merged.
    QTest::newRow("same-id-twice")
        << QJsonObject { { QStringLiteral("a"), QJsonObject { { "serverName", "x" } } },
               { QStringLiteral("b"), QJsonObject { { "serverName", "x" } } } }
        << QStringList { "a", "b" } << QStringList { "x", "x" };
}

void tst_ServerSelector::entries()
{
    QFETCH(QJsonObject, servers);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(QStringLiteral("publicServers"), servers);
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));

    QCOMPARE(box->itemText(0), QStringLiteral("Seleziona un server..."));
    QCOMPARE(itemTexts(box).mid(1), names);
    QCOMPARE(itemData(box, Qt::UserRole), ids);
    // Each item's tool tip is the Italian prefix followed by its id.
    QStringList toolTips;
    for (const QString &id : std::as_const(ids))
        toolTips << QStringLiteral("ID server Firebase: ") + id;
    QCOMPARE(itemData(box, Qt::ToolTipRole), toolTips);
    QVERIFY(box->isEnabled());
    QCOMPARE(box->currentIndex(), 0);
    // A nonempty list from publicServers never triggers the fallback read.
    QCOMPARE(backend.count(serversDataRead), 0);
}

void tst_ServerSelector::fillFollowsLanguage()
{
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(
        QStringLiteral("publicServers"), QJsonObject { { QStringLiteral("roma"), true } });
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));

    // Changing the language field alone redraws nothing; the next fill, started by the reload
    // button, builds its texts in English.
    window.language = QStringLiteral("en");
    // Clears the recorded requests so that waitForRequests can only be satisfied by the reload's
    // read.
    backend.clearRequests();
    click(pushButton(pageArea(window), QStringLiteral("Aggiorna elenco server")));
    QVERIFY(backend.waitForRequests(publicServersRead));
    // QTRY because the refill happens only when the asynchronous reply arrives.
    QTRY_COMPARE(
        box->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Firebase server ID: roma"));
    QCOMPARE(box->itemText(0),
        vomuTranslate(QStringLiteral("Seleziona un server..."), QStringLiteral("en")));
    // serverListState still reports the Italian source text while item 0 shows its translation.
    QCOMPARE(serverListState(box), QStringLiteral("Seleziona un server..."));
    QCOMPARE(box->itemText(1), QStringLiteral("roma"));
}

void tst_ServerSelector::reloadDiscardsChoice()
{
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(QStringLiteral("publicServers"),
        QJsonObject { { QStringLiteral("roma"), true }, { QStringLiteral("milano"), true } });
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));
    QVERIFY(chooseServer(box, QStringLiteral("roma")));

    // While the reload is out the box keeps its items and the choice.
    backend.hold(publicServersRead);
    // Adds napoli under the node's path so the reload's answer differs from the first one.
    backend.setData(QStringLiteral("publicServers/napoli"), true);
    click(pushButton(pageArea(window), QStringLiteral("Aggiorna elenco server")));
    QVERIFY(backend.waitForHeld());
    // The items are sorted by name: milano before roma.
    QCOMPARE(itemTexts(box).mid(1), (QStringList { "milano", "roma" }));
    QCOMPARE(box->currentData().toString(), QStringLiteral("roma"));

    // Once the held reply is let through, the refill adds napoli and drops the choice back to the
    // placeholder, even though roma is still listed.
    backend.release();
    QTRY_COMPARE(itemTexts(box).mid(1), (QStringList { "milano", "napoli", "roma" }));
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(box->currentData().toString(), QString());
}

void tst_ServerSelector::reloadClearsErrorToolTip()
{
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(
        QStringLiteral("publicServers"), QJsonObject { { QStringLiteral("roma"), true } });
    // replyNext scripts only the next matching reply, so the reload's read gets the seeded roma
    // data.
    const QByteArray denied = TestBackend::databaseErrorReply(QStringLiteral("Permission denied"));
    backend.replyNext(publicServersRead, 401, denied);
    // Both first reads are refused, so the first fill ends in the error state with the message as
    // the tool tip.
    backend.replyNext(serversDataRead, 401, denied);
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));
    QCOMPARE(box->toolTip(), QStringLiteral("Permission denied"));

    click(pushButton(pageArea(window), QStringLiteral("Aggiorna elenco server")));
    // The box becomes enabled again only when the reload's fill succeeds, so this also waits for
    // the reply.
    QTRY_VERIFY(box->isEnabled());
    QCOMPARE(itemTexts(box), (QStringList { "Seleziona un server...", "roma" }));
    QCOMPARE(box->toolTip(), QString());
}

void tst_ServerSelector::errorToolTipShownAsTyped_data()
{
    // Rows come from tooltips::markupRows and fill the message column.
    tooltips::markupRows("message");
}

void tst_ServerSelector::errorToolTipShownAsTyped()
{
    QFETCH(QString, message);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    const QByteArray refused = TestBackend::databaseErrorReply(message);
    backend.replyNext(publicServersRead, 401, refused);
    backend.replyNext(serversDataRead, 401, refused);
    Window window;
    // The window must be shown and exposed before a tool tip can be shown over the box.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));
    QCOMPARE(serverListState(box), QStringLiteral("Elenco non disponibile"));

    // tooltips::shownText gives what the user reads; the box tool tip must read exactly as the
    // message was typed.
    QCOMPARE(tooltips::shownText(box->toolTip()), message);
    // What the hover shows is that text, in the format the check above assumes.
    const QLabel *tip = tooltips::show(box);
    QVERIFY(tip);
    // The tip label uses AutoText, the format that shownText is checked against above.
    QCOMPARE(tip->textFormat(), Qt::AutoText);
    QCOMPARE(tooltips::shownText(tip->text()), message);
    // Hides the tip so that it does not carry over into the next row.
    QToolTip::hideText();
}

void tst_ServerSelector::itemToolTipsShownAsTyped_data()
{
    tooltips::markupRows("id");
}

// The server id in the items' tool tips, as the fill writes them and as the translation pass
// writes them again in another language.
void tst_ServerSelector::itemToolTipsShownAsTyped()
{
    QFETCH(QString, id);

    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(QStringLiteral("publicServers"),
        QJsonObject { { QStringLiteral("s1"),
            QJsonObject { { QStringLiteral("name"), QStringLiteral("Primo") },
                { QStringLiteral("serverName"), id } } } });
    Window window;
    QComboBox *box = serverBox(pageArea(window));
    QVERIFY(waitForServers(box));
    // The id is stored in UserRole exactly as given, markup and all.
    QCOMPARE(box->itemData(1, Qt::UserRole).toString(), id);
    QCOMPARE(tooltips::shownText(box->itemData(1, Qt::ToolTipRole).toString()),
        QStringLiteral("ID server Firebase: ") + id);

    window.language = QStringLiteral("en");
    // translateVisibleUi rewrites the item tool tips in English without a new read.
    window.translateVisibleUi();
    QCOMPARE(tooltips::shownText(box->itemData(1, Qt::ToolTipRole).toString()),
        QStringLiteral("Firebase server ID: ") + id);
    window.language = QStringLiteral("it");
    // Going back to Italian must give the Italian prefix again, with the id still shown as typed.
    window.translateVisibleUi();
    QCOMPARE(tooltips::shownText(box->itemData(1, Qt::ToolTipRole).toString()),
        QStringLiteral("ID server Firebase: ") + id);
}

void tst_ServerSelector::replyAfterPageLeftTouchesNothing()
{
    WindowEnvironment env;
    TestBackend &backend = env.backend;
    backend.setData(QStringLiteral("publicServers"), QJsonObject());
    backend.setData(
        QStringLiteral("serversData"), QJsonObject { { QStringLiteral("roma"), true } });
    // The first read is held so that its reply is still out when the page changes.
    backend.hold(publicServersRead);
    Window window;
    QVERIFY(backend.waitForHeld());

    window.showPage(QStringLiteral("Lingua"));
    // dropOldPages gets rid of the widgets of the page that is left, so only the Lingua page's
    // widgets remain.
    dropOldPages();
    const auto combos = pageArea(window)->findChildren<QComboBox *>();
    // Only the language box remains on the page area.
    QCOMPARE(combos.size(), 1);
    const QStringList languages = itemTexts(combos.first());

    // The spy on the network manager shows when the held reply has been handled.
    QSignalSpy finished(&window.firebase.network, &QNetworkAccessManager::finished);
    backend.release();
    QVERIFY(finished.wait());
    // The late reply neither switches back to the server page nor changes the language box.
    QCOMPARE(window.currentPage, QStringLiteral("Lingua"));
    QCOMPARE(itemTexts(combos.first()), languages);
    // The empty answer would have led to the fallback list, which nobody would see now.
    QCOMPARE(backend.count(serversDataRead), 0);
}

QTEST_MAIN(tst_ServerSelector)
#include "tst_serverselector.moc"
