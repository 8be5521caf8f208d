#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Result of every backend operation: the decoded reply and an error text that is empty on
// success and otherwise ready to show. Called exactly once; at once for failures found
// before anything is sent.
using FirebaseCallback = std::function<void(const QJsonValue &value, const QString &error)>;

// The callable functions' base URL ("https://…/"), compiled into each executable by the build;
// empty when the build was given none.
extern const char vomuFunctionsBaseUrl[];

class Firebase : public QObject
{
public:
    explicit Firebase(QObject *parent = nullptr);
    ~Firebase() override;

    bool ready() const;

    // Transport: transport.cpp
    void send(QNetworkAccessManager::Operation operation, QUrl url, QJsonValue value,
        FirebaseCallback callback);

    // Realtime Database: database.cpp
    void database(QNetworkAccessManager::Operation operation, QString path, QJsonValue value,
        FirebaseCallback callback);
    void get(const QString &path, FirebaseCallback callback);
    void put(const QString &path, QJsonValue value, FirebaseCallback callback);

    // Authentication: auth.cpp
    void login(const QString &email, const QString &password, FirebaseCallback callback);
    void registerAccount(const QString &email, const QString &password, FirebaseCallback callback);
    void checkVerifiedEmail(FirebaseCallback callback);
    // The Authentication URL of path ("/v1/accounts:sendOobCode"), carrying the API key; for
    // requests sent through send(), such as the verification e-mail.
    QUrl authenticationUrl(const QString &path) const;

    // Callable functions: functions.cpp
    void callServerFunction(
        const QString &name, const QJsonObject &data, FirebaseCallback callback);

    // Sign-in state
    QString localId;
    QString email;
    QString idToken;
    QString refreshToken;
    // Embedded configuration
    QString apiKey;
    QString databaseUrl;

    QNetworkAccessManager network;
};
