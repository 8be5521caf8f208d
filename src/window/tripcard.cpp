/*
 * Builds one trip card for the trip list. It has a picture on the left, a text column with title,
 * organiser, dates and description, and a side column with the price, a details button and the
 * favourite and booking toggles. Each field is read from the trip JSON and trimmed. Empty fields
 * either fall back to placeholder text or are left out. The toggles are bound to the trip key, so
 * they load and write their state through bindFavorite and bindBooking.
 */
#include "window/window.h"

#include "window/datalabel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

// The given text shows only until bindState starts loading, which happens at once when a user is
// signed in.
QPushButton *stateButton(const QString &text)
{
    auto *result = new QPushButton(text);
    result->setMinimumHeight(36);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

} // namespace

QFrame *Window::tripCard(const QString &key, const QJsonObject &trip)
{
    const QString imageUrl = field(trip, QStringLiteral("imageUrl")).trimmed();
    const QString destination = field(trip, QStringLiteral("destination")).trimmed();
    const QString organiser = field(trip, QStringLiteral("serverName")).trimmed();
    const QString startDate = field(trip, QStringLiteral("startDate")).trimmed();
    const QString endDate = field(trip, QStringLiteral("endDate")).trimmed();
    const QString description = field(trip, QStringLiteral("description")).trimmed();
    const QString price = field(trip, QStringLiteral("pricePP")).trimmed();

    // Naming the frame lets the style sheet's selectors target this card alone, not frames nested
    // inside it.
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("tripCard"));
    card->setStyleSheet(QStringLiteral(
        "QFrame#tripCard {background:#102d4f; border:1px solid #355c80;border-radius:20px;} "
        "QFrame#tripCard:hover {background:#15395f;border:1px solid #83c8f8;}"
        "QFrame#tripCard QLabel {background:transparent; border:none;}"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 16, 18, 16);
    layout->setSpacing(20);

    QLabel *picture = pictureLabel(QStringLiteral("✈  VOMU"),
        QStringLiteral("background:#1a466d; color:#a7d9ff;border-radius:16px; "
                       "font-size:18pt; font-weight:700;"));
    // A fixed size keeps every card's picture the same, whatever image arrives later.
    picture->setFixedSize(228, 168);
    layout->addWidget(picture, 0, Qt::AlignVCenter);
    // Without a URL, the picture keeps the plane placeholder text.
    if (!imageUrl.isEmpty())
        requestTripImage(imageUrl, picture);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    // Stretch 1 gives the text column all the width the side column does not take, since the side
    // column is added with stretch 0.
    layout->addLayout(texts, 1);

    // The row is 212 px high whatever the texts: the title and the dates take two lines at
    // most and the description what is left, each ending in "…" when cut short.
    DataLabel *title =
        dataLabel(destination.isEmpty() ? QStringLiteral("Viaggio VOMU") : destination,
            QStringLiteral("font-size:20pt; font-weight:750; color:#f4faff;"));
    title->setWordWrap(true);
    title->setMaximumLines(2);
    texts->addWidget(title);

    if (!organiser.isEmpty()) {
        texts->addWidget(dataLabel(QStringLiteral("✈  Organizzatore: ") + organiser,
            QStringLiteral("color:#9fd3f8; font-size:10pt; font-weight:600;")));
    }

    if (!startDate.isEmpty() || !endDate.isEmpty()) {
        // With start "1 May" and end "8 May" this gives "📅  1 May  —  8 May". With no end date it
        // stops after the start date.
        QString dates = QStringLiteral("📅  ") + startDate;
        if (!endDate.isEmpty())
            dates += QStringLiteral("  —  ") + endDate;
        DataLabel *dateLine = dataLabel(dates, QStringLiteral("color:#d4e7f5; font-size:11pt;"));
        dateLine->setWordWrap(true);
        dateLine->setMaximumLines(2);
        texts->addWidget(dateLine);
    }

    if (!description.isEmpty()) {
        DataLabel *about = dataLabel(description, QStringLiteral("color:#aac4db; font-size:10pt;"));
        about->setWordWrap(true);
        // A cap of 46 px keeps a long description within the card's fixed row height.
        about->setMaximumHeight(46);
        about->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        texts->addWidget(about);
    }
    texts->addStretch(1);

    auto *side = new QVBoxLayout;
    side->setSpacing(8);
    layout->addLayout(side, 0);

    auto *priceCaption = new QLabel(QStringLiteral("PREZZO A PERSONA"));
    priceCaption->setAlignment(Qt::AlignRight);
    priceCaption->setStyleSheet(QStringLiteral("color:#91b7d5; font-size:8pt; font-weight:700;"));
    side->addWidget(priceCaption);

    // A price of "120" shows as "120 €"; an empty price shows "Su richiesta".
    DataLabel *priceLine =
        dataLabel(price.isEmpty() ? QStringLiteral("Su richiesta") : price + QStringLiteral(" €"),
            QStringLiteral("font-size:21pt; font-weight:800; color:#a4dcff;"));
    priceLine->setAlignment(Qt::AlignRight);
    // The buttons below set the column's width; a long price is cut short within it.
    priceLine->setSizePolicy(QSizePolicy::Ignored, priceLine->sizePolicy().verticalPolicy());
    side->addWidget(priceLine);
    side->addSpacing(5);

    auto *details = new QPushButton(QStringLiteral("Visualizza dettagli"));
    decorateButton(details, QStringLiteral("Dettagli"));
    details->setCursor(Qt::PointingHandCursor);
    details->setMinimumHeight(38);
    details->setStyleSheet(QStringLiteral(
        "QPushButton {background:#8fcfff; color:#09213e;border:0; border-radius:11px; "
        "padding:8px 15px;font-weight:700; text-align:center;}"
        "QPushButton:hover {background:#b9e4ff;}"));
    side->addWidget(details);
    // Only the key is captured. showTrip looks the trip up at click time and does nothing if the
    // key is no longer in trips.
    connect(details, &QPushButton::clicked, this, [this, key] { showTrip(key); });

    auto *favorite = stateButton(QStringLiteral("♡  Aggiungi ai preferiti"));
    side->addWidget(favorite);
    // Binding starts the favourite read at once, so the button turns disabled and shows the
    // loading text.
    bindFavorite(key, favorite);

    auto *booking = stateButton(QStringLiteral("▣  Prenota"));
    side->addWidget(booking);
    // The booking toggle is bound the same way. Both toggles keep their own guards, so a card
    // freed by a list rebuild drops their replies.
    bindBooking(key, booking);
    side->addStretch(1);

    return card;
}
