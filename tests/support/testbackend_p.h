#pragma once

// Internals of TestBackend, shared by its files: testbackend.cpp (proxy, TLS, log, faults,
// holds), testbackend_auth.cpp, testbackend_database.cpp, testbackend_functions.cpp and
// testbackend_pictures.cpp (one per served host kind).

#include "testbackend.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "application/json"; // no header when empty
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When >= 0, that many filler bytes are streamed in place of body, never held in memory.
    qint64 fillerLength = -1;
    bool announceLength = true;
};

using Answer = std::function<void(const HttpReply &reply)>;

class ProxyServer : public QTcpServer
{
public:
    std::function<void(qintptr)> onConnection;

protected:
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

struct Fault
{
    enum Kind { Delay, CloseBefore, CloseMid, Canned };
    Kind kind = Delay;
    RequestMatch match;
    int times = 1;
    int ms = 0;
    HttpReply reply;
};

struct TestBackend::Private
{
    class Connection;
    // A parsed request with what the connection knows beyond the request itself.
    struct Incoming
    {
        RecordedRequest request;
        QString scheme; // "https" inside a TLS tunnel, else "http"
        int port = 443;
        QPointer<Connection> connection;

        QString url() const; // normalised, as pictures are keyed
    };

    explicit Private(TestBackend *q);
    ~Private();

    // Proxy and TLS: testbackend.cpp
    void accept(qintptr descriptor);
    bool configureTls(QSslSocket &socket, const QString &host);
    void incoming(const Incoming &in);
    void answer(const Incoming &in);
    void route(const Incoming &in, const Answer &answer);
    void connectionGone(Connection *connection);
    void recordFiller(const QString &key, qint64 sent, bool closedByClient);
    Fault &addFault(Fault::Kind kind, const RequestMatch &match, int times);

    // Authentication: testbackend_auth.cpp
    struct User
    {
        QString localId;
        QString email;
        QString password;
        bool emailVerified = false;
        qint64 createdAt = 0;
        qint64 lastLoginAt = 0;
        QStringList idTokens;
        QStringList refreshTokens;
    };
    void routeAuth(const Incoming &in, const Answer &answer);
    void forwardAuth(const Incoming &in, const Answer &answer);
    User &createUser(const QString &email, const QString &password);
    void issueTokens(User &user);
    User *userByIdToken(const QString &token);
    User *userByEmail(const QString &email);

    // Realtime Database: testbackend_database.cpp
    HttpReply routeDatabase(const RecordedRequest &request);
    QString nextPushId();

    // Callable functions: testbackend_functions.cpp
    HttpReply routeFunctions(const RecordedRequest &request);

    // Pictures: testbackend_pictures.cpp
    struct Picture
    {
        HttpReply reply;
    };
    HttpReply routePicture(const Incoming &in) const;

    TestBackend *q;
    ProxyServer server;
    QList<Connection *> connections;
    QNetworkProxy previousProxy;
    QSslConfiguration previousSsl;
    QSet<QString> untrustedHosts;

    QList<RecordedRequest> log;
    QList<Fault> faults;
    QList<RequestMatch> holds;
    QList<Incoming> held;

    QHash<QString, User> users; // by localId
    QHash<QString, QString> idTokenOwners; // token -> localId
    QHash<QString, QString> refreshTokenOwners;
    QStringList verificationEmails;
    QUrl authForward;
    std::unique_ptr<QNetworkAccessManager> forwarder;

    QJsonValue tree; // null, a scalar or a non-empty object; arrays are kept as objects
    QList<QStringList> readDenied;
    QList<QStringList> writeDenied;
    bool requireAuth = false;
    qint64 lastPushTime = 0;
    QByteArray lastPushRandom;

    QHash<QString, QString> serverCodes; // localId + '\n' + lower-cased server id -> code

    QHash<QString, Picture> pictures; // by Incoming::url() form
    struct FillerStats
    {
        qint64 sent = 0;
        bool closedByClient = false;
    };
    QHash<QString, FillerStats> fillerStats;
};

// One client connection to the proxy: the CONNECT exchange, then TLS (or plain HTTP) and
// HTTP/1.1 requests answered one at a time, in order.
class TestBackend::Private::Connection : public QObject
{
public:
    Connection(Private *backend, qintptr descriptor);
    ~Connection() override;

    void send(const HttpReply &reply, bool cutMidway = false);
    void closeNow();
    void hangUp(); // closes at once, dropping anything unsent
    bool isOpen() const;

private:
    void readClient();
    void readProxyRequest();
    void processBuffer();
    bool takeRequest(Incoming &incoming);
    void writeHead(const HttpReply &reply, qint64 length);
    void pumpFiller();
    void finishReply();
    void clientGone();

    Private *backend;
    QSslSocket socket;
    enum class Phase { Proxy, Handshake, Http, Closed } phase = Phase::Proxy;
    bool tls = false;
    QString tunnelHost;
    int tunnelPort = 0;
    QByteArray buffer;
    bool busy = false;
    bool closeAfterReply = false;
    bool closingOurselves = false;
    bool gone = false;
    // Filler streaming
    bool streaming = false;
    bool cutAfterFiller = false;
    qint64 fillerLeft = 0;
    qint64 fillerQueued = 0;
    QString fillerKey; // the request's URL, as pictures are keyed
};

// Shared helpers
namespace testbackend {
QString urlKey(const QUrl &url);
QStringList segments(const QString &path);
QByteArray jsonText(const QJsonValue &value); // compact; scalars too
bool parseJson(const QByteArray &text, QJsonValue *value);
QJsonValue valueAt(const QJsonValue &root, const QStringList &path);
QJsonValue withValueAt(const QJsonValue &root, const QStringList &path, const QJsonValue &value);
QJsonValue normalized(const QJsonValue &value);
QJsonValue rendered(const QJsonValue &value);
HttpReply jsonReply(int status, const QByteArray &body);
QString randomText(int length, const char *alphabet);
} // namespace testbackend
