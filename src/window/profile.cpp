/*
 * Builds the signed-in user's profile page: a card with an avatar, the name taken from the email's
 * part before the '@', a status line, one row each for email, active server and account ID, two
 * buttons and a note. It then starts two requests: one for the stored profile, which may replace
 * the name and load a photo, and one for whether the email is verified. Each reply checks that its
 * widgets still exist, that the page and account are the same, and that its card is still in the
 * page layout before touching anything.
 */
#include "window/window.h"

#include "window/datalabel.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

const char *const cardStyleSheet =
    "QFrame#vomuProfileCard {background:#102e51; border:1px solid #31587a;border-radius:20px;}"
    " QFrame#vomuProfileCard QLabel {border:none;}";
const char *const waitingStyleSheet = "color:#b9d6ea; font-size:10pt;";

} // namespace

void Window::showProfile()
{
    label(QStringLiteral("Il mio profilo"), QStringLiteral("heading"))->setWordWrap(false);
    label(QStringLiteral("Gestisci il tuo account VOMU Client"), QStringLiteral("subtitle"))
        ->setWordWrap(false);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("vomuProfileCard"));
    card->setStyleSheet(QString::fromLatin1(cardStyleSheet));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(26, 26, 26, 26);
    cardLayout->setSpacing(18);

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(18);
    cardLayout->addLayout(headerRow, 0);
    // The picture label asks for no size of its own, so the fixed 104×104 sets it; a radius of 52,
    // half of 104, rounds it into a circle. "VO" shows until a photo replaces the text.
    QLabel *avatar = pictureLabel(QStringLiteral("VO"),
        "background:#245a87; color:#eff8ff;border-radius:52px; "
        "font-size:26pt; font-weight:700;");
    avatar->setFixedSize(104, 104);
    headerRow->addWidget(avatar);
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(7);
    headerRow->addLayout(nameColumn, 1);
    // The account's own name may hold anything: shown as typed.
    QLabel *name = dataLabel(firebase.email.section(QLatin1Char('@'), 0, 0),
        "font-size:23pt; font-weight:700; color:#f4faff;");
    name->setWordWrap(true);
    nameColumn->addWidget(name);
    nameColumn->addWidget(plainLabel(
        QStringLiteral("ACCOUNT VOMU CLIENT"), "font-size:9pt; font-weight:700; color:#9fd4f5;"));
    // Stays as written until the verification reply sets its text and colour.
    QLabel *status = plainLabel(QStringLiteral("Verifica email in corso…"), waitingStyleSheet);
    nameColumn->addWidget(status);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setStyleSheet(QStringLiteral("background:#31587a; max-height:1px;"));
    cardLayout->addWidget(separator);
    cardLayout->addWidget(plainLabel(QStringLiteral("Informazioni personali"),
        "font-size:15pt; font-weight:700; color:#eaf6ff;"));

    // Each call appends one frame to the card, so rows appear in call order. Values are account
    // data, so they go in data labels and can be selected with the mouse.
    const auto addInfoRow = [cardLayout](const QString &caption, const QString &value) {
        auto *row = new QFrame;
        row->setStyleSheet(QStringLiteral("QFrame {background:#173b60; border-radius:12px;}"
                                          "QLabel {background:transparent; border:0;}"));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(16, 12, 16, 12);
        rowLayout->setSpacing(5);
        rowLayout->addWidget(
            plainLabel(caption.toUpper(), "font-size:9pt; color:#9fc6e5; font-weight:700;"));
        // An empty value, such as a cleared server, shows a dash so the row keeps its height.
        QLabel *valueLabel = dataLabel(
            value.isEmpty() ? QStringLiteral("—") : value, "font-size:12pt; color:#f2f8ff;");
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowLayout->addWidget(valueLabel);
        cardLayout->addWidget(row);
        return valueLabel;
    };
    addInfoRow(QStringLiteral("Email"), firebase.email);
    addInfoRow(QStringLiteral("Server attivo"), activeServer);
    addInfoRow(QStringLiteral("ID account"), firebase.localId);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(12);
    cardLayout->addLayout(buttonRow, 0);
    auto *changeServer = new QPushButton(QStringLiteral("Cambia server"));
    changeServer->setObjectName(QStringLiteral("primary"));
    decorateButton(changeServer, QStringLiteral("Cambia server"));
    buttonRow->addWidget(changeServer);
    connect(changeServer, &QPushButton::clicked, this, [this] { showLogin(false); });
    auto *refresh = new QPushButton(QStringLiteral("Aggiorna profilo"));
    decorateButton(refresh, QStringLiteral("Aggiorna profilo"));
    buttonRow->addWidget(refresh);
    // Rebuilding with the same key keeps the scroll position, since showPage skips the scroll to
    // the top for the same page.
    connect(refresh, &QPushButton::clicked, this, [this] { showPage(QStringLiteral("Profilo")); });

    QLabel *note = plainLabel(
        QStringLiteral(
            "Per accedere a un nuovo server è necessaria la verifica tramite il sistema VOMU."),
        "font-size:10pt; color:#9fc6e5;");
    note->setWordWrap(true);
    cardLayout->addWidget(note);

    pageLayout->addWidget(card);
    pageLayout->addStretch(0);

    // "Aggiorna profilo" keeps the page key: the card must still be on the page as well.
    const QPointer<QFrame> cardGuard(card);
    // Captured so that a reply arriving after sign-out or an account change is dropped.
    const QString uid = firebase.localId;
    const QPointer<QLabel> nameGuard(name);
    const QPointer<QLabel> avatarGuard(avatar);
    firebase.get(records::userPath(uid),
        [this, uid, cardGuard, nameGuard, avatarGuard](
            const QJsonValue &value, const QString &failure) {
            // On failure, the name stays as the email's local part and the avatar keeps its
            // placeholder.
            if (!failure.isEmpty())
                return;
            // clearPage takes items out of the layout at once but deletes them later, so the
            // guards alone may still see an old card after "Aggiorna profilo"; the indexOf test
            // rejects a card no longer in the page layout.
            if (!nameGuard || !avatarGuard || currentPage != QStringLiteral("Profilo")
                || firebase.localId != uid || !cardGuard || pageLayout->indexOf(cardGuard) < 0)
                return;
            const records::Profile profile = records::readProfile(value);
            if (!profile.displayName.isEmpty())
                nameGuard->setText(profile.displayName);
            // The URL goes through requestTripImage, which ignores anything but https with a host
            // and caps the download.
            if (!profile.photoUrl.isEmpty())
                requestTripImage(profile.photoUrl, avatarGuard);
            scheduleTranslation(nameGuard);
        });

    const QPointer<QLabel> statusGuard(status);
    firebase.checkVerifiedEmail(
        [this, uid, cardGuard, statusGuard](const QJsonValue &value, const QString &failure) {
            if (!statusGuard || currentPage != QStringLiteral("Profilo") || firebase.localId != uid
                || !cardGuard || pageLayout->indexOf(cardGuard) < 0)
                return;
            // Unlike the profile request, a failure here is shown, replacing the waiting text.
            if (!failure.isEmpty()) {
                statusGuard->setText(QStringLiteral("Stato email non disponibile"));
                return;
            }
            // A value that is not a boolean counts as unverified.
            const bool verified = value.toBool(false);
            statusGuard->setText(verified ? QStringLiteral("✓ Email verificata")
                                          : QStringLiteral("Email non verificata"));
            scheduleTranslation(statusGuard);
            // The whole style sheet is replaced, so the font size from the waiting style is
            // written again.
            statusGuard->setStyleSheet(verified ? QStringLiteral("color:#8ee0bd; font-size:10pt;")
                                                : QStringLiteral("color:#ffd28e; font-size:10pt;"));
        });
}
