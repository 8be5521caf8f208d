// Labels made by plainLabel remember how their texts measure, for every such label: they must
// measure exactly as a plain QLabel with the same text and settings does, however many labels
// with other settings, or labels of outside data, measured the same text before.

#include "formdriver.h"
#include "window/datalabel.h"
#include "window/window.h"
#include "windowenvironment.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString dates = u"📅  2025-06-01  —  2025-06-08"_s;
const QString sheet = u"color:#d4e7f5; font-size:11pt;"_s;

// One setting that sets a label apart from the one measured first.
void applyOne(QLabel *label, const QString &setting)
{
    if (setting == u"larger-font"_s)
        label->setStyleSheet(u"color:#d4e7f5; font-size:20pt; font-weight:750;"_s);
    else if (setting == u"padding"_s)
        label->setStyleSheet(sheet + u" padding:6px 11px;"_s);
    else if (setting == u"no-word-wrap"_s)
        label->setWordWrap(false);
    else if (setting == u"margin"_s)
        label->setMargin(7);
    else if (setting == u"indent"_s)
        label->setIndent(13);
    else if (setting == u"contents-margins"_s)
        label->setContentsMargins(3, 5, 9, 2);
    else if (setting == u"minimum-width"_s)
        label->setMinimumWidth(260);
    else if (setting == u"maximum-width"_s)
        label->setMaximumWidth(90);
    else if (setting == u"maximum-height"_s)
        label->setMaximumHeight(46);
    else if (setting == u"other-text"_s)
        label->setText(u"Una settimana tra musei, mercati e cene in compagnia."_s);
    else if (setting == u"right-to-left"_s)
        label->setLayoutDirection(Qt::RightToLeft);
}

// Settings joined by "+", in their order.
void apply(QLabel *label, const QString &settings)
{
    const QStringList all = settings.split(u'+');
    for (const QString &setting : all)
        applyOne(label, setting);
}

struct Hints
{
    QSize size;
    QSize minimum;
    QList<int> heights;

    bool operator==(const Hints &other) const
    {
        return size == other.size && minimum == other.minimum && heights == other.heights;
    }
};

Hints hints(const QLabel *label)
{
    Hints result { label->sizeHint(), label->minimumSizeHint(), {} };
    for (int width : { 0, 40, 120, 180, 260, 600, 2000 })
        result.heights << label->heightForWidth(width);
    return result;
}

char *toString(const Hints &hints)
{
    QStringList heights;
    for (int height : hints.heights)
        heights << QString::number(height);
    return qstrdup(qPrintable(u"size %1x%2, minimum %3x%4, heights %5"_s.arg(hints.size.width())
                                  .arg(hints.size.height())
                                  .arg(hints.minimum.width())
                                  .arg(hints.minimum.height())
                                  .arg(heights.join(u' '))));
}

} // namespace

class tst_PlainLabel : public QObject, private FreshWindowFixture
{
    Q_OBJECT

private slots:
    void init() { startWindow(); }
    void cleanup() { stopWindow(); }

    void measuresAsQLabel_data();
    void measuresAsQLabel();
    void measuresApartFromDataLabel_data();
    void measuresApartFromDataLabel();
};

void tst_PlainLabel::measuresAsQLabel_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("afterMeasure");
    QTest::addColumn<bool>("measuresOtherwise"); // on a fresh label
    const QList<std::pair<QString, bool>> settings = { { u"same"_s, false },
        { u"larger-font"_s, true }, { u"padding"_s, true }, { u"no-word-wrap"_s, true },
        { u"margin"_s, true }, { u"indent"_s, true }, { u"contents-margins"_s, true },
        { u"minimum-width"_s, true }, { u"maximum-width"_s, true }, { u"maximum-height"_s, false },
        { u"other-text"_s, true }, { u"right-to-left"_s, false },
        // A label keeps its hints across new size limits until its text changes.
        { u"minimum-width+other-text"_s, true }, { u"maximum-width+larger-font"_s, true } };
    for (const auto &[setting, otherwise] : settings) {
        QTest::addRow("%s", qPrintable(setting)) << setting << false << otherwise;
        // Set on a label that has measured already, as the translation pass changes texts.
        if (setting != u"same"_s)
            QTest::addRow("%s-after-measure", qPrintable(setting)) << setting << true << false;
    }
}

void tst_PlainLabel::measuresAsQLabel()
{
    QFETCH(QString, setting);
    QFETCH(bool, afterMeasure);
    QFETCH(bool, measuresOtherwise);

    const auto made = [this](bool remembering) {
        QLabel *label = remembering ? plainLabel(dates, sheet) : new QLabel(dates);
        if (!remembering) {
            label->setTextFormat(Qt::PlainText);
            label->setStyleSheet(sheet);
        }
        label->setWordWrap(true);
        window->pageLayout->addWidget(label);
        label->ensurePolished();
        return label;
    };

    // The first label fills what is remembered with the plain settings.
    const Hints plain = hints(made(true));
    QCOMPARE(hints(made(false)), plain);

    // The same history for both: a label keeps some hints across later settings.
    QLabel *remembering = made(true);
    QLabel *reference = made(false);
    if (afterMeasure) {
        hints(remembering);
        hints(reference);
    }
    apply(remembering, setting);
    apply(reference, setting);
    remembering->ensurePolished();
    reference->ensurePolished();
    const Hints shown = hints(remembering);
    QCOMPARE(shown, hints(reference));
    if (measuresOtherwise)
        QVERIFY(!(shown == plain));
}

void tst_PlainLabel::measuresApartFromDataLabel_data()
{
    QTest::addColumn<QString>("text"); // one that no other case measures
    QTest::addColumn<bool>("dataFirst");
    QTest::newRow("plain-first") << u"ACCOUNT VOMU CLIENT"_s << false;
    QTest::newRow("data-first") << u"PARTECIPANTE"_s << true;
}

// A profile caption and a chat sender's name share a style but not a way of measuring: the
// caption asks for its whole text, the name only for room for "…", whichever measured first.
void tst_PlainLabel::measuresApartFromDataLabel()
{
    QFETCH(QString, text);
    QFETCH(bool, dataFirst);
    const QString caption = u"font-size:9pt; font-weight:700; color:#9fd4f5;"_s;

    QLabel *plain = plainLabel(text, caption);
    QLabel *data = dataLabel(text, u"font-size:9pt; font-weight:700; color:#b8e2ff;"_s);
    auto *reference = new QLabel(text);
    reference->setTextFormat(Qt::PlainText);
    reference->setStyleSheet(caption);
    QList<QLabel *> order = { plain, data, reference };
    if (dataFirst)
        std::swap(order[0], order[1]);
    // Measured in that order: the first fills what is remembered.
    for (QLabel *label : order) {
        window->pageLayout->addWidget(label);
        label->ensurePolished();
        label->minimumSizeHint();
    }

    QCOMPARE(plain->minimumSizeHint(), reference->minimumSizeHint());
    QCOMPARE(plain->sizeHint(), reference->sizeHint());
    const int ellipsis = int(std::ceil(QFontMetricsF(data->font()).horizontalAdvance(u'…')));
    QVERIFY2(data->minimumSizeHint().width() <= ellipsis,
        qPrintable(QString::number(data->minimumSizeHint().width())));
    QVERIFY(reference->minimumSizeHint().width() > 3 * ellipsis);
}

QTEST_MAIN(tst_PlainLabel)

#include "tst_plainlabel.moc"
