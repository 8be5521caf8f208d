/*
 * Builds the server picker: a combo box that starts disabled with a loading row, plus a reload
 * button below it. Each load reads publicServers, falls back to serversData when that read fails
 * or is empty, and refills the box with a placeholder row followed by one row per usable server,
 * each holding its id as item data. Replies are dropped once the box is deleted or the page has
 * changed. Placeholder rows keep their Italian source text, so later translation passes can redo
 * them.
 */
#include "window/window.h"

#include "translation/translation.h"
#include "window/records.h"
#include "window/wheelguard.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QIcon>
#include <QPointer>
#include <QPushButton>

namespace {

void addPlaceholder(QComboBox *combo, const QString &source, const QString &language)
{
    // The empty item data is what makes a placeholder read as no server selected; the source text
    // under sourceTextRole lets a later pass translate it again.
    combo->addItem(QIcon(), vomuTranslate(source, language), QString());
    combo->setItemData(combo->count() - 1, source, sourceTextRole);
}

} // namespace

QComboBox *Window::serverSelector()
{
    auto *combo = new QComboBox;
    combo->setEditable(false);
    combo->setMinimumHeight(45);
    // Server names come from the backend: the box takes the page's width, never a name's.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    // A turn of the wheel while scrolling the page would pick another server unseen.
    WheelGuard::install(combo);
    combo->setProperty("vomuServerSelector", true);
    // Left in Italian: the pass that follows the page build translates it from its source.
    const QString loading = QStringLiteral("Caricamento server...");
    combo->addItem(QIcon(), loading, QString());
    combo->setItemData(0, loading, sourceTextRole);
    combo->setEnabled(false);
    pageLayout->addWidget(combo);

    const QString reloadText = QStringLiteral("Aggiorna elenco server");
    auto *reload = new QPushButton(reloadText);
    decorateButton(reload, reloadText);
    pageLayout->addWidget(reload);

    const QPointer<QComboBox> guard(combo);
    const auto loadServers = [this, guard] {
        const QString page = currentPage;
        const auto fresh = [this, guard, page] { return guard && currentPage == page; };
        const FirebaseCallback fillServers = [this, guard, fresh](
                                                 const QJsonValue &value, const QString &error) {
            if (!fresh())
                return; // page left or rebuilt while the request was out
            // Clearing first means overlapping loads, such as a reload clicked while another load
            // is out, never stack rows: the last reply to arrive decides the contents.
            guard->clear();
            if (!error.isEmpty()) {
                addPlaceholder(guard, QStringLiteral("Elenco non disponibile"), language);
                guard->setEnabled(false);
                guard->setToolTip(plainToolTip(error));
                scheduleTranslation(guard);
                return;
            }
            guard->setToolTip(QString()); // an earlier failure no longer holds
            addPlaceholder(guard, QStringLiteral("Seleziona un server..."), language);
            const QString toolTip =
                vomuTranslate(QStringLiteral("ID server Firebase: %1"), language);
            const auto servers = records::readServers(value);
            for (const records::ServerEntry &server : servers) {
                guard->addItem(QIcon(), server.name, server.id);
                guard->setItemData(
                    guard->count() - 1, plainToolTip(toolTip.arg(server.id)), Qt::ToolTipRole);
            }
            // When only the placeholder is left, no server was usable; the box stays disabled and
            // the placeholder, source text included, changes to say so.
            guard->setEnabled(guard->count() > 1);
            if (guard->count() == 1) {
                const QString none = QStringLiteral("Nessun server disponibile");
                guard->setItemText(0, vomuTranslate(none, language));
                guard->setItemData(0, none, sourceTextRole);
            }
            scheduleTranslation(guard);
        };
        firebase.get(records::publicServersPath(),
            [this, fresh, fillServers](const QJsonValue &value, const QString &error) {
                if (!fresh())
                    return; // nobody would see the fallback list
                // An empty or non-object publicServers node counts as missing; the fallback's own
                // error reaches fillServers, so the unavailable row shows only when the fallback
                // fails too.
                if (error.isEmpty() && !records::asObject(value).isEmpty())
                    fillServers(value, QString());
                else
                    firebase.get(records::serversDataPath(), fillServers);
            });
    };
    connect(reload, &QPushButton::clicked, this, loadServers);
    loadServers();
    return combo;
}
