#include "window/window.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSize>

#include <functional>
#include <utility>

void Window::showTrips(QString mode)
{
    const bool favorites = mode == QStringLiteral("Preferiti");
    label((favorites ? QStringLiteral("I viaggi salvati tra i preferiti del server ")
                     : QStringLiteral("Server attivo: "))
            + activeServer,
        QStringLiteral("subtitle"))
        ->setTextFormat(Qt::PlainText);

    auto *search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("🔎  Cerca destinazione, data o organizzatore..."));
    pageLayout->addWidget(search);

    auto *list = new QListWidget;
    list->setSpacing(16);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(
        QStringLiteral("QListWidget {background:transparent; border:none; padding:4px;}"
                       "QListWidget::item {border:0; padding:0; background:transparent;}"
                       "QListWidget::item:selected {background:transparent;}"));
    if (favorites)
        list->setToolTip(QStringLiteral("Doppio clic su un viaggio per aprire i dettagli"));
    pageLayout->addWidget(list, 1);

    const QPointer<QListWidget> listGuard(list);
    const QPointer<QLineEdit> searchGuard(search);

    const auto filterTrips = [this, listGuard, searchGuard] {
        if (!listGuard || !searchGuard)
            return;
        QListWidget *const rows = listGuard;
        // One repaint when the rows are done rather than one for each card shown.
        rows->viewport()->setUpdatesEnabled(false);
        rows->clear();
        const QString text = searchGuard->text();
        QList<QMap<QString, QJsonObject>::const_iterator> shown;
        for (auto it = trips.cbegin(); it != trips.cend(); ++it) {
            if (!records::tripMatchesSearch(it.value(), text))
                continue;
            auto *item = new QListWidgetItem(rows);
            item->setData(Qt::UserRole, it.key());
            item->setData(Qt::SizeHintRole, QSize(0, 212));
            shown.append(it);
        }
        // Every row is in before the first card: a row added under cards lays all of them out
        // again. The list places each card itself, so that the page's width keeper sees every
        // change of a card's minimum width.
        for (int row = 0; row < shown.size(); ++row) {
            rows->setItemWidget(
                rows->item(row), tripCard(shown.at(row).key(), shown.at(row).value()));
        }
        rows->viewport()->setUpdatesEnabled(true);
        scheduleTranslation(rows);
    };

    const auto applyTrips = [this, mode, favorites, listGuard, searchGuard, filterTrips](
                                const QJsonValue &value, const QString &errorText) {
        // The page key alone passes for an earlier build of the same page, or while the detail
        // page is shown; the list must also still be on the page.
        if (currentPage != mode || !listGuard || !searchGuard || pageLayout->indexOf(listGuard) < 0)
            return;
        if (!errorText.isEmpty()) {
            error(errorText);
            return;
        }
        trips = records::serverTrips(value, activeServer);
        filterTrips();
        if (favorites && trips.isEmpty()) {
            auto *empty = new QListWidgetItem(
                QStringLiteral("Nessun viaggio preferito. Apri Viaggi e premi ♡ Preferiti "
                               "per salvarne uno."),
                listGuard);
            empty->setFlags(Qt::NoItemFlags);
            empty->setData(sourceTextRole, empty->text());
        }
        connect(searchGuard, &QLineEdit::textChanged, listGuard,
            [filterTrips](const QString &) { filterTrips(); });
        scheduleTranslation();
    };

    // Second read of the favourites and bookings chains: the trips named by the keys.
    const auto readSelected = [this, applyTrips](
                                  const QSet<QString> &keys, std::function<bool()> stillWanted) {
        firebase.get(records::publicTripsPath(),
            [keys, applyTrips, stillWanted](const QJsonValue &value, const QString &errorText) {
                if (!stillWanted())
                    return;
                if (errorText.isEmpty())
                    applyTrips(records::selectTrips(value, keys), QString());
                else
                    applyTrips(QJsonValue(), errorText);
            });
    };

    const auto reloadTrips = [this, mode, applyTrips, readSelected] {
        if (mode == QStringLiteral("Viaggi")) {
            firebase.get(records::publicTripsPath(), applyTrips);
        } else if (mode == QStringLiteral("Preferiti")) {
            const QString userId = firebase.localId;
            const auto stillWanted = [this, mode, userId] {
                return currentPage == mode && firebase.localId == userId;
            };
            firebase.get(records::favoritesPath(userId),
                [applyTrips, readSelected, stillWanted](
                    const QJsonValue &value, const QString &errorText) {
                    if (!stillWanted())
                        return;
                    if (!errorText.isEmpty()) {
                        applyTrips(QJsonValue(), errorText);
                        return;
                    }
                    const QSet<QString> keys = records::favoriteTripKeys(value);
                    if (keys.isEmpty())
                        applyTrips(QJsonObject(), QString());
                    else
                        readSelected(keys, stillWanted);
                });
        } else {
            // A failing bookings read is reported wherever the user has gone meanwhile; the
            // trips reply is checked by applyTrips alone.
            firebase.get(records::bookingsPath(),
                [this, readSelected](const QJsonValue &value, const QString &errorText) {
                    if (!errorText.isEmpty()) {
                        error(errorText);
                        return;
                    }
                    readSelected(
                        records::bookedTripKeys(value, firebase.localId), [] { return true; });
                });
        }
    };
    reloadTrips();

    connect(list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *item) { showTrip(item->data(Qt::UserRole).toString()); });

    if (favorites)
        button(QStringLiteral("Aggiorna preferiti"),
            [this] { showPage(QStringLiteral("Preferiti")); });
}
