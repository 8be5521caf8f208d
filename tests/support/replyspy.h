#pragma once

// The test side of FirebaseCallback. ReplySpy records the calls of the callbacks it hands out;
// SecretWatch keeps every log line and, with the error texts that any spy received, tells
// whether one of them shows a secret.

#include "backend/firebase.h"
#include "testbackend.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>

class ReplySpy
{
public:
    struct Call
    {
        QJsonValue value;
        QString error;
    };

    // Every callback handed out records into this spy.
    FirebaseCallback callback() const
    {
        return [calls = calls](const QJsonValue &value, const QString &error) {
            calls->append({ value, error });
            shownTexts().append(error);
            const QJsonObject object = value.toObject();
            for (const char *member : { "idToken", "refreshToken" })
                receivedSecrets().append(object.value(QLatin1String(member)).toString());
        };
    }

    int count() const { return int(calls->size()); }
    bool wait(int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([this] { return !calls->isEmpty(); }, timeoutMs);
    }
    // Of the first call; undefined before it.
    QJsonValue value() const
    {
        return calls->isEmpty() ? QJsonValue::Undefined : calls->first().value;
    }
    QString error() const { return calls->isEmpty() ? QString() : calls->first().error; }

    // Error texts and tokens that any spy of the process received, for SecretWatch.
    static QStringList &shownTexts()
    {
        static QStringList texts;
        return texts;
    }
    static QStringList &receivedSecrets()
    {
        static QStringList secrets;
        return secrets;
    }

private:
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
};

// Keeps every log line while it lives (and passes each on). Create it once a test run has
// started: Qt Test installs its own message handler then.
class SecretWatch
{
public:
    SecretWatch() { previous() = qInstallMessageHandler(&SecretWatch::record); }
    ~SecretWatch() { qInstallMessageHandler(previous()); }
    SecretWatch(const SecretWatch &) = delete;
    SecretWatch &operator=(const SecretWatch &) = delete;

    // The first error text or log line since the last call that shows the API key, a token
    // that went over the wire or came back in a reply, or a URL query; empty when none does.
    QString leak(const TestBackend &backend)
    {
        QStringList secrets { TestBackend::apiKey() };
        secrets += ReplySpy::receivedSecrets();
        for (const RecordedRequest &request : backend.requests()) {
            secrets << request.queryItem(QStringLiteral("auth"))
                    << request.queryItem(QStringLiteral("key"))
                    << request.json().toObject().value(QStringLiteral("idToken")).toString();
            const QByteArray authorization = request.headers.value("authorization");
            if (authorization.startsWith("Bearer "))
                secrets << QString::fromUtf8(authorization.mid(7));
        }
        // Short values could match ordinary words; every real secret is long.
        secrets.removeIf([](const QString &secret) { return secret.size() < 8; });

        static const QRegularExpression query(
            QStringLiteral("(\\b(auth|key)=)|([A-Za-z]+://\\S*\\?\\S)"));
        QString found;
        const auto check = [&](const QString &kind, const QStringList &texts) {
            for (QString text : texts) {
                bool shown = text.contains(query);
                for (const QString &secret : std::as_const(secrets)) {
                    shown = shown || text.contains(secret);
                    text.replace(secret, QStringLiteral("<secret>"));
                }
                if (shown && found.isEmpty())
                    found = kind + QStringLiteral(" shows a secret or a URL query: ") + text;
            }
        };
        check(QStringLiteral("error text"), ReplySpy::shownTexts());
        check(QStringLiteral("log line"), lines());
        ReplySpy::shownTexts().clear();
        ReplySpy::receivedSecrets().clear();
        lines().clear();
        return found;
    }

private:
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines().append(message);
        if (previous())
            previous()(type, context, message);
    }
};

// A test backend that also watches what is shown while it runs: make one per test function.
class CheckedBackend : public TestBackend
{
public:
    // The first error text or log line since construction that shows a secret; empty when none.
    QString leak() { return watch.leak(*this); }

private:
    SecretWatch watch;
};

// A CheckedBackend made fresh for each test function: start() from init(), finish() from
// cleanup(), which fails the test when something shown during it leaked a secret.
class FreshBackend
{
public:
    void start() { current = std::make_unique<CheckedBackend>(); }
    void finish()
    {
        const QString leak = current->leak();
        current.reset();
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }
    CheckedBackend &operator*() const { return *current; }
    CheckedBackend *operator->() const { return current.get(); }

private:
    std::unique_ptr<CheckedBackend> current;
};

// Creates the account and signs the client in through the backend; true when a token came.
inline bool signInClient(Firebase &firebase, TestBackend &backend,
    const QString &email = QStringLiteral("viaggiatore@example.com"),
    const QString &password = QStringLiteral("segreto123"))
{
    backend.addUser(email, password);
    ReplySpy spy;
    firebase.login(email, password, spy.callback());
    return spy.wait() && spy.error().isEmpty() && !firebase.idToken.isEmpty();
}

// True when, besides a probe sent now, no request reached the backend: proves that an
// operation refused at once sent nothing.
inline bool sentNothingElse(Firebase &firebase, const TestBackend &backend)
{
    ReplySpy probe;
    firebase.send(QNetworkAccessManager::GetOperation,
        QUrl(TestBackend::databaseUrl() + QStringLiteral("/probe.json")), QJsonValue(),
        probe.callback());
    if (!probe.wait())
        return false;
    const QList<RecordedRequest> requests = backend.requests();
    return requests.size() == 1 && requests.first().path == QStringLiteral("/probe.json");
}
