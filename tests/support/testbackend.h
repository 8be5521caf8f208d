#pragma once

// The project's in-process stand-in for the hosted backend. It is an HTTP CONNECT proxy on
// 127.0.0.1 that terminates TLS itself with certificates of a test CA, so the client keeps
// its real https URLs and its certificate checks; only this process trusts the CA.
//
// Hosts it serves (by Host header):
//   identitytoolkit.googleapis.com   Authentication REST v1
//   *.firebaseio.com                 Realtime Database REST (one JSON tree)
//   *.cloudfunctions.net             requestVomuServerCode, verifyVomuServerCode
//   any other host                   pictures (blobs by URL), 404 when unknown

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

struct RecordedRequest
{
    QByteArray method; // "GET", "POST", ...
    QString host; // lower-case, without port
    QString path; // as sent on the wire, still percent-encoded
    QString query; // as sent, without '?'; empty when none
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QString decodedPath() const; // path percent-decoded
    QString queryItem(const QString &name) const; // decoded value, empty when absent
    bool hasQueryItem(const QString &name) const;
    QJsonValue json() const; // body parsed as JSON (undefined when not JSON)
};

// Which requests a fault or hold applies to. Empty members match anything; host matches by
// suffix ("firebaseio.com"), path by prefix of the decoded path ("/users/").
struct RequestMatch
{
    QByteArray method;
    QString host;
    QString path;

    bool matches(const RecordedRequest &request) const;
};

class TestBackend : public QObject
{
public:
    // Starts the proxy, makes it the application proxy and adds the test CA to the default
    // TLS configuration; the destructor restores both.
    TestBackend();
    ~TestBackend() override;

    quint16 port() const;

    // Values of tests/data/firebase.json, which the test executables embed.
    static QString apiKey();
    static QString databaseUrl(); // "https://vomu-test-default-rtdb.firebaseio.com"
    static QString functionsBaseUrl(); // the test executables' functions base URL

    // --- Realtime Database ---------------------------------------------------------------
    // path: "" or "/" for the root, "users/u1/mail" etc. (decoded keys). Null removes.
    QJsonValue data(const QString &path = {}) const;
    void setData(const QString &path, const QJsonValue &value);
    // Reads or writes at or below the prefix answer 401 {"error" : "Permission denied"}.
    void denyRead(const QString &pathPrefix);
    void denyWrite(const QString &pathPrefix);
    // When true, database requests without a valid auth token are refused (default false:
    // public nodes like "publicServers" are readable without a token).
    void setRequireAuth(bool required);

    // --- Authentication --------------------------------------------------------------------
    // Creates an account directly; returns its localId.
    QString addUser(const QString &email, const QString &password, bool emailVerified = false);
    void setEmailVerified(const QString &localId, bool verified);
    QString localIdOf(const QString &email) const; // empty when unknown
    // Tokens issued so far for that user (the newest last).
    QStringList idTokensOf(const QString &localId) const;
    QStringList refreshTokensOf(const QString &localId) const;
    // Verification e-mails requested (VERIFY_EMAIL), as the e-mail addresses.
    QStringList verificationEmails() const;
    // When set, the Authentication host is forwarded to this plain-HTTP base instead of being
    // served here (the official emulator: "http://127.0.0.1:9099"); the database accepts the
    // ID tokens it issues.
    void forwardAuthenticationTo(const QUrl &emulatorBase);

    // --- Callable functions ----------------------------------------------------------------
    // The code issued to that user for that server by requestVomuServerCode; empty when none.
    QString serverCode(const QString &localId, const QString &serverId) const;

    // --- Pictures --------------------------------------------------------------------------
    void setPicture(const QUrl &url, const QByteArray &body,
        const QByteArray &contentType = "image/png", int status = 200);
    void setRedirect(const QUrl &from, const QUrl &to, int status = 302);
    // Serves url with an announced Content-Length of length bytes of filler (no memory held);
    // bytesSent() tells how much actually went out before the client closed.
    void setHugePicture(const QUrl &url, qint64 length, bool announceLength = true);
    qint64 bytesSent(const QUrl &url) const;
    bool connectionClosedByClient(const QUrl &url) const;

    // --- Request log -----------------------------------------------------------------------
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const RequestMatch &match) const;
    int count(const RequestMatch &match) const;
    void clearRequests();
    // Waits (spinning the event loop) until count(match) >= n.
    bool waitForRequests(const RequestMatch &match, int n = 1, int timeoutMs = 5000);

    // --- Faults and holds for the next matching requests -----------------------------------
    // Each applies to the next `times` requests that match, then is used up.
    void delayNext(const RequestMatch &match, int ms, int times = 1);
    // Qt resends up to 3 times when a connection closes before any reply byte, but not while
    // its previous request to that host failed with no success since: pass times = 1 then.
    void closeBeforeReply(const RequestMatch &match, int times = 4);
    void closeMidReply(const RequestMatch &match, int times = 1);
    void replyNext(const RequestMatch &match, int status, const QByteArray &body,
        const QByteArray &contentType = "application/json", int times = 1);
    void hugeReplyNext(const RequestMatch &match, qint64 length, int times = 1);
    // Canned bodies in the real services' formats, for replyNext.
    static QByteArray authErrorReply(const QString &message, int code = 400);
    static QByteArray databaseErrorReply(const QString &message);
    static QByteArray functionErrorReply(const QString &message, const QString &status);
    static QByteArray notJsonReply();
    // Drops every fault that is still waiting for its request.
    void clearFaults();
    // TLS for that host is served with a certificate from a CA that nobody trusts.
    void useUntrustedCertificate(const QString &host, bool untrusted = true);

    // Holding: matching requests are kept unanswered until released, so a test can change
    // page before the reply arrives. hold() applies until release; release answers all
    // requests held so far (in order) and stops holding that match.
    void hold(const RequestMatch &match);
    int heldCount() const;
    bool waitForHeld(int n = 1, int timeoutMs = 5000);
    void release(const RequestMatch &match = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};
