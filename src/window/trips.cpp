#include "window/window.h"

#include "window/cardlist.h"
#include "window/records.h"
#include "window/slicedwork.h"

#include <QBoxLayout>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The next of the first count rows to get its card: one in view first, else the first after
// next. Rows are all as high as each other.
int rowToFill(QListWidget *list, int count, int &next)
{
    if (count == 0)
        return -1;
    const QRect first = list->visualItemRect(list->item(0));
    const int pitch = count > 1 ? list->visualItemRect(list->item(1)).top() - first.top()
                                : first.height() + list->spacing();
    const QRect view = list->viewport()->rect();
    if (pitch > 0) {
        const int top = qBound(0, (view.top() - first.bottom()) / pitch, count - 1);
        const int bottom = qBound(0, (view.bottom() - first.top()) / pitch, count - 1);
        for (int row = top; row <= bottom; ++row) {
            if (!list->itemWidget(list->item(row)))
                return row;
        }
    }
    while (next < count && list->itemWidget(list->item(next)))
        ++next;
    return next < count ? next : -1;
}

} // namespace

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

    auto *list = new CardList;
    list->setSpacing(16);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(
        QStringLiteral("QListWidget {background:transparent; border:none; padding:4px;}"
                       "QListWidget::item {border:0; padding:0; background:transparent;}"
                       "QListWidget::item:selected {background:transparent;}"));
    if (favorites)
        list->setToolTip(QStringLiteral("Doppio clic su un viaggio per aprire i dettagli"));
    pageLayout->addWidget(list, 1);

    const QPointer<CardList> listGuard(list);
    const QPointer<QLineEdit> searchGuard(search);

    const auto filterTrips = [this, mode, listGuard, searchGuard] {
        if (!listGuard || !searchGuard)
            return;
        CardList *const rows = listGuard;
        // One repaint once the rows are in, rather than one for each card let go.
        rows->viewport()->setUpdatesEnabled(false);
        rows->clear();
        const QString text = searchGuard->text();
        // The fill works on these trips whatever replaces them meanwhile.
        const auto filled = std::make_shared<const QMap<QString, QJsonObject>>(trips);
        auto shown = std::make_shared<QList<QMap<QString, QJsonObject>::const_iterator>>();
        for (auto it = filled->cbegin(); it != filled->cend(); ++it) {
            if (!records::tripMatchesSearch(it.value(), text))
                continue;
            // Its data set before it joins the list, which then hears of it once.
            auto *item = new QListWidgetItem;
            item->setData(Qt::UserRole, it.key());
            item->setData(Qt::SizeHintRole, QSize(0, 212));
            rows->addItem(item);
            shown->append(it);
        }
        rows->viewport()->setUpdatesEnabled(true);
        // Every row is in before the first card: a row added under cards lays all of them out
        // again. The cards follow a few at a time, those in view first, so that typing, clicks
        // and painting go on meanwhile; the next rebuild or another page ends the fill.
        const auto next = std::make_shared<int>(0);
        SlicedWork *fill = SlicedWork::start(rows, [this, mode, listGuard, filled, shown, next] {
            if (!listGuard || currentPage != mode || pageLayout->indexOf(listGuard) < 0)
                return false;
            const int row = rowToFill(listGuard, int(shown->size()), *next);
            if (row < 0)
                return false;
            QFrame *card = tripCard(shown->at(row).key(), shown->at(row).value());
            listGuard->setCard(listGuard->item(row), card);
            scheduleTranslation(card);
            return true;
        });
        connect(fill, &SlicedWork::finished, rows, [rows] { rows->fillEnded(); });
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
        connect(searchGuard, &QLineEdit::textChanged, listGuard, [searchGuard, filterTrips] {
            // The character typed is drawn before the list lets its cards go.
            if (searchGuard)
                searchGuard->repaint();
            filterTrips();
        });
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
