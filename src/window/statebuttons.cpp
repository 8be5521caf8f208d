/*
 * Drives the booking and the favourite toggle buttons through one code path, parameterised by a
 * StateKind. bindState loads the current state and connects clicks to writeState. loadState reads
 * the record and stores the result on the button as two dynamic properties, then sets the matching
 * text and style. writeState deletes a set record or writes true to an unset one, then always
 * reloads, so the button mirrors the database. Each reply checks a QPointer to the button and the
 * user id captured at request time, and is dropped if either has changed.
 */
#include "window/window.h"

#include "window/records.h"

#include <QPointer>
#include <QPushButton>

namespace {

// The booking and the favourite button differ only in these values.
struct StateKind
{
    // The two path lambdas reorder their arguments: bookings take the trip key first, favourites
    // the user id first.
    QString (*path)(const QString &tripKey, const QString &userId);
    // A pointer back to the Window load method, which writeState calls to reload after a write.
    void (Window::*load)(const QString &key, QPushButton *button);
    // A dynamic property on the button that is true only after a successful read. stateProperty
    // holds whether the record is set.
    const char *loadedProperty;
    const char *stateProperty;
    const char *loadingText;
    const char *loadErrorText;
    const char *setText;
    const char *unsetText;
    const char *unsetStyleSheet;
    const char *progressText;
    const char *writeErrorPrefix;
};

// Shared by both kinds as the style of a button whose record is set.
const char *const activeStyleSheet =
    "QPushButton {background:#b73865; color:white; border:1px solid #ef8cab; "
    "border-radius:10px; padding:9px 13px; font-weight:700;}";

const StateKind booking = {
    [](const QString &tripKey, const QString &userId) {
        return records::bookingPath(tripKey, userId);
    },
    &Window::loadBooking,
    "bookingLoaded",
    "booked",
    "Caricamento prenotazione...",
    "Errore prenotazione - riprova",
    "✓  Annulla prenotazione",
    "▣  Prenota",
    "QPushButton {background:#17375c; color:white; border:1px solid #315779; "
    "border-radius:10px; padding:9px 13px; font-weight:700;}",
    "Aggiornamento prenotazione...",
    "Prenotazione non aggiornata: ",
};

const StateKind favorite = {
    [](const QString &tripKey, const QString &userId) {
        return records::favoritePath(userId, tripKey);
    },
    &Window::loadFavorite,
    "favoriteLoaded",
    "saved",
    "Caricamento preferiti...",
    "Errore preferiti - riprova",
    "♥  Rimuovi dai preferiti",
    "♡  Aggiungi ai preferiti",
    "QPushButton {background:#17375c; color:white; border:1px solid #315779; "
    "border-radius:10px; padding:9px 13px;}",
    "Salvataggio in Firebase...",
    "Salvataggio preferiti non riuscito: ",
};

void loadState(Window &window, const StateKind &kind, const QString &key, QPushButton *button)
{
    // Without a signed-in user, no request is made and the button keeps its initial text.
    if (!button || window.firebase.localId.isEmpty())
        return;
    // Disabled while the read is in flight, so a click cannot act on a state not yet known.
    button->setEnabled(false);
    button->setText(QString::fromUtf8(kind.loadingText));
    window.scheduleTranslation(button);

    const QPointer<QPushButton> guard(button);
    const QString userId = window.firebase.localId;
    window.firebase.get(kind.path(key, userId),
        [&window, &kind, guard, userId](const QJsonValue &value, const QString &errorText) {
            // A rebuilt page or another sign-in since the request: the reply is not ours to show.
            if (!guard || window.firebase.localId != userId)
                return;
            if (!errorText.isEmpty()) {
                guard->setText(QString::fromUtf8(kind.loadErrorText));
                guard->setToolTip(plainToolTip(errorText));
                // A failed read marks the button unloaded, so its next click retries the load
                // instead of writing.
                guard->setProperty(kind.loadedProperty, false);
                guard->setEnabled(true);
                window.scheduleTranslation(guard);
                return;
            }
            const bool state = records::isSet(value);
            guard->setProperty(kind.stateProperty, state);
            guard->setProperty(kind.loadedProperty, true);
            guard->setToolTip(QString());
            guard->setText(QString::fromUtf8(state ? kind.setText : kind.unsetText));
            guard->setStyleSheet(
                QString::fromUtf8(state ? activeStyleSheet : kind.unsetStyleSheet));
            guard->setEnabled(true);
            window.scheduleTranslation(guard);
        });
}

void writeState(Window &window, const StateKind &kind, const QString &key,
    const QPointer<QPushButton> &guard, const QString &userId)
{
    if (!guard || window.firebase.localId != userId)
        return;
    // Before a successful load, a click only loads again. After "Errore preferiti - riprova", for
    // example, clicking calls loadFavorite and writes nothing.
    if (!guard->property(kind.loadedProperty).toBool()) {
        (window.*kind.load)(key, guard);
        return;
    }
    // A set record is deleted and an unset one is written as true, which toggles it.
    const bool state = guard->property(kind.stateProperty).toBool();
    const QString path = kind.path(key, userId);
    guard->setEnabled(false);
    guard->setText(QString::fromUtf8(kind.progressText));
    window.scheduleTranslation(guard);

    // Whatever the write did, the button shows only what the database holds afterwards.
    const auto readBack = [&window, &kind, key, guard, userId](
                              const QJsonValue &, const QString &errorText) {
        if (!guard || window.firebase.localId != userId)
            return;
        if (!errorText.isEmpty())
            window.error(QString::fromUtf8(kind.writeErrorPrefix) + errorText);
        // The box is modal: the button may have gone while it was open.
        (window.*kind.load)(key, guard);
    };
    // Both branches end in readBack, so success and failure alike finish with a fresh load.
    if (state)
        window.firebase.database(
            QNetworkAccessManager::DeleteOperation, path, QJsonValue(), readBack);
    else
        window.firebase.put(path, true, readBack);
}

void bindState(Window &window, const StateKind &kind, const QString &key, QPushButton *button)
{
    // The initial load runs before the click connection, so the button starts disabled, showing
    // the loading text.
    if (!button || window.firebase.localId.isEmpty())
        return;
    (window.*kind.load)(key, button);
    const QPointer<QPushButton> guard(button);
    const QString userId = window.firebase.localId;
    // With the window as context, the connection ends when the window is destroyed. A destroyed
    // button is caught by the guard inside writeState.
    QObject::connect(button, &QPushButton::clicked, &window,
        [&window, &kind, key, guard, userId] { writeState(window, kind, key, guard, userId); });
}

} // namespace

// Binds a booking toggle for the trip key to the button.
void Window::bindBooking(const QString &key, QPushButton *button)
{
    bindState(*this, booking, key, button);
}

// Reloads the booking state into the button; writeState calls this through the kind's load
// pointer.
void Window::loadBooking(const QString &key, QPushButton *button)
{
    loadState(*this, booking, key, button);
}

// Binds a favourite toggle for the trip key to the button.
void Window::bindFavorite(const QString &key, QPushButton *button)
{
    bindState(*this, favorite, key, button);
}

// Reloads the favourite state into the button.
void Window::loadFavorite(const QString &key, QPushButton *button)
{
    loadState(*this, favorite, key, button);
}
