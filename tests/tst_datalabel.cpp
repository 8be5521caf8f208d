// Labels of outside data: their text never sets their minimum width. Wrapped, they break at
// blanks and then inside a word too long for a line; unwrapped, height-limited or limited in
// lines, they end in "…" and their tool tip holds the whole text, in a tip as readable as any
// other.

#include "datarows.h"
#include "offscreenwarnings.h"
#include "tooltips.h"
#include "window/datalabel.h"
#include "window/window.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString sheet = u"color:#ff0000; background:#000000; font-size:11pt;"_s;
const QString sentence = u"Positano, Ravello e Amalfi in barca, con una sera di musica"_s;
const QString longWord = u"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch"_s;

// A label of the given kind, polished, at a width and as high as its text asks there.
std::unique_ptr<DataLabel> label(const QString &text, const QString &kind, int width)
{
    auto result = std::make_unique<DataLabel>(text);
    result->setStyleSheet(sheet);
    result->setWordWrap(kind != u"unwrapped"_s);
    if (kind == u"selectable"_s)
        result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result->ensurePolished();
    const int height =
        result->hasHeightForWidth() ? result->heightForWidth(width) : result->sizeHint().height();
    result->resize(width, height);
    return result;
}

int lines(const DataLabel &label, int height)
{
    return int(std::lround(height / QFontMetricsF(label.font()).lineSpacing()));
}

// Whether any pixel of the label's picture is mostly red, the colour of its text.
bool paintsText(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_DataLabel : public QObject
{
    Q_OBJECT

private slots:
    void minimumWidthNeverFromText_data();
    void minimumWidthNeverFromText();
    void wrapsAtBlanksThenInsideWords_data();
    void wrapsAtBlanksThenInsideWords();
    void elidedWithWholeTextAsToolTip_data();
    void elidedWithWholeTextAsToolTip();
    void foreignToolTipKept();
    void ownToolTipBackWhenWhole_data();
    void ownToolTipBackWhenWhole();
    void toolTipReadable_data();
    void toolTipReadable();
    void heightLimitTakesWhatLayoutGives();
    void rememberedPerLineLimit();
    void selectableStillSelects();
};

void tst_DataLabel::minimumWidthNeverFromText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    for (const char *kind : { "wrapped", "unwrapped", "selectable" }) {
        QTest::addRow("%s-word", kind) << QString::fromLatin1(kind) << longWord;
        QTest::addRow("%s-sentence", kind) << QString::fromLatin1(kind) << sentence;
        QTest::addRow("%s-lines", kind)
            << QString::fromLatin1(kind) << longWord + u'\n' + sentence + sentence;
    }
}

void tst_DataLabel::minimumWidthNeverFromText()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const auto shown = label(text, kind, 300);
    const QFontMetricsF metrics(shown->font());
    // Room for "…" and nothing of the text.
    QVERIFY2(shown->minimumSizeHint().width() <= std::ceil(metrics.horizontalAdvance(u'…')),
        qPrintable(QString::number(shown->minimumSizeHint().width())));
    QVERIFY(shown->minimumSizeHint().height() > 0);
    // In a layout too, whatever it holds.
    QWidget holder;
    auto *layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label(text, kind, 300).release());
    QVERIFY(holder.minimumSizeHint().width() < 20);
}

void tst_DataLabel::wrapsAtBlanksThenInsideWords_data()
{
    datarows::textRows("kind", { u"wrapped"_s, u"selectable"_s });
}

void tst_DataLabel::wrapsAtBlanksThenInsideWords()
{
    QFETCH(QString, kind);
    const OffscreenSizeHintWarningFilter warnings;

    // Words that fit break only at blanks, exactly as a QLabel breaks them.
    QLabel plain(sentence);
    plain.setStyleSheet(sheet);
    plain.setWordWrap(true);
    plain.ensurePolished();
    const auto wrapped = label(sentence, kind, 160);
    for (int width : { 120, 160, 300, 900 })
        QCOMPARE(wrapped->heightForWidth(width), plain.heightForWidth(width));
    QVERIFY(!wrapped->isCut());

    // A word wider than the line goes on over as many lines as it takes, nothing cut off.
    const int width = 150;
    const auto broken = label(u"Da "_s + longWord + u" a Roma"_s, kind, width);
    const qreal wordWidth = QFontMetricsF(broken->font()).horizontalAdvance(longWord);
    QVERIFY(lines(*broken, broken->height()) >= int(std::ceil(wordWidth / width)) + 1);
    QVERIFY(broken->isCut());
    QVERIFY(!broken->isElided());
    QVERIFY(broken->toolTip().isEmpty());
    broken->show();
    QVERIFY(paintsText(*broken));
}

void tst_DataLabel::elidedWithWholeTextAsToolTip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("elided");
    // Markup in data is a text like any other, in the label and in its tool tip.
    const QString markup = u"<b>Villa</b> Rufolo & <i>Ravello</i> "_s + sentence;
    QTest::newRow("unwrapped-fits") << u"unwrapped"_s << u"Oslo"_s << 200 << false;
    QTest::newRow("unwrapped-too-long") << u"unwrapped"_s << sentence << 200 << true;
    QTest::newRow("unwrapped-markup") << u"unwrapped"_s << markup << 200 << true;
    QTest::newRow("two-lines-fit") << u"two-lines"_s << u"Costa Amalfitana"_s << 200 << false;
    QTest::newRow("two-lines-too-few") << u"two-lines"_s << sentence << 200 << true;
    QTest::newRow("two-lines-long-word") << u"two-lines"_s << longWord + longWord << 200 << true;
}

void tst_DataLabel::elidedWithWholeTextAsToolTip()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, elided);
    const OffscreenSizeHintWarningFilter warnings;

    DataLabel shown(text);
    shown.setStyleSheet(sheet);
    shown.setWordWrap(kind != u"unwrapped"_s);
    if (kind == u"two-lines"_s)
        shown.setMaximumLines(2);
    shown.ensurePolished();
    const int height =
        shown.hasHeightForWidth() ? shown.heightForWidth(width) : shown.sizeHint().height();
    QVERIFY(lines(shown, height) <= 2);
    shown.resize(width, height);
    shown.show();
    QVERIFY(paintsText(shown));
    QCOMPARE(shown.isElided(), elided);
    QCOMPARE(shown.isCut(), elided);
    QCOMPARE(shown.toolTip(), elided ? plainToolTip(text) : QString());

    // Wide enough again: the tool tip goes with the "…".
    shown.setMaximumLines(0);
    shown.resize(4000, shown.heightForWidth(4000));
    QVERIFY(paintsText(shown));
    QVERIFY(!shown.isElided());
    QCOMPARE(shown.toolTip(), QString());
}

void tst_DataLabel::foreignToolTipKept()
{
    const OffscreenSizeHintWarningFilter warnings;
    DataLabel shown(u"Oslo"_s);
    shown.setToolTip(u"Doppio clic per aprire"_s);
    shown.resize(300, 40);
    shown.show();
    shown.grab();
    QVERIFY(!shown.isElided());
    QCOMPARE(shown.toolTip(), u"Doppio clic per aprire"_s);
}

void tst_DataLabel::ownToolTipBackWhenWhole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("setWhileCut");
    QTest::newRow("unwrapped") << u"unwrapped"_s << false;
    QTest::newRow("two-lines") << u"two-lines"_s << false;
    QTest::newRow("set-while-cut") << u"unwrapped"_s << true;
}

void tst_DataLabel::ownToolTipBackWhenWhole()
{
    QFETCH(QString, kind);
    QFETCH(bool, setWhileCut);
    const OffscreenSizeHintWarningFilter warnings;
    const QString own = u"Doppio clic per aprire"_s;

    DataLabel shown(sentence);
    shown.setStyleSheet(sheet);
    shown.setWordWrap(kind != u"unwrapped"_s);
    if (kind == u"two-lines"_s)
        shown.setMaximumLines(2);
    if (!setWhileCut)
        shown.setToolTip(own);
    shown.ensurePolished();
    shown.resize(150, shown.hasHeightForWidth() ? shown.heightForWidth(150) : 40);
    shown.show();
    shown.grab();
    QVERIFY(shown.isElided());
    if (setWhileCut)
        shown.setToolTip(own);
    // Cut short, hovering shows the whole text.
    QLabel *tip = tooltips::show(&shown);
    QVERIFY(tip);
    QCOMPARE(tooltips::shownText(tip->text()), sentence);
    QCOMPARE(shown.toolTip(), sentence);
    QVERIFY(tooltips::hide());

    // Whole again: the program's own tip, on the label and when hovering.
    shown.resize(4000, shown.hasHeightForWidth() ? shown.heightForWidth(4000) : 40);
    shown.grab();
    QVERIFY(!shown.isElided());
    QCOMPARE(shown.toolTip(), own);
    tip = tooltips::show(&shown);
    QVERIFY(tip);
    QCOMPARE(tip->text(), own);
    QVERIFY(tooltips::hide());
}

void tst_DataLabel::toolTipReadable_data()
{
    QTest::addColumn<QString>("ownSheet");
    QTest::addColumn<QString>("parentSheet");
    QTest::addColumn<bool>("inWindow");
    // Sheets of the program's labels, and of a frame around one; the window is styled as the
    // program's is.
    const QString titleSheet = u"font-size:20pt; font-weight:750; color:#f4faff;"_s;
    QTest::newRow("card-title") << titleSheet << QString() << true;
    QTest::newRow("card-description") << u"color:#aac4db; font-size:10pt;"_s << QString() << true;
    QTest::newRow("card-price") << u"font-size:21pt; font-weight:800; color:#a4dcff;"_s << QString()
                                << true;
    QTest::newRow("chat-sender") << u"font-size:9pt; font-weight:700; color:#b8e2ff;"_s
                                 << u"background:#0d2949;"_s << true;
    QTest::newRow("frame-sheet-for-all")
        << QString() << u"color:#f5faff; font-size:16pt; font-weight:700;"_s << true;
    QTest::newRow("label-alone") << titleSheet << QString() << false;
}

// The tip of a label cut short looks as the tip of a widget without a style sheet, whatever
// style the label and the widgets around it have: readable, and no larger than ordinary text.
void tst_DataLabel::toolTipReadable()
{
    QFETCH(QString, ownSheet);
    QFETCH(QString, parentSheet);
    QFETCH(bool, inWindow);
    const OffscreenSizeHintWarningFilter warnings;

    QWidget window;
    window.setStyleSheet(
        u"QWidget { background:#091d3a; color:#eef6ff; font: 11pt 'Segoe UI'; }"_s);
    auto *layout = new QVBoxLayout(&window);
    auto *frame = new QWidget;
    frame->setStyleSheet(parentSheet);
    layout->addWidget(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    auto *plain = new QWidget;
    plain->setToolTip(u"Doppio clic per aprire"_s);
    plain->setMinimumSize(10, 10);
    layout->addWidget(plain);
    auto alone = std::make_unique<DataLabel>(sentence);
    DataLabel *cut = alone.get();
    if (inWindow)
        frameLayout->addWidget(alone.release());
    cut->setStyleSheet(ownSheet);
    window.resize(200, 200);
    window.show();
    if (!inWindow) {
        cut->resize(180, cut->sizeHint().height());
        cut->show();
    }
    cut->grab();
    QVERIFY(cut->isElided());

    const tooltips::Look others = tooltips::shownLook(plain);
    const QLabel *tip = tooltips::show(cut);
    QVERIFY(tip);
    QCOMPARE(tooltips::shownText(tip->text()), sentence);
    const QString faults = tooltips::faults(tip, others, QApplication::font().pointSizeF());
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
    QVERIFY(tooltips::hide());
}

// With a height limit the label takes what the layout can spare, up to the limit: a long text
// never pushes the widgets below it, and what does not fit ends in "…".
void tst_DataLabel::heightLimitTakesWhatLayoutGives()
{
    const OffscreenSizeHintWarningFilter warnings;
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *above = new QLabel(u"Titolo"_s);
    auto *limited = new DataLabel(sentence + u' ' + sentence + u' ' + sentence);
    limited->setWordWrap(true);
    limited->setMaximumHeight(46);
    auto *below = new QLabel(u"Prezzo"_s);
    layout->addWidget(above);
    layout->addWidget(limited);
    layout->addWidget(below);
    QVERIFY(!limited->hasHeightForWidth());
    const int room = above->sizeHint().height() + below->sizeHint().height() + 30;
    column.resize(200, room);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    QCOMPARE(above->height(), above->sizeHint().height());
    QCOMPARE(below->height(), below->sizeHint().height());
    QCOMPARE(limited->height(), 30);
    column.grab();
    QVERIFY(limited->isElided());
    QCOMPARE(limited->toolTip(), plainToolTip(limited->text()));

    // With room to spare it stops at its limit.
    column.resize(200, room + 200);
    QTRY_COMPARE(limited->height(), 46);
}

// Labels with the same text and look but other line limits measure apart, however many of
// them measured before.
void tst_DataLabel::rememberedPerLineLimit()
{
    DataLabel free(sentence);
    free.setWordWrap(true);
    DataLabel twoLines(sentence);
    twoLines.setWordWrap(true);
    twoLines.setMaximumLines(2);
    free.ensurePolished();
    twoLines.ensurePolished();
    const int line = int(std::ceil(QFontMetricsF(free.font()).lineSpacing()));
    QVERIFY(free.heightForWidth(80) > 3 * line);
    QVERIFY(twoLines.heightForWidth(80) <= 2 * line);
    QCOMPARE(twoLines.heightForWidth(4000), free.heightForWidth(4000));
}

void tst_DataLabel::selectableStillSelects()
{
    const OffscreenSizeHintWarningFilter warnings;
    const auto shown = label(u"Da "_s + longWord + u" a Roma"_s, u"selectable"_s, 150);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    shown->setSelection(3, longWord.size());
    QCOMPARE(shown->selectedText(), longWord);
    QCOMPARE(shown->text(), u"Da "_s + longWord + u" a Roma"_s);
}

QTEST_MAIN(tst_DataLabel)
#include "tst_datalabel.moc"
