/*
 * Replaces the page with a scrollable detail view of one trip from the cached trips map. The view
 * has a back button, a hero picture, a summary panel, and an action row with favourite, chat and
 * booking. A key missing from the map leaves the current page untouched. Otherwise the key becomes
 * currentTripKey and the page is cleared and rebuilt. The toggles use the same bindFavorite and
 * bindBooking as the cards, so both views read and write the same records.
 */
#include "window/window.h"

#include "window/datalabel.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Adds the label to the layout and returns it, so callers can chain further setup.
DataLabel *addDataLabel(const QString &text, const QString &styleSheet, QBoxLayout *layout)
{
    DataLabel *result = dataLabel(text, styleSheet);
    layout->addWidget(result);
    return result;
}

// Returns an unparented frame whose object name matches the selector in its style sheet.
QFrame *panel(const QString &name, const QString &styleSheet)
{
    auto *result = new QFrame;
    result->setObjectName(name);
    result->setStyleSheet(styleSheet);
    return result;
}

// Taller than the card's toggles, and added to the given layout before it is returned.
QPushButton *stateButton(const QString &text, QBoxLayout *layout)
{
    auto *result = new QPushButton(text);
    result->setCursor(Qt::PointingHandCursor);
    result->setMinimumHeight(46);
    layout->addWidget(result);
    return result;
}

} // namespace

void Window::showTrip(QString key)
{
    const auto found = trips.constFind(key);
    // Returning before clearPage keeps the current page intact when the key is unknown.
    if (found == trips.constEnd())
        return;
    // A copy, so the view does not depend on later changes to trips.
    const QJsonObject trip = found.value();
    currentTripKey = key;

    // The old page goes first, then the scroll position is reset, so the new view opens at its
    // top.
    clearPage();
    scrollPageToTop();

    auto *scroll = new QScrollArea;
    // Resizing the content to the viewport's width makes the wrapped labels reflow when the window
    // narrows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea {background:transparent; border:0;}"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setSpacing(16);
    contentLayout->setContentsMargins(2, 2, 12, 16);

    auto *back = new QPushButton(QStringLiteral("‹  Torna ai viaggi"));
    decorateButton(back, QStringLiteral("Torna ai viaggi"));
    back->setCursor(Qt::PointingHandCursor);
    contentLayout->addWidget(back, 0, Qt::AlignLeft);
    connect(back, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("Home")); });

    // The hero panel wraps the picture, which keeps its placeholder text until an image URL is
    // requested below.
    auto *hero = panel(QStringLiteral("detailHero"),
        QStringLiteral("QFrame#detailHero {background:#102e51;border:1px solid #31587a; "
                       "border-radius:20px;}"));
    auto *heroLayout = new QVBoxLayout(hero);
    heroLayout->setContentsMargins(14, 14, 14, 14);
    QLabel *picture = pictureLabel(QStringLiteral("✈  VOMU"),
        QStringLiteral("background:#183e63; color:#a7d9ff;border-radius:15px; "
                       "font-size:25pt; font-weight:700;"));
    // The picture grows with the window but stays between 235 and 290 px high.
    picture->setMinimumHeight(235);
    picture->setMaximumHeight(290);
    heroLayout->addWidget(picture);
    const QString imageUrl = field(trip, QStringLiteral("imageUrl")).trimmed();
    if (!imageUrl.isEmpty())
        requestTripImage(imageUrl, picture);
    contentLayout->addWidget(hero);

    auto *summary = panel(QStringLiteral("detailSummary"),
        QStringLiteral("QFrame#detailSummary {background:#102e51;border:1px solid #31587a; "
                       "border-radius:18px;}QLabel {background:transparent; border:0;}"));
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(22, 20, 22, 20);
    summaryLayout->setSpacing(12);

    const QString destination = field(trip, QStringLiteral("destination"));
    addDataLabel(destination.isEmpty() ? QStringLiteral("Viaggio VOMU") : destination,
        QStringLiteral("font-size:24pt; font-weight:700; color:#f3faff;"), summaryLayout)
        ->setWordWrap(true);
    addDataLabel(QStringLiteral("✈  ") + field(trip, QStringLiteral("serverName")),
        QStringLiteral("color:#9bc8e8; font-size:11pt;"), summaryLayout);
    // With start "1 May" and end "8 May" this gives "📅  1 May  —  8 May". Without an end date only
    // the start date follows the icon.
    QString dates = QStringLiteral("📅  ") + field(trip, QStringLiteral("startDate"));
    const QString endDate = field(trip, QStringLiteral("endDate"));
    if (!endDate.isEmpty())
        dates += QStringLiteral("  —  ") + endDate;
    addDataLabel(dates, QStringLiteral("color:#d4e5f4; font-size:12pt;"), summaryLayout);
    const QString price = field(trip, QStringLiteral("pricePP"));
    // A price of "120" shows as "120 € / persona"; an empty price adds no line.
    if (!price.isEmpty()) {
        addDataLabel(price + QStringLiteral(" € / persona"),
            QStringLiteral("color:#a4dcff; font-size:18pt; font-weight:700;"), summaryLayout);
    }
    const QString description = field(trip, QStringLiteral("description")).trimmed();
    if (!description.isEmpty()) {
        auto *caption = new QLabel(QStringLiteral("Descrizione"));
        caption->setStyleSheet(QStringLiteral("font-size:14pt; font-weight:700;"));
        summaryLayout->addWidget(caption);
        auto *about = addDataLabel(
            description, QStringLiteral("color:#d5e4f4; line-height:1.5;"), summaryLayout);
        about->setWordWrap(true);
        // The description can be selected with the mouse, so its text can be copied.
        about->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    contentLayout->addWidget(summary);

    auto *actions = panel(QStringLiteral("detailActions"),
        QStringLiteral("QFrame#detailActions {background:#102e51;border:1px solid #31587a; "
                       "border-radius:18px;}"));
    auto *actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(18, 18, 18, 18);
    actionLayout->setSpacing(12);
    // The row holds favourite, then chat, then booking, each toggle bound as soon as it is in the
    // layout.
    bindFavorite(key, stateButton(QStringLiteral("♡  Aggiungi ai preferiti"), actionLayout));
    auto *chat = new QPushButton(QStringLiteral("Chat viaggio"));
    decorateButton(chat, QStringLiteral("Chat viaggio"));
    chat->setCursor(Qt::PointingHandCursor);
    actionLayout->addWidget(chat);
    connect(chat, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("Chat")); });
    bindBooking(key, stateButton(QStringLiteral("▣  Prenota"), actionLayout));
    contentLayout->addWidget(actions);
    contentLayout->addStretch();

    scroll->setWidget(content);
    // Stretch 1 lets the scroll area take all the page height left over.
    pageLayout->addWidget(scroll, 1);

    // Requested only after the whole page is built.
    scheduleTranslation();
}
