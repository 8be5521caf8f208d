// Cost of vomuTranslate (dictionary hit, prefix hit, price-suffix hit, miss) next to a bare
// QHash<QString, QStringList> lookup of the same keys, and of one translation pass over a
// window holding a page of a few hundred widgets. Prints figures and ratios; never fails.

#include "benchclock.h"
#include "translation/translation.h"
#include "window/window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStringList>
#include <QTcpServer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Keeps results alive so the loops are not optimised away.
qsizetype sink = 0;

template <typename Call> double nsPerCall(const QStringList &texts, int rounds, Call call)
{
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        constexpr int repeats = 200;
        for (int i = 0; i < repeats; ++i) {
            for (const QString &text : texts)
                sink += call(text).size();
        }
        samples.push_back(double(timer.nsecsElapsed()) / (repeats * texts.size()));
    }
    return median(samples);
}

template <typename Run> double medianMs(int rounds, Run run)
{
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        run(round);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(samples);
}

void benchLookups(int rounds)
{
    const QString language = QStringLiteral("ru");
    const QStringList keys = vomuTranslationKeys();

    // The same keys and texts in a plain hash: what a lookup costs with nothing around it.
    QHash<QString, QStringList> bare;
    for (const QString &key : keys) {
        bare.insert(key,
            { vomuTranslate(key, QStringLiteral("en")), vomuTranslate(key, language),
                vomuTranslate(key, QStringLiteral("pl")) });
    }
    const auto bareLookup = [&bare](const QString &text) -> QString {
        const auto hit = bare.constFind(text);
        return hit != bare.constEnd() ? hit->at(1) : text;
    };

    // Fresh copies, so no call gets a string it has already hashed or compared by pointer.
    QStringList hits;
    for (const QString &key : keys)
        hits.append(QString(key.constData(), key.size()));
    QStringList prefixed;
    QStringList priced;
    QStringList misses;
    for (int i = 0; i < 100; ++i) {
        const QString number = QString::number(i * 37);
        prefixed.append(QStringLiteral("Server attivo: eu-") + number);
        priced.append(number + QStringLiteral(" € / persona"));
        misses.append(QStringLiteral("Roma, Italia ") + number);
    }

    const auto translate = [&language](
                               const QString &text) { return vomuTranslate(text, language); };
    const double bareHit = nsPerCall(hits, rounds, bareLookup);
    const double bareMiss = nsPerCall(misses, rounds, bareLookup);
    const double hit = nsPerCall(hits, rounds, translate);
    const double prefix = nsPerCall(prefixed, rounds, translate);
    const double suffix = nsPerCall(priced, rounds, translate);
    const double miss = nsPerCall(misses, rounds, translate);
    const double italian = nsPerCall(hits, rounds,
        [](const QString &text) { return vomuTranslate(text, QStringLiteral("it")); });

    std::printf("lookup: bare QHash hit %.1f ns, bare QHash miss %.1f ns\n", bareHit, bareMiss);
    std::printf("lookup: vomuTranslate hit %.1f ns, ratio %.2f to bare hit (goal <= 2.0)\n", hit,
        hit / bareHit);
    std::printf("lookup: vomuTranslate prefix hit %.1f ns, ratio %.2f to bare hit\n", prefix,
        prefix / bareHit);
    std::printf("lookup: vomuTranslate suffix hit %.1f ns, ratio %.2f to bare hit\n", suffix,
        suffix / bareHit);
    std::printf(
        "lookup: vomuTranslate miss %.1f ns, ratio %.2f to bare miss\n", miss, miss / bareMiss);
    std::printf("lookup: vomuTranslate with \"it\" %.1f ns\n", italian);
}

// A page like a long trip list: cards of labels and buttons, a search field, a server list.
int fillPage(Window &window, int cards)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("🔎  Cerca destinazione, data o organizzatore..."));
    layout->addWidget(search);
    auto *servers = new QComboBox;
    servers->setProperty("vomuServerSelector", true);
    servers->addItem(QStringLiteral("Seleziona un server..."), QString());
    servers->setItemData(0, QStringLiteral("Seleziona un server..."), Qt::UserRole + 2);
    for (int i = 0; i < 20; ++i)
        servers->addItem(QStringLiteral("Server %1").arg(i), QStringLiteral("eu-%1").arg(i));
    layout->addWidget(servers);
    for (int i = 0; i < cards; ++i) {
        auto *card = new QWidget;
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->addWidget(new QLabel(QStringLiteral("Viaggio VOMU")));
        cardLayout->addWidget(new QLabel(QStringLiteral("✈  Organizzatore: Server %1").arg(i)));
        cardLayout->addWidget(new QLabel(QStringLiteral("%1 € / persona").arg(100 + i)));
        cardLayout->addWidget(new QLabel(QStringLiteral("Roma, Italia")));
        cardLayout->addWidget(new QPushButton(QStringLiteral("▣  Prenota")));
        cardLayout->addWidget(new QPushButton(QStringLiteral("♡  Aggiungi ai preferiti")));
        cardLayout->addWidget(new QPushButton(QStringLiteral("Visualizza dettagli")));
        layout->addWidget(card);
    }
    window.pageLayout->addWidget(page);
    return int(window.findChildren<QWidget *>().size());
}

void benchPass(int rounds)
{
    Window window;
    const int widgets = fillPage(window, 60);
    window.language = QStringLiteral("en");
    window.translateVisibleUi();

    // What any pass has to do at least: find the widgets and read their texts.
    const double walk = medianMs(rounds, [&window](int) {
        const auto all = window.findChildren<QWidget *>(Qt::FindChildrenRecursively);
        for (QWidget *widget : all) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                sink += label->text().size();
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                sink += button->text().size();
            else if (auto *edit = qobject_cast<QLineEdit *>(widget))
                sink += edit->placeholderText().size();
        }
    });
    const double steady = medianMs(rounds, [&window](int) { window.translateVisibleUi(); });
    const QString languages[] = { QStringLiteral("ru"), QStringLiteral("pl") };
    const double switching = medianMs(rounds, [&window, &languages](int round) {
        window.language = languages[round % 2];
        window.translateVisibleUi();
    });

    std::printf("pass: %d widgets below the window\n", widgets);
    std::printf("pass: bare walk %.3f ms\n", walk);
    std::printf("pass: same language %.3f ms (%.2f us a widget), ratio %.2f to bare walk\n", steady,
        steady * 1000 / widgets, steady / walk);
    std::printf("pass: language change %.3f ms (%.2f us a widget), ratio %.2f to bare walk\n",
        switching, switching * 1000 / widgets, switching / walk);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    // The window asks the backend for its server list on start; send that to a closed local
    // port, so it fails at once and nothing leaves the machine.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closedPort));

    benchLookups(rounds);
    benchPass(rounds);
    return sink == -1 ? 1 : 0;
}
