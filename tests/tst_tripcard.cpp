/*
 * Checks the trip card that Window::tripCard builds from one trip's JSON object. It covers the
 * label texts shown for present, missing, blank, mistyped and numeric fields, and checks that
 * every trip text is shown as plain text. It also checks that a long description is capped in
 * height and that a label cut short gets a readable tooltip. Further tests check that a picture
 * request is made only for a non-blank imageUrl and that the details button records the trip. Each
 * test builds its own Window; a card not put on a page is owned by a unique_ptr and deleted when
 * the test returns.
 */
#include "formdriver.h"
#include "offscreenwarnings.h"
#include "pagewalk.h"
#include "testbackend.h"
#include "tooltips.h"
#include "window/datalabel.h"
#include "window/window.h"

#include <QBoxLayout>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using pagewalk::buttonTexts;
using pagewalk::labelTexts;

namespace {

// Searches the card's QLabel children at any depth and returns the first whose text equals the
// given one exactly, or nullptr when none does, so callers pass the text after any trimming and
// prefixing.
QLabel *labelWithText(const QWidget *card, const QString &text)
{
    const auto labels = card->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// Returns the replies currently parented to the window's imageNetwork. pictureRequest reads it
// right after building a card to see what was asked for, then waits for it to become empty.
QList<QNetworkReply *> pictureReplies(Window &window)
{
    return window.imageNetwork.findChildren<QNetworkReply *>();
}

} // namespace

class tst_TripCard : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void tripTextsArePlain();
    void descriptionCapped();
    void cutTextTipsReadable_data();
    void cutTextTipsReadable();
    void pictureRequest_data();
    void pictureRequest();
    void detailsButtonOpensTrip();

private:
    TestBackend backend;
};

// Each row pairs a trip object with the exact label texts expected, in child order. A missing,
// wrongly typed or blank field falls back to the default title and the "Su richiesta" price, and
// any other text is trimmed. Numbers are turned to text in the same way as in the numeric rows,
// e.g. 1234567 becomes "1.23457e+06 €" and 12.5 becomes "12.5 €".
void tst_TripCard::texts_data()
{
    QTest::addColumn<QJsonObject>("trip");
    QTest::addColumn<QStringList>("labels");

    // Both texts appear in every row, whatever the trip holds.
    const QString placeholder = u"✈  VOMU"_s;
    const QString caption = u"PREZZO A PERSONA"_s;

    QTest::newRow("all-fields-missing")
        << QJsonObject {}
        << QStringList { placeholder, u"Viaggio VOMU"_s, caption, u"Su richiesta"_s };
    // A boolean, an object or null is treated like a missing field, not turned into text.
    QTest::newRow("fields-of-wrong-type")
        << QJsonObject { { u"destination"_s, true }, { u"serverName"_s, QJsonObject {} },
               { u"startDate"_s, QJsonValue::Null }, { u"pricePP"_s, false } }
        << QStringList { placeholder, u"Viaggio VOMU"_s, caption, u"Su richiesta"_s };
    QTest::newRow("everything") << QJsonObject { { u"destination"_s, u"  Lisbona "_s },
        { u"serverName"_s, u" alpha "_s }, { u"startDate"_s, u" 2025-06-01"_s },
        { u"endDate"_s, u"2025-06-08 "_s }, { u"description"_s, u"  Tram e fado  "_s },
        { u"pricePP"_s, u" 890 "_s } }
                                << QStringList { placeholder, u"Lisbona"_s,
                                       u"✈  Organizzatore: alpha"_s,
                                       u"📅  2025-06-01  —  2025-06-08"_s, u"Tram e fado"_s, caption,
                                       u"890 €"_s };
    // With only an end date, the start side of the range is left empty but the dash stays.
    QTest::newRow("only-end-date") << QJsonObject { { u"endDate"_s, u"2025-06-08"_s } }
                                   << QStringList { placeholder, u"Viaggio VOMU"_s,
                                          u"📅    —  2025-06-08"_s, caption, u"Su richiesta"_s };
    QTest::newRow("only-start-date") << QJsonObject { { u"startDate"_s, u"2025-06-01"_s } }
                                     << QStringList { placeholder, u"Viaggio VOMU"_s,
                                            u"📅  2025-06-01"_s, caption, u"Su richiesta"_s };
    // Strings of spaces are dropped after trimming, so the row matches the all-missing one.
    QTest::newRow("blank-fields-left-out") << QJsonObject {
        { u"destination"_s, u"   "_s }, { u"serverName"_s, u"  "_s }, { u"startDate"_s, u" "_s },
        { u"endDate"_s, u" "_s }, { u"description"_s, u"   "_s }, { u"pricePP"_s, u"   "_s }
    } << QStringList { placeholder, u"Viaggio VOMU"_s, caption, u"Su richiesta"_s };
    // A numeric date gets the same number formatting as the price: 20250601 is shown as
    // "2.02506e+07".
    QTest::newRow("numeric-fields") << QJsonObject {
        { u"destination"_s, 42 }, { u"startDate"_s, 20250601 }, { u"pricePP"_s, 1200 }
    } << QStringList { placeholder, u"42"_s, u"📅  2.02506e+07"_s, caption, u"1200 €"_s };
    QTest::newRow("price-decimal")
        << QJsonObject { { u"pricePP"_s, 12.5 } }
        << QStringList { placeholder, u"Viaggio VOMU"_s, caption, u"12.5 €"_s };
    QTest::newRow("price-seven-digits")
        << QJsonObject { { u"pricePP"_s, 1234567 } }
        << QStringList { placeholder, u"Viaggio VOMU"_s, caption, u"1.23457e+06 €"_s };
}

// Builds a card outside any page and compares its object name, label texts and button texts.
void tst_TripCard::texts()
{
    QFETCH(QJsonObject, trip);
    QFETCH(QStringList, labels);

    Window window;
    // The test owns the card through the unique_ptr, so it is deleted when the test returns.
    const std::unique_ptr<QFrame> card(window.tripCard(u"k1"_s, trip));
    QCOMPARE(card->objectName(), u"tripCard"_s);
    QCOMPARE(labelTexts(card.get()), labels);
    // Signed out, the state buttons keep the texts they were made with.
    QCOMPARE(buttonTexts(card.get()),
        (QStringList { u"Visualizza dettagli"_s, u"♡  Aggiungi ai preferiti"_s, u"▣  Prenota"_s }));
}

// Markup in any trip field must show literally: each label is found by its raw text, tags
// included, and must use PlainText so the tags are not rendered.
void tst_TripCard::tripTextsArePlain()
{
    const QJsonObject trip { { u"destination"_s, u"<b>Roma</b>"_s },
        { u"serverName"_s, u"<i>alpha</i>"_s }, { u"startDate"_s, u"<u>1</u>"_s },
        { u"description"_s, u"<a href=\"x\">link</a>"_s }, { u"pricePP"_s, u"<s>9</s>"_s } };
    Window window;
    const std::unique_ptr<QFrame> card(window.tripCard(u"k1"_s, trip));
    const QStringList shown = { u"<b>Roma</b>"_s, u"✈  Organizzatore: <i>alpha</i>"_s,
        u"📅  <u>1</u>"_s, u"<a href=\"x\">link</a>"_s, u"<s>9</s> €"_s };
    for (const QString &text : shown) {
        QLabel *label = labelWithText(card.get(), text);
        QVERIFY2(label, qPrintable(text));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
}

// Twenty copies of the sentence wrap to more lines than fit. The test expects a maximum height of
// 46, a height-for-width above 46 at the label's width, and an actual height within 46.
void tst_TripCard::descriptionCapped()
{
    const QString text = u"Una descrizione molto lunga che va a capo più volte. "_s.repeated(20);
    Window window;
    const std::unique_ptr<QFrame> card(
        window.tripCard(u"k1"_s, QJsonObject { { u"description"_s, text } }));
    // Sizing and activating the layout gives the label a real width to wrap at.
    card->resize(900, 212);
    card->layout()->activate();
    // The label holds the trimmed text, because repeated() leaves a trailing space.
    QLabel *description = labelWithText(card.get(), text.trimmed());
    QVERIFY(description);
    QVERIFY(description->wordWrap());
    QCOMPARE(description->maximumHeight(), 46);
    QVERIFY(description->heightForWidth(description->width()) > 46);
    QVERIFY(description->height() <= 46);
}

// One row per card label that can be cut short; the long text is put in that field alone.
void tst_TripCard::cutTextTipsReadable_data()
{
    QTest::addColumn<QString>("field"); // the trip's field that the label shows
    QTest::newRow("title") << u"destination"_s;
    QTest::newRow("organiser") << u"serverName"_s;
    QTest::newRow("dates") << u"startDate"_s;
    QTest::newRow("description") << u"description"_s;
    QTest::newRow("price") << u"pricePP"_s;
}

// A text cut short on a card is read whole in its tip, which looks like the window's other tips
// whatever the label's own style: readable, and no larger than the window's text.
void tst_TripCard::cutTextTipsReadable()
{
    QFETCH(QString, field);
    const OffscreenSizeHintWarningFilter warnings;
    // The text is long enough that no label on the card can show it whole at the window's size.
    const QString text =
        u"Dolomiti: trekking delle Tre Cime di Lavaredo, rifugi e laghi alpini. "_s.repeated(4)
            .trimmed();
    Window window;
    // The banner's tooltip serves as the reference look for the window's other tips.
    auto *banner = new VomuBanner;
    window.pageLayout->addWidget(banner);
    QFrame *card = window.tripCard(u"k1"_s, QJsonObject { { field, text } });
    window.pageLayout->addWidget(card);
    // The window must be exposed before the labels get real sizes and can elide.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DataLabel *cut = nullptr;
    const auto labels = card->findChildren<DataLabel *>();
    // contains() is used because a label may add a prefix to the field, as the organiser label
    // does.
    for (DataLabel *label : labels) {
        if (label->text().contains(text))
            cut = label;
    }
    QVERIFY(cut);
    // Eliding is decided after layout, so the check is retried until it holds.
    QTRY_VERIFY(cut->isElided());

    const tooltips::Look others = tooltips::shownLook(banner);
    const QLabel *tip = tooltips::show(cut);
    QVERIFY(tip);
    QCOMPARE(tooltips::shownText(tip->text()), cut->text());
    // faults() returns an empty string when the tip matches the reference look and its font is no
    // larger than the window's; otherwise it returns the mismatches, which are printed.
    const QString faults = tooltips::faults(tip, others, window.font().pointSizeF());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QVERIFY(tooltips::hide());
}

// Surrounding spaces and tabs are trimmed from the URL; an empty or blank URL must start no
// request.
void tst_TripCard::pictureRequest_data()
{
    QTest::addColumn<QString>("imageUrl");
    QTest::addColumn<QString>("requested");
    QTest::newRow("trimmed") << u"  https://pics.example.org/a.png \t"_s
                             << u"https://pics.example.org/a.png"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank") << u"   "_s << QString();
}

// The replies are read at once after tripCard returns, so the request must already have been
// started while the card was built.
void tst_TripCard::pictureRequest()
{
    QFETCH(QString, imageUrl);
    QFETCH(QString, requested);

    Window window;
    const std::unique_ptr<QFrame> card(
        window.tripCard(u"k1"_s, QJsonObject { { u"imageUrl"_s, imageUrl } }));
    const QList<QNetworkReply *> replies = pictureReplies(window);
    if (requested.isEmpty()) {
        QVERIFY(replies.isEmpty());
    } else {
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first()->url().toString(), requested);
    }
    // The placeholder text stays on the card while the picture is loading.
    QVERIFY(labelWithText(card.get(), u"✈  VOMU"_s));
    // Waits until the request has finished, so no reply is left in flight when the window is
    // destroyed.
    QVERIFY(QTest::qWaitFor([&window] { return pictureReplies(window).isEmpty(); }));
}

// The trip is stored under k1 in window.trips, and clicking details must make k1 the current trip
// key.
void tst_TripCard::detailsButtonOpensTrip()
{
    Window window;
    window.trips.insert(u"k1"_s, QJsonObject { { u"destination"_s, u"Oslo"_s } });
    QFrame *card = window.tripCard(u"k1"_s, window.trips.value(u"k1"_s));
    QPushButton *details = formdriver::pushButton(card, u"Visualizza dettagli"_s);
    QVERIFY(details);
    QCOMPARE(details->minimumHeight(), 38);
    QCOMPARE(details->cursor().shape(), Qt::PointingHandCursor);
    // The card belongs to the page, as it would in a list row.
    window.pageLayout->addWidget(card);
    details->click();
    QCOMPARE(window.currentTripKey, u"k1"_s);
}

QTEST_MAIN(tst_TripCard)
#include "tst_tripcard.moc"
