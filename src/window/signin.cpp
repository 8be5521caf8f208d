/*
 * Builds the sign-in form and the home panel that holds sign-in and registration as two tabs. The
 * form signs in through firebase in two steps. First it logs in with the email and password. Then
 * it reads the user's record and keeps the session only if that record authorises the chosen
 * server. Otherwise it clears every credential and shows an error. Both builders append widgets to
 * whatever pageLayout points at, so showHomeAuth points it at each tab's layout in turn and
 * restores it afterwards.
 */
#include "window/window.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Makes an unparented page with a vertical layout. showHomeAuth relies on that layout when it
// casts it back to QBoxLayout. The caller owns the page until addTab reparents it.
QWidget *tabPage()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    return page;
}

} // namespace

// Appends the field to the current pageLayout before returning it, so fields appear in the order
// they are created. When password is true, typed characters are masked.
QLineEdit *Window::lineEdit(const QString &placeholder, bool password)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    pageLayout->addWidget(edit);
    return edit;
}

void Window::showLogin(bool build)
{
    // With build false, the existing "Accedi" page is only shown again and nothing is built.
    if (!build) {
        showPage(QStringLiteral("Accedi"));
        return;
    }
    label(QStringLiteral("Accedi ad VOMU"), QStringLiteral("heading"));
    label(QStringLiteral("Seleziona il server verificato e accedi con il tuo account Firebase."),
        QStringLiteral("subtitle"));
    // The lambda below can outlive the form once the page is cleared. These guarded pointers
    // become null then, so signIn returns early instead of reaching deleted widgets.
    const QPointer<QLineEdit> emailEdit = lineEdit(QStringLiteral("Email"));
    const QPointer<QLineEdit> passwordEdit = lineEdit(QStringLiteral("Password"), true);
    const QPointer<QComboBox> servers = serverSelector();
    label(QStringLiteral("Per sicurezza è consentito accedere soltanto ai server già verificati "
                         "per il tuo account."),
        QStringLiteral("subtitle"));

    const auto signIn = [this, emailEdit, passwordEdit, servers] {
        if (!emailEdit || !passwordEdit || !servers)
            return;
        // The id comes from the UserRole data of the selected entry, not its visible text. An
        // empty or blank id stops here, before any network call.
        const QString serverId = servers->currentData(Qt::UserRole).toString().trimmed();
        if (serverId.isEmpty()) {
            error(QStringLiteral("Inserisci il server."));
            return;
        }
        // The chain is not tied to the form: it signs in wherever the user is by then.
        firebase.login(emailEdit->text().trimmed(), passwordEdit->text(),
            [this, serverId](const QJsonValue &, const QString &loginError) {
                if (!loginError.isEmpty()) {
                    error(loginError);
                    return;
                }
                // Snapshot of the session the login just produced. The inner reply compares
                // against it to tell whether a later sign-in has replaced it.
                const QString userId = firebase.localId;
                const QString token = firebase.idToken;
                firebase.get(records::userPath(userId),
                    [this, serverId, userId, token](
                        const QJsonValue &user, const QString &readError) {
                        // Another sign-in or sign-up, even of the same account, replaced this
                        // one meanwhile: the answer is not about the session now held.
                        if (firebase.localId != userId || firebase.idToken != token)
                            return;
                        // Both a clean read and authorisation are needed. A failed read falls
                        // through to the refusal branch, so the credentials are cleared in that
                        // case as well.
                        if (readError.isEmpty() && records::serverAuthorised(user, serverId)) {
                            // Set before updateNavigationAccess and the account label, both of
                            // which use the active server.
                            activeServer = serverId;
                            updateNavigationAccess();
                            accountLabel->setText(QStringLiteral("Account: ") + firebase.email
                                + QStringLiteral("\nServer: ") + activeServer);
                            showPage(QStringLiteral("Home"));
                            return;
                        }
                        // Clearing all four values leaves firebase signed out, so no session
                        // survives for a server the account has not verified.
                        firebase.localId.clear();
                        firebase.email.clear();
                        firebase.idToken.clear();
                        firebase.refreshToken.clear();
                        error(readError.isEmpty() ? QStringLiteral("Server non autorizzato per "
                                                                   "questo account. Completa la "
                                                                   "verifica del server nell'app "
                                                                   "Android.")
                                                  : readError);
                    });
            });
    };
    // The same signIn lambda serves this button and the two return-key connections below.
    button(QStringLiteral("Login"), signIn, true);
    // Return in either field does what "Login" does.
    connect(emailEdit, &QLineEdit::returnPressed, this, signIn);
    connect(passwordEdit, &QLineEdit::returnPressed, this, signIn);
    // The stretch keeps the form at the top of its page.
    pageLayout->addStretch(0);
}

// Appends to the outer pageLayout a styled panel with a title, an intro and two tabs, which hold
// the sign-in and registration forms.
void Window::showHomeAuth()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("homeAuthPanel"));
    panel->setStyleSheet(
        QStringLiteral("QFrame#homeAuthPanel {background:#122f52; border:1px solid #294f76; "
                       "border-radius:20px;}"));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(22, 20, 22, 20);

    auto *title = new QLabel(QStringLiteral("Accedi o registrati ad VOMU"));
    title->setStyleSheet(
        QStringLiteral("font-size:20pt; font-weight:700; color:#e8f5ff; background:transparent;"));
    panelLayout->addWidget(title);
    auto *intro = new QLabel(
        QStringLiteral("Accedi al tuo account VOMU Client oppure crea un nuovo account."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color:#a9cbe4;background:transparent;font-size:10pt;"));
    panelLayout->addWidget(intro);

    auto *tabs = new QTabWidget;
    tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane {border:0; background:transparent;} QTabBar::tab "
        "{background:#17375c; color:#eef6ff; padding:12px 25px; border-radius:7px;} "
        "QTabBar::tab:selected {background:#91cfff; color:#09213e; font-weight:bold;}"));
    panelLayout->addWidget(tabs);

    // Both builders append to pageLayout, so it points at each tab page while they run.
    QBoxLayout *const outer = pageLayout;
    // tabPage always gives its page a QVBoxLayout, which makes the static_cast below valid.
    QWidget *signInPage = tabPage();
    pageLayout = static_cast<QBoxLayout *>(signInPage->layout());
    showLogin(true);
    tabs->addTab(signInPage, QStringLiteral("Accedi"));
    QWidget *registrationPage = tabPage();
    pageLayout = static_cast<QBoxLayout *>(registrationPage->layout());
    showRegistration(true);
    tabs->addTab(registrationPage, QStringLiteral("Registrati"));
    // The layout must be restored before the panel is added, or the panel would land inside the
    // registration tab's own layout.
    pageLayout = outer;
    pageLayout->addWidget(panel);
}
