/*
 * Tests the window's translation pass. Each case builds a Window, adds a SamplePage of widgets to
 * its page area, sets `window.language`, runs `translateVisibleUi` and checks which texts changed.
 * The pass is expected to store each widget's Italian source in properties and translate from that
 * source every time. A text the pass did not write is treated as a new source, and data texts are
 * left alone. One TestBackend lasts for the whole run, while `init` and `cleanup` give each test
 * function a fresh SettingsSandbox. The last tests drive the language page through its combo box,
 * then check settings, rebuilt pages and a restarted window.
 */
#include "window/window.h"

#include "datarows.h"
#include "formdriver.h"
#include "pagewalk.h"
#include "settingssandbox.h"
#include "testbackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using formdriver::dropOldPages;
using formdriver::pageArea;
using pagewalk::navButton;

namespace {

// What a page of the window could hold, built into the page area so that the pass finds it
// below the window as it finds the pages' own widgets.
struct SamplePage
{
    QLabel *label = nullptr;
    QLabel *hiddenLabel = nullptr;
    QLabel *picture = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *edit = nullptr;
    QTabWidget *tabs = nullptr;
    QComboBox *servers = nullptr;
    QComboBox *otherCombo = nullptr;
    QComboBox *lookalikeCombo = nullptr; // the server roles, without the property
    QToolButton *toolButton = nullptr;
    QCheckBox *checkBox = nullptr;
    QListWidget *list = nullptr;

    // Every widget goes under one new page widget, which is handed to `window.pageLayout`. The
    // struct deletes nothing, so its pointers are non-owning and are only meaningful while
    // `window` is alive.
    explicit SamplePage(Window &window)
    {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);

        label = new QLabel(u"Chat viaggio"_s);
        // The tool tip "Chat" is a dictionary key, so passLeavesOtherTextsAlone can see whether
        // the pass wrongly translates tool tips.
        label->setToolTip(u"Chat"_s);
        layout->addWidget(label);
        // Kept hidden so the tests can check that the pass visits widgets that are not shown.
        hiddenLabel = new QLabel(u"Email non verificata"_s);
        hiddenLabel->hide();
        layout->addWidget(hiddenLabel);
        // A label with no text and only a pixmap. QLabel::setText clears any pixmap, so this label
        // shows whether the pass sets an empty text again.
        picture = new QLabel;
        QPixmap pixels(8, 8);
        pixels.fill(Qt::red);
        picture->setPixmap(pixels);
        layout->addWidget(picture);
        button = new QPushButton(u"▣  Prenota"_s);
        layout->addWidget(button);
        edit = new QLineEdit;
        edit->setPlaceholderText(u"🔎  Cerca destinazione, data o organizzatore..."_s);
        // The entered text is a key, but as user input it must stay, and so must the cursor placed
        // in it later.
        edit->setText(u"Chat"_s);
        layout->addWidget(edit);

        // The tab texts here are arbitrary. The tests expect the pass to replace them by position:
        // tab 0 gets the sign-in text, and every later tab gets the register text.
        tabs = new QTabWidget;
        tabs->addTab(new QWidget, u"uno"_s);
        tabs->addTab(new QWidget, u"due"_s);
        tabs->addTab(new QWidget, u"tre"_s);
        layout->addWidget(tabs);

        servers = serverCombo(u"Seleziona un server..."_s);
        // Only a combo box with this property gets its items rewritten. lookalikeCombo below has
        // the same items without the property, and it must stay untouched.
        servers->setProperty("vomuServerSelector", true);
        layout->addWidget(servers);
        lookalikeCombo = serverCombo(u"Seleziona un server..."_s);
        layout->addWidget(lookalikeCombo);
        // Both item texts are dictionary keys, yet the tests expect them unchanged, because this
        // box is not the server selector.
        otherCombo = new QComboBox;
        otherCombo->addItems({ u"Chat"_s, u"Home"_s });
        layout->addWidget(otherCombo);

        toolButton = new QToolButton;
        toolButton->setText(u"Chat"_s);
        layout->addWidget(toolButton);
        checkBox = new QCheckBox(u"Chat"_s);
        layout->addWidget(checkBox);
        list = new QListWidget;
        list->addItem(u"Chat"_s);
        // A row the program wrote, with its source kept, as the empty favourites list has.
        list->addItem(
            u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s);
        // Storing the text under `sourceTextRole` marks row 1 as program text to translate. Row 0
        // has no such data and counts as content.
        list->item(1)->setData(sourceTextRole, list->item(1)->text());
        list->setToolTip(u"Doppio clic su un viaggio per aprire i dettagli"_s);
        layout->addWidget(list);

        // The page joins the window only after all its widgets exist, so a later pass below the
        // page area reaches every one of them.
        window.pageLayout->addWidget(page);
    }

    // The label's or button's text, or the line edit's placeholder, by kind.
    QString text(const QString &kind) const
    {
        if (kind == u"label")
            return label->text();
        if (kind == u"button")
            return button->text();
        return edit->placeholderText();
    }

    // Uses the same kind dispatch as `text`, so a test can write a program text into whichever
    // widget it checks.
    void setText(const QString &kind, const QString &text)
    {
        if (kind == u"label")
            label->setText(text);
        else if (kind == u"button")
            button->setText(text);
        else
            edit->setPlaceholderText(text);
    }

    // Reads the source the pass stored: `vomuOriginalText` for label and button text,
    // `vomuOriginalPlaceholder` for the placeholder. Before any pass runs these are invalid, so
    // the result is an empty string.
    QString source(const QString &kind) const
    {
        if (kind == u"label")
            return label->property("vomuOriginalText").toString();
        if (kind == u"button")
            return button->property("vomuOriginalText").toString();
        return edit->property("vomuOriginalPlaceholder").toString();
    }

    // Filled as the server selector fills it: a placeholder without id that keeps its source,
    // then the servers with their ids and the Italian tool tip.
    static QComboBox *serverCombo(const QString &placeholder)
    {
        auto *combo = new QComboBox;
        // Item 0 gets an empty id. Later asserts expect item 0 never to get a tool tip, and the
        // other items to keep their ids in Qt::UserRole.
        combo->addItem(placeholder, QString());
        combo->setItemData(0, placeholder, sourceTextRole);
        combo->addItem(u"Roma Hub"_s, u"eu-1"_s);
        // Only item 1 starts with a tip. For the marked selector, serverSelectorFollowsLanguage
        // expects the pass to give item 2 one as well.
        combo->setItemData(1, u"ID server Firebase: eu-1"_s, Qt::ToolTipRole);
        combo->addItem(u"Milano"_s, u"eu-2"_s);
        return combo;
    }
};

// Returns nullptr unless exactly one combo box sits below the page area. The callers' QVERIFY then
// fails instead of picking a wrong box.
QComboBox *languageBox(Window &window)
{
    const auto boxes = pageArea(window)->findChildren<QComboBox *>();
    return boxes.size() == 1 ? boxes.first() : nullptr;
}

// Runs one full pass per code, in the given order, as if the user changed language that many
// times. Only the last code decides what is shown.
void applyLanguages(Window &window, const QStringList &languages)
{
    for (const QString &language : languages) {
        window.language = language;
        window.translateVisibleUi();
    }
}

} // namespace

// QtTest calls `init` before and `cleanup` after each test function, and calls it again for every
// data row.
class tst_Language : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passFollowsLanguage_data();
    void passFollowsLanguage();
    void passLeavesOtherTextsAlone_data();
    void passLeavesOtherTextsAlone();
    void programTextBecomesSource_data();
    void programTextBecomesSource();
    void labelTexts_data();
    void labelTexts();
    void serverSelectorFollowsLanguage_data();
    void serverSelectorFollowsLanguage();
    void homePanelTabs();
    void languagePageSelectsCurrent_data();
    void languagePageSelectsCurrent();
    void choosingLanguage_data();
    void choosingLanguage();

private:
    std::unique_ptr<TestBackend> backend; // keeps the window's requests on this machine
    // Held in an optional so `init` can build a fresh sandbox and `cleanup` can destroy it between
    // tests. A test that writes the language therefore does not leak that choice into the next
    // one.
    std::optional<SettingsSandbox> settings;
};

void tst_Language::initTestCase()
{
    backend = std::make_unique<TestBackend>();
}

void tst_Language::cleanupTestCase()
{
    backend.reset();
}

void tst_Language::init()
{
    settings.emplace();
    // Stops the test early if the sandbox could not be set up, before any Window reads settings.
    QVERIFY(settings->isValid());
}

void tst_Language::cleanup()
{
    // Old pages are dropped first, so pages left by `showPage` are gone before the settings
    // sandbox ends.
    dropOldPages();
    settings.reset();
}

void tst_Language::passFollowsLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("hiddenLabel");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("firstTab");
    QTest::addColumn<QString>("laterTabs");
    QTest::addColumn<QString>("sidebarLanguage");
    QTest::addColumn<QString>("hiddenSidebarEntry");
    QTest::addColumn<QString>("noteRow");
    QTest::addColumn<QString>("listToolTip");

    // Expected texts in column order, from the label to the list tool tip. Each language array
    // must keep this same order.
    const QString it[] = { u"Chat viaggio"_s, u"Email non verificata"_s, u"▣  Prenota"_s,
        u"🔎  Cerca destinazione, data o organizzatore..."_s, u"Accedi"_s, u"Registrati"_s,
        u"Lingua"_s, u"Prenotazioni"_s,
        u"Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti per salvarne uno."_s,
        u"Doppio clic su un viaggio per aprire i dettagli"_s };
    const QString en[] = { u"Trip chat"_s, u"Email not verified"_s, u"▣  Book"_s,
        u"🔎  Search destination, date or organizer..."_s, u"Sign in"_s, u"Register"_s,
        u"Language"_s, u"Bookings"_s,
        u"No favorite trips. Open Trips and select ♡ Favorites to save one."_s,
        u"Double-click a trip to open its details"_s };
    const QString ru[] = { u"Чат путешествия"_s, u"Почта не подтверждена"_s, u"▣  Забронировать"_s,
        u"🔎  Поиск направления, даты или организатора..."_s, u"Войти"_s, u"Регистрация"_s,
        u"Язык"_s, u"Бронирования"_s,
        u"Нет избранных поездок. Откройте «Путешествия» и нажмите ♡, чтобы сохранить поездку."_s,
        u"Дважды щёлкните путешествие, чтобы открыть подробности"_s };
    const QString pl[] = { u"Czat podróży"_s, u"E-mail niepotwierdzony"_s, u"▣  Rezerwuj"_s,
        u"🔎  Szukaj celu, daty lub organizatora..."_s, u"Zaloguj się"_s, u"Zarejestruj się"_s,
        u"Język"_s, u"Rezerwacje"_s,
        u"Brak ulubionych podróży. Otwórz Podróże i kliknij ♡, aby zapisać podróż."_s,
        u"Kliknij dwukrotnie podróż, aby otworzyć szczegóły"_s };

    // Taking a reference to an array of exactly ten strings means an array with a missing text
    // fails to compile instead of shifting the columns.
    const auto row = [](const char *tag, const QStringList &languages, const QString(&texts)[10]) {
        QTest::newRow(tag) << languages << texts[0] << texts[1] << texts[2] << texts[3] << texts[4]
                           << texts[5] << texts[6] << texts[7] << texts[8] << texts[9];
    };
    row("it", { u"it"_s }, it);
    row("en", { u"en"_s }, en);
    row("ru", { u"ru"_s }, ru);
    row("pl", { u"pl"_s }, pl);
    // Running the same language twice must give the same texts as running it once.
    row("en-twice", { u"en"_s, u"en"_s }, en);
    // From the Italian source each time, never from the text shown before.
    row("en-then-ru", { u"en"_s, u"ru"_s }, ru);
    row("ru-then-pl", { u"ru"_s, u"pl"_s }, pl);
    row("ru-then-it", { u"ru"_s, u"it"_s }, it);
    // Four passes in a row: only Russian should show, translated from the Italian source rather
    // than from the Italian shown in the third step.
    row("pl-en-it-ru", { u"pl"_s, u"en"_s, u"it"_s, u"ru"_s }, ru);
}

void tst_Language::passFollowsLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, label);
    QFETCH(QString, hiddenLabel);
    QFETCH(QString, button);
    QFETCH(QString, placeholder);
    QFETCH(QString, firstTab);
    QFETCH(QString, laterTabs);
    QFETCH(QString, sidebarLanguage);
    QFETCH(QString, hiddenSidebarEntry);
    QFETCH(QString, noteRow);
    QFETCH(QString, listToolTip);

    Window window;
    SamplePage page(window);
    // Nothing is shown or focused here; the pass runs directly on the built widgets.
    applyLanguages(window, languages);

    QCOMPARE(page.label->text(), label);
    QCOMPARE(page.hiddenLabel->text(), hiddenLabel);
    QCOMPARE(page.button->text(), button);
    QCOMPARE(page.edit->placeholderText(), placeholder);
    QCOMPARE(page.tabs->tabText(0), firstTab);
    QCOMPARE(page.tabs->tabText(1), laterTabs);
    QCOMPARE(page.tabs->tabText(2), laterTabs);
    // `navButton` is called with the Italian entry text even after the pass has changed what the
    // button shows.
    QCOMPARE(navButton(window, u"Lingua"_s)->text(), sidebarLanguage);
    QPushButton *hiddenEntry = navButton(window, u"Prenotazioni"_s);
    // The hidden sidebar entry must stay hidden but still be translated, so it is correct whenever
    // it is shown again.
    QVERIFY(hiddenEntry->isHidden());
    QCOMPARE(hiddenEntry->text(), hiddenSidebarEntry);
    QCOMPARE(page.list->item(1)->text(), noteRow);
    QCOMPARE(page.list->toolTip(), listToolTip);
    // A row without a kept source is data and stays as it is.
    QCOMPARE(page.list->item(0)->text(), u"Chat"_s);

    // The Italian source stays on the widget whatever is shown.
    QCOMPARE(page.label->property("vomuOriginalText").toString(), u"Chat viaggio"_s);
    // `vomuLastText` holds what the pass last wrote. programTextBecomesSource shows that comparing
    // it with the current text tells a program rewrite apart from the pass's own output.
    QCOMPARE(page.label->property("vomuLastText").toString(), label);
    QCOMPARE(page.edit->property("vomuOriginalPlaceholder").toString(),
        u"🔎  Cerca destinazione, data o organizzatore..."_s);
    QCOMPARE(page.edit->property("vomuLastPlaceholder").toString(), placeholder);

    // A second pass finds nothing to do.
    window.translateVisibleUi();
    // If the second pass took its own output as a new source, these values or the stored source
    // would change.
    QCOMPARE(page.label->text(), label);
    QCOMPARE(page.button->text(), button);
    QCOMPARE(page.edit->placeholderText(), placeholder);
    QCOMPARE(page.label->property("vomuOriginalText").toString(), u"Chat viaggio"_s);
}

void tst_Language::passLeavesOtherTextsAlone_data()
{
    // One QString column named "language", which the test reads with QFETCH, with a row for each
    // code listed.
    datarows::textRows("language", { u"it"_s, u"en"_s, u"ru"_s });
}

void tst_Language::passLeavesOtherTextsAlone()
{
    QFETCH(QString, language);

    Window window;
    SamplePage page(window);
    // QLineEdit::setText moves the cursor to the end. Keeping position 2 proves the pass did not
    // set the entered text again, even on a focused field.
    page.edit->setFocus();
    page.edit->setCursorPosition(2);
    applyLanguages(window, { language });

    // Every text below is "Chat", a dictionary key, so any lookup would show.
    QCOMPARE(page.edit->text(), u"Chat"_s);
    QCOMPARE(page.edit->cursorPosition(), 2);
    QCOMPARE(page.label->toolTip(), u"Chat"_s);
    QCOMPARE(page.otherCombo->itemText(0), u"Chat"_s);
    QCOMPARE(page.otherCombo->itemText(1), u"Home"_s);
    QCOMPARE(page.toolButton->text(), u"Chat"_s);
    QCOMPARE(page.checkBox->text(), u"Chat"_s);
    QCOMPARE(page.list->item(0)->text(), u"Chat"_s);
    // The window title must stay as it is in every language.
    QCOMPARE(window.windowTitle(), u"VOMU | Client Windows"_s);
    // The pass never visits tool buttons, so no source is stored on them.
    QVERIFY(!page.toolButton->property("vomuOriginalText").isValid());

    // Only the combo box that carries the property has its items rewritten.
    QCOMPARE(page.lookalikeCombo->itemText(0), u"Seleziona un server..."_s);
    QCOMPARE(page.lookalikeCombo->itemData(1, Qt::ToolTipRole).toString(),
        u"ID server Firebase: eu-1"_s);
    // On the marked selector the pass adds a tip to item 2. Here that tip must be absent.
    QVERIFY(!page.lookalikeCombo->itemData(2, Qt::ToolTipRole).isValid());

    // An empty text translates to itself and is not set again, so the picture stays.
    QVERIFY(!page.picture->pixmap().isNull());
    // Even an empty text has its source recorded, yet it is never set again, which keeps the
    // pixmap.
    QCOMPARE(page.picture->property("vomuOriginalText").toString(), QString());

    // Italian too: every widget is visited and remembers its source.
    QCOMPARE(page.button->property("vomuOriginalText").toString(), u"▣  Prenota"_s);
    // Passes run even for Italian, so hidden labels and the window's account label get their
    // properties too.
    QVERIFY(page.hiddenLabel->property("vomuLastText").isValid());
    QVERIFY(window.accountLabel->property("vomuOriginalText").isValid());
}

void tst_Language::programTextBecomesSource_data()
{
    datarows::textRows("kind", { u"label"_s, u"button"_s, u"placeholder"_s });
}

void tst_Language::programTextBecomesSource()
{
    QFETCH(QString, kind);

    Window window;
    SamplePage page(window);
    // Both lambdas read the widget on each call, so every check sees the state after the latest
    // pass.
    const auto shown = [&] { return page.text(kind); };
    const auto source = [&] { return page.source(kind); };

    // Written before any pass runs, so this text becomes the source. The first English pass turns
    // "Caricamento prenotazione..." into "Loading booking...".
    page.setText(kind, u"Caricamento prenotazione..."_s);
    applyLanguages(window, { u"en"_s });
    QCOMPARE(shown(), u"Loading booking..."_s);

    // A loading text, then the final state: each is the new Italian source at the next pass.
    page.setText(kind, u"✓  Annulla prenotazione"_s);
    // The new text differs from what the pass last wrote, so it replaces the source and is
    // translated from Italian.
    applyLanguages(window, { u"en"_s });
    QCOMPARE(shown(), u"✓  Cancel booking"_s);
    QCOMPARE(source(), u"✓  Annulla prenotazione"_s);
    applyLanguages(window, { u"ru"_s });
    QCOMPARE(shown(), u"✓  Отменить бронирование"_s);

    // Written back as the pass last wrote it: the earlier Italian source holds.
    page.setText(kind, u"✓  Отменить бронирование"_s);
    applyLanguages(window, { u"pl"_s });
    QCOMPARE(shown(), u"✓  Anuluj rezerwację"_s);
    QCOMPARE(source(), u"✓  Annulla prenotazione"_s);

    // Any other text is the program's, even one in English: it becomes the source.
    page.setText(kind, u"▣  Book"_s);
    applyLanguages(window, { u"pl"_s });
    QCOMPARE(shown(), u"▣  Book"_s);
    QCOMPARE(source(), u"▣  Book"_s);
    applyLanguages(window, { u"it"_s });
    QCOMPARE(shown(), u"▣  Book"_s);
}

void tst_Language::labelTexts_data()
{
    // Selects `window.accountLabel`, which is looked up line by line, instead of the sample label,
    // which is looked up whole.
    QTest::addColumn<bool>("accountLabel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    // Only the known prefix is translated; the value after it is kept, so "eu-1" survives in
    // Russian.
    QTest::newRow("prefix-keeps-value")
        << false << u"Server attivo: eu-1"_s << u"ru"_s << u"Активный сервер: eu-1"_s;
    QTest::newRow("favorites-prefix")
        << false << u"I viaggi salvati tra i preferiti del server eu-1"_s << u"en"_s
        << u"Favorite trips on server eu-1"_s;
    // A text that equals a key is translated even if it came from the backend, because the label
    // cannot tell them apart.
    QTest::newRow("backend-text-equal-to-key") << false << u"Chat"_s << u"ru"_s << u"Чат"_s;
    QTest::newRow("backend-text-not-a-key")
        << false << u"Roma, Italia"_s << u"ru"_s << u"Roma, Italia"_s;
    QTest::newRow("price") << false << u"1.250 € / persona"_s << u"ru"_s << u"1.250 € / чел."_s;
    // The account label is looked up line by line, so its second line changes as well.
    QTest::newRow("account-ru") << true << u"Account: anna@example.com\nServer: eu-1"_s << u"ru"_s
                                << u"Аккаунт: anna@example.com\nСервер: eu-1"_s;
    QTest::newRow("account-pl") << true << u"Account: anna@example.com\nServer: eu-1"_s << u"pl"_s
                                << u"Konto: anna@example.com\nSerwer: eu-1"_s;
    QTest::newRow("account-en") << true << u"Account: anna@example.com\nServer: eu-1"_s << u"en"_s
                                << u"Account: anna@example.com\nServer: eu-1"_s;
    QTest::newRow("account-it") << true << u"Account: anna@example.com\nServer: eu-1"_s << u"it"_s
                                << u"Account: anna@example.com\nServer: eu-1"_s;
    QTest::newRow("account-guest") << true << u"Ospite"_s << u"ru"_s << u"Гость"_s;
    // The second line's value "Chat" is a key, yet it stays: only the line prefixes are matched,
    // never the values.
    QTest::newRow("account-server-id-is-key") << true << u"Account: a@b.it\nServer: Chat"_s
                                              << u"en"_s << u"Account: a@b.it\nServer: Chat"_s;
    // Any other label is looked up whole: no line of a backend text is translated alone.
    QTest::newRow("other-two-lines") << false << u"Account: anna@example.com\nServer: eu-1"_s
                                     << u"pl"_s << u"Konto: anna@example.com\nServer: eu-1"_s;
    // Neither the whole text nor a prefix of it is a key, so nothing changes even though each line
    // alone is one.
    QTest::newRow("other-lines-are-keys") << false << u"Chat\nHome"_s << u"ru"_s << u"Chat\nHome"_s;
}

void tst_Language::labelTexts()
{
    QFETCH(bool, accountLabel);
    QFETCH(QString, text);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    Window window;
    SamplePage page(window);
    QLabel *label = accountLabel ? window.accountLabel : page.label;
    label->setText(text);
    applyLanguages(window, { language });
    QCOMPARE(label->text(), expected);
    // Switching back to Italian must restore the exact text that was set, which proves the source
    // was stored beside the translation.
    applyLanguages(window, { u"it"_s });
    QCOMPARE(label->text(), text);
}

void tst_Language::serverSelectorFollowsLanguage_data()
{
    // Several codes per row run several passes; only the last language's texts are expected.
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("loading");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("it") << QStringList { u"it"_s } << u"Caricamento server..."_s
                        << u"Seleziona un server..."_s << u"ID server Firebase: eu-2"_s;
    QTest::newRow("en") << QStringList { u"en"_s } << u"Loading servers..."_s
                        << u"Select a server..."_s << u"Firebase server ID: eu-2"_s;
    QTest::newRow("ru") << QStringList { u"ru"_s } << u"Загрузка серверов..."_s
                        << u"Выберите сервер..."_s << u"ID сервера Firebase: eu-2"_s;
    QTest::newRow("pl") << QStringList { u"pl"_s } << u"Wczytywanie serwerów..."_s
                        << u"Wybierz serwer..."_s << u"Identyfikator serwera Firebase: eu-2"_s;
    QTest::newRow("en-then-ru") << QStringList { u"en"_s, u"ru"_s } << u"Загрузка серверов..."_s
                                << u"Выберите сервер..."_s << u"ID сервера Firebase: eu-2"_s;
    QTest::newRow("pl-then-it") << QStringList { u"pl"_s, u"it"_s } << u"Caricamento server..."_s
                                << u"Seleziona un server..."_s << u"ID server Firebase: eu-2"_s;
}

void tst_Language::serverSelectorFollowsLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, loading);
    QFETCH(QString, choose);
    QFETCH(QString, toolTip);

    Window window;
    SamplePage page(window);
    QComboBox *servers = page.servers;

    // While loading, the placeholder is all there is; it stays Italian until a pass runs.
    servers->clear();
    servers->addItem(u"Caricamento server..."_s, QString());
    servers->setItemData(0, u"Caricamento server..."_s, sourceTextRole);
    applyLanguages(window, languages);
    QCOMPARE(servers->itemText(0), loading);
    // Item 0 stays without a tool tip even after the pass.
    QVERIFY(!servers->itemData(0, Qt::ToolTipRole).isValid());

    // The list arrives; then the language changes again (or not) and the pass follows.
    servers->clear();
    servers->addItem(u"Seleziona un server..."_s, QString());
    servers->setItemData(0, u"Seleziona un server..."_s, sourceTextRole);
    servers->addItem(u"Roma Hub"_s, u"eu-1"_s);
    servers->setItemData(1, u"ID server Firebase: eu-1"_s, Qt::ToolTipRole);
    servers->addItem(u"Milano"_s, u"eu-2"_s);
    // An item with no id and no source text must keep both its text and its missing tip.
    servers->addItem(u"—"_s, QString()); // no id and no source: left as it is
    servers->setCurrentIndex(2);
    // The spy is created after the selection is set, so it counts only index changes caused by the
    // pass. The expected count is zero.
    QSignalSpy changes(servers, &QComboBox::currentIndexChanged);
    applyLanguages(window, languages);

    QCOMPARE(servers->itemText(0), choose);
    QCOMPARE(servers->itemText(1), u"Roma Hub"_s);
    QCOMPARE(servers->itemText(2), u"Milano"_s);
    QCOMPARE(servers->itemText(3), u"—"_s);
    QCOMPARE(servers->itemData(2, Qt::ToolTipRole).toString(), toolTip);
    // The expected tip for item 1 is item 2's tip with "eu-2" replaced by "eu-1". This shows each
    // tip is rebuilt from its own id, not copied.
    QCOMPARE(servers->itemData(1, Qt::ToolTipRole).toString(),
        QString(toolTip).replace(u"eu-2"_s, u"eu-1"_s));
    QVERIFY(!servers->itemData(0, Qt::ToolTipRole).isValid());
    QVERIFY(!servers->itemData(3, Qt::ToolTipRole).isValid());
    // Ids passed to `addItem` live in Qt::UserRole, and the pass must leave them as they are.
    QCOMPARE(servers->itemData(2, Qt::UserRole).toString(), u"eu-2"_s);
    QCOMPARE(servers->currentIndex(), 2);
    QCOMPARE(changes.count(), 0);

    // Item 0 never gets a tool tip from the pass, even when it carries an id.
    servers->clear();
    servers->addItem(u"Solo"_s, u"solo"_s);
    applyLanguages(window, languages);
    QVERIFY(!servers->itemData(0, Qt::ToolTipRole).isValid());
    QCOMPARE(servers->itemText(0), u"Solo"_s);
}

void tst_Language::homePanelTabs()
{
    // Written before the Window is built, so the constructor reads "ru" from the sandboxed
    // settings.
    settings->setValue(u"language"_s, u"ru"_s);
    Window window;
    QCOMPARE(window.language, u"ru"_s);
    window.showPage(u"Home"_s);
    // Drops the page that `showPage` replaced, so only the Home page's tab widget remains to be
    // found.
    dropOldPages();
    const auto tabWidgets = pageArea(window)->findChildren<QTabWidget *>();
    QCOMPARE(tabWidgets.size(), 1);
    QTabWidget *tabs = tabWidgets.first();
    // The page build schedules the pass.
    QTRY_COMPARE(tabs->tabText(0), u"Войти"_s);
    QCOMPARE(tabs->tabText(1), u"Регистрация"_s);
}

void tst_Language::languagePageSelectsCurrent_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("index");

    QTest::newRow("it") << u"it"_s << 0;
    QTest::newRow("en") << u"en"_s << 1;
    QTest::newRow("ru") << u"ru"_s << 2;
    QTest::newRow("pl") << u"pl"_s << 3;
    // Codes must match exactly. Upper case, an unknown code and an empty code all fall back to
    // index 0, the Italian entry.
    QTest::newRow("upper-case-code") << u"EN"_s << 0;
    QTest::newRow("unknown-code") << u"de"_s << 0;
    QTest::newRow("empty-code") << QString() << 0;
}

void tst_Language::languagePageSelectsCurrent()
{
    QFETCH(QString, language);
    QFETCH(int, index);

    Window window;
    // Set directly, without writing settings, so the page's selection is driven only by this
    // field.
    window.language = language;
    window.showPage(u"Lingua"_s);
    dropOldPages();
    QComboBox *box = languageBox(window);
    QVERIFY(box);

    const QStringList texts = { u"🇮🇹 Italiano"_s, u"🇬🇧 English"_s, u"🇷🇺 Русский"_s,
        u"🇵🇱 Polski"_s };
    const QStringList codes = { u"it"_s, u"en"_s, u"ru"_s, u"pl"_s };
    QCOMPARE(box->count(), 4);
    for (int i = 0; i < box->count(); ++i) {
        QCOMPARE(box->itemText(i), texts.at(i));
        QCOMPARE(box->itemData(i).toString(), codes.at(i));
    }
    QCOMPARE(box->currentIndex(), index);
    // The tests expect the language page to give its combo box a minimum height of 48.
    QCOMPARE(box->minimumHeight(), 48);

    // Checked before any pass runs, so the subtitles are still the Italian sources whatever the
    // language.
    const auto subtitles = pageArea(window)->findChildren<QLabel *>(u"subtitle"_s);
    QStringList subtitleTexts;
    for (const QLabel *subtitle : subtitles)
        subtitleTexts.append(subtitle->text());
    QCOMPARE(subtitleTexts,
        QStringList({ u"Scegli la lingua desiderata"_s,
            u"La scelta viene salvata su questo computer."_s }));

    window.translateVisibleUi();
    // The language names are never translated.
    for (int i = 0; i < box->count(); ++i)
        QCOMPARE(box->itemText(i), texts.at(i));

    // Neither building the page nor picking the item already chosen writes anything.
    box->setCurrentIndex(index);
    QCOMPARE(window.language, language);
    // Selecting the index that is already current emits no change, so neither the language nor the
    // settings are written.
    QVERIFY(!settings->contains(u"language"_s));
}

void tst_Language::choosingLanguage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("languageEntry");
    QTest::addColumn<QString>("guest");

    QTest::newRow("en") << 1 << u"en"_s << u"Language"_s << u"Guest"_s;
    QTest::newRow("ru") << 2 << u"ru"_s << u"Язык"_s << u"Гость"_s;
    QTest::newRow("pl") << 3 << u"pl"_s << u"Język"_s << u"Gość"_s;
}

// The block scope destroys the first window before `restarted` is built, so the restart reads only
// what the settings hold.
void tst_Language::choosingLanguage()
{
    QFETCH(int, index);
    QFETCH(QString, language);
    QFETCH(QString, languageEntry);
    QFETCH(QString, guest);

    {
        Window window;
        window.showPage(u"Lingua"_s);
        dropOldPages();
        // A QPointer clears itself when its widget is deleted. This lets the test prove that the
        // old page's combo box is gone after the rebuild.
        const QPointer<QComboBox> chosen = languageBox(window);
        QVERIFY(chosen);

        // Changing the index must update `window.language`, write the settings and translate the
        // sidebar and account label synchronously, with no event loop in between.
        chosen->setCurrentIndex(index);
        // Written and shown before control goes back to the event loop.
        QCOMPARE(window.language, language);
        QCOMPARE(settings->value(u"language"_s).toString(), language);
        QCOMPARE(navButton(window, u"Lingua"_s)->text(), languageEntry);
        QCOMPARE(window.accountLabel->text(), guest);
        QCOMPARE(window.currentPage, u"Lingua"_s);

        // The page is built anew, with the new language selected in a new combo box.
        dropOldPages();
        // The old combo box was deleted with the replaced page, so the guarded pointer is now
        // null.
        QVERIFY(!chosen);
        QComboBox *rebuilt = languageBox(window);
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->currentIndex(), index);
        const auto headings = pageArea(window)->findChildren<QLabel *>(u"heading"_s);
        QCOMPARE(headings.size(), 1);
        // The single heading shows the translated entry text, so the rebuilt page comes up already
        // in the new language.
        QCOMPARE(headings.first()->text(), languageEntry);

        // Back to Italian restores the sources.
        rebuilt->setCurrentIndex(0);
        QCOMPARE(settings->value(u"language"_s).toString(), u"it"_s);
        QCOMPARE(navButton(window, u"Lingua"_s)->text(), u"Lingua"_s);
        dropOldPages();
        // Chooses the tested language again after the Italian detour, so the value saved for the
        // restart is `language` and not "it".
        languageBox(window)->setCurrentIndex(index);
    }

    // The next start reads the choice back and shows the first page in that language.
    Window restarted;
    QCOMPARE(restarted.language, language);
    // QTRY waits because the first page's translation pass is scheduled when the window starts.
    QTRY_COMPARE(navButton(restarted, u"Lingua"_s)->text(), languageEntry);
}

// Creates the application object and runs every slot of tst_Language.
QTEST_MAIN(tst_Language)

#include "tst_language.moc"
