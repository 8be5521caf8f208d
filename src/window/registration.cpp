/*
 * Builds the registration page and runs its four-step sign-up, with each step a button whose
 * lambda captures guarded pointers to the form's fields. Step one creates the account, writes the
 * profile under users/<uid> and asks for the verification mail. Step two only reports whether the
 * email is verified. Step three checks verification again and asks a server function for a code.
 * Step four submits the code, reads the user's server flag and, when that flag is true, makes the
 * server active and opens Home. All four steps share setStatus, which writes to the status label
 * only while the page that built it is still shown.
 */
#include "window/window.h"

#include "window/records.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

QString selectedServer(const QPointer<QComboBox> &servers)
{
    // Placeholder rows carry empty data, so the loading row or "Seleziona un server..." reads as
    // no selection; a destroyed box reads the same way.
    return servers ? servers->currentData(Qt::UserRole).toString().trimmed() : QString();
}

} // namespace

void Window::showRegistration(bool build)
{
    // With false, nothing is added to the page.
    if (!build)
        return;
    label(QStringLiteral("Registrazione VOMU Client"), QStringLiteral("heading"));
    label(QStringLiteral("Crea un account, verifica l'email e richiedi un codice personale per il "
                         "server selezionato."),
        QStringLiteral("subtitle"));
    const QPointer<QLineEdit> nameEdit = lineEdit(QStringLiteral("Nome visualizzato"));
    const QPointer<QLineEdit> emailEdit = lineEdit(QStringLiteral("Email"));
    const QPointer<QLineEdit> passwordEdit =
        lineEdit(QStringLiteral("Password (minimo 6 caratteri)"), true);
    const QPointer<QLineEdit> confirmEdit = lineEdit(QStringLiteral("Conferma password"), true);
    const QPointer<QComboBox> servers = serverSelector();
    const QPointer<QLineEdit> codeEdit =
        lineEdit(QStringLiteral("Codice di verifica ricevuto via email"));
    // Kept as a raw pointer only long enough to set the format; the lambdas hold the QPointer
    // below, which becomes null once the label is deleted.
    QLabel *statusWidget =
        label(QStringLiteral("1. Crea l'account.  2. Verifica l'email.  3. Richiedi il codice "
                             "server.  4. Conferma il codice."),
            QStringLiteral("subtitle"));
    // Replies put backend texts here.
    statusWidget->setTextFormat(Qt::PlainText);
    const QPointer<QLabel> statusLabel = statusWidget;

    // Replies outlive the form: boxes and sign-in happen wherever the user is, the status only
    // while the form is still the page shown.
    const QString page = currentPage;
    const auto setStatus = [this, statusLabel, page](const QString &text) {
        if (statusLabel && currentPage == page) {
            statusLabel->setText(text);
            scheduleTranslation(statusLabel);
        }
    };

    const auto createAccountStep = [this, nameEdit, emailEdit, passwordEdit, confirmEdit, servers,
                                       setStatus] {
        if (!emailEdit || !passwordEdit || !confirmEdit)
            return;
        const QString email = emailEdit->text().trimmed();
        const QString password = passwordEdit->text();
        const QString serverId = selectedServer(servers);
        // The password is neither trimmed nor checked beyond its length: "abcde" (5 characters) is
        // refused and "abcdef" accepted; the confirmation must match it exactly.
        if (!email.contains(QLatin1Char('@')) || password.size() <= 5
            || confirmEdit->text() != password || serverId.isEmpty()) {
            error(QStringLiteral("Controlla email, password (minimo 6 caratteri), conferma "
                                 "password e server."));
            return;
        }
        // The typed display name is read only once sign-up has succeeded, not at this point.
        firebase.registerAccount(email, password,
            [this, nameEdit, serverId, setStatus](const QJsonValue &, const QString &signUpError) {
                if (!signUpError.isEmpty()) {
                    error(signUpError);
                    return;
                }
                // The form may be gone by now; the profile then gets an empty name.
                const QString displayName = nameEdit ? nameEdit->text().trimmed() : QString();
                // The profile stores firebase.email rather than the typed address, and it keeps
                // the server id's case, while steps three and four send the id lowercased.
                firebase.database(QNetworkAccessManager::PutOperation,
                    records::userPath(firebase.localId),
                    records::userRecord(
                        displayName, firebase.email, serverId, QDateTime::currentMSecsSinceEpoch()),
                    [setStatus](const QJsonValue &, const QString &profileError) {
                        setStatus(profileError.isEmpty()
                                ? QStringLiteral("Account creato. Invia e verifica "
                                                 "l'email.")
                                : QStringLiteral("Account creato. Profilo: ") + profileError);
                    });
                // The mail request does not wait for the PUT's reply; whichever status callback
                // runs last leaves its text on the label.
                const FirebaseCallback emailSent = [this, setStatus](const QJsonValue &,
                                                       const QString &sendError) {
                    if (!sendError.isEmpty()) {
                        error(QStringLiteral("Invio email: ") + sendError);
                        return;
                    }
                    setStatus(QStringLiteral("Email inviata. Apri il link di verifica prima di "
                                             "richiedere il codice server."));
                };
                // Without an ID token the mail cannot be requested; the failure goes through
                // emailSent, so it is shown like a backend error.
                if (firebase.idToken.isEmpty()) {
                    emailSent(QJsonValue(), QStringLiteral("Effettua prima l'accesso."));
                    return;
                }
                firebase.send(QNetworkAccessManager::PostOperation,
                    firebase.authenticationUrl(QStringLiteral("/v1/accounts:sendOobCode")),
                    QJsonObject { { QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL") },
                        { QStringLiteral("idToken"), firebase.idToken } },
                    emailSent);
            });
    };

    const auto emailVerifiedStep = [this, setStatus] {
        firebase.checkVerifiedEmail(
            [this, setStatus](const QJsonValue &verified, const QString &checkError) {
                if (!checkError.isEmpty())
                    error(checkError);
                else if (records::isSet(verified))
                    setStatus(QStringLiteral("Email verificata. Ora richiedi il codice server."));
                else
                    error(QStringLiteral("Email non ancora verificata."));
            });
    };

    const auto serverCodeRequestStep = [this, servers, setStatus] {
        // Lowercased, so "Alpha" in the list is requested as "alpha"; step four lowercases the
        // same way, so the flag it reads sits at users/<uid>/servers/alpha.
        const QString serverId = selectedServer(servers).toLower();
        if (serverId.isEmpty()) {
            error(QStringLiteral("Seleziona un server."));
            return;
        }
        // Verification is checked again here because step two only reports it; the server function
        // is called only for a verified address.
        firebase.checkVerifiedEmail(
            [this, serverId, setStatus](const QJsonValue &verified, const QString &checkError) {
                if (!checkError.isEmpty()) {
                    error(checkError);
                    return;
                }
                if (!records::isSet(verified)) {
                    error(QStringLiteral("Verifica prima la tua email."));
                    return;
                }
                qDebug().noquote() << "VOMU requestVomuServerCode serverId=" << serverId
                                   << "uid=" << firebase.localId;
                firebase.callServerFunction(QStringLiteral("requestVomuServerCode"),
                    { { QStringLiteral("serverId"), serverId } },
                    [this, serverId, setStatus](const QJsonValue &, const QString &callError) {
                        if (!callError.isEmpty()) {
                            // One pass: a "%2" inside the id is not replaced again.
                            error(QStringLiteral("Richiesta codice per server '%1' fallita: "
                                                 "%2\nVerifica che il nome corrisponda al "
                                                 "server riconosciuto dalla Cloud Function.")
                                      .arg(serverId, callError));
                            return;
                        }
                        setStatus(QStringLiteral("Richiesta inviata. Controlla l'email per il "
                                                 "codice."));
                    });
            });
    };

    const auto serverCodeVerifyStep = [this, servers, codeEdit, setStatus] {
        const QString serverId = selectedServer(servers).toLower();
        // The code is trimmed, so spaces pasted around it do not reach the function.
        const QString code = codeEdit ? codeEdit->text().trimmed() : QString();
        if (serverId.isEmpty() || code.isEmpty()) {
            error(QStringLiteral("Inserisci server e codice."));
            return;
        }
        firebase.callServerFunction(QStringLiteral("verifyVomuServerCode"),
            { { QStringLiteral("serverId"), serverId }, { QStringLiteral("code"), code } },
            [this, serverId, setStatus](const QJsonValue &, const QString &callError) {
                if (!callError.isEmpty()) {
                    error(callError);
                    return;
                }
                // The user id is taken when the function replies, and the read below builds its
                // path from it.
                const QString userId = firebase.localId;
                firebase.get(records::userServerPath(userId, serverId),
                    [this, serverId, userId, setStatus](
                        const QJsonValue &flag, const QString &readError) {
                        if (!readError.isEmpty()) {
                            error(readError);
                            return;
                        }
                        // The flag belongs to the account that was held when it was
                        // read; never bind it to another one signed in meanwhile.
                        if (firebase.localId != userId)
                            return;
                        // A successful call without the flag set to true leaves the account on
                        // this page, with a status note rather than an error box.
                        if (!records::isSet(flag)) {
                            setStatus(
                                QStringLiteral("Codice elaborato, ma il server non risulta ancora "
                                               "autorizzato. Controlla il backend."));
                            return;
                        }
                        activeServer = serverId;
                        // The label shows the lowercased id, as stored in activeServer, not the
                        // list's display name.
                        accountLabel->setText(QStringLiteral("Account: ") + firebase.email
                            + QStringLiteral("\nServer: ") + activeServer);
                        updateNavigationAccess();
                        showPage(QStringLiteral("Home"));
                    });
            });
    };

    // The buttons are added after the form fields and the status label, in step order.
    button(QStringLiteral("1 · Crea account"), createAccountStep, true);
    button(QStringLiteral("2 · Ho verificato l'email"), emailVerifiedStep);
    button(QStringLiteral("3 · Richiedi codice server"), serverCodeRequestStep, true);
    button(QStringLiteral("4 · Verifica codice e accedi"), serverCodeVerifyStep, true);
    pageLayout->addStretch(0);
}
