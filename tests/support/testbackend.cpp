/*
 * Runs a fake backend as an HTTP proxy on localhost. It is installed as the application proxy,
 * with the test CA added to the default TLS configuration, and both are put back on destruction.
 * Each accepted socket becomes a Connection that reads a CONNECT, serves port 80 tunnels in plain
 * text and others over TLS with a leaf certificate for the named host, then parses HTTP requests
 * one at a time. Each request is logged, then held, faulted or routed by host. Replies are written
 * back whole, cut short, or streamed as generated filler whose progress is recorded per URL.
 */
#include "testbackend.h"
#include "testbackend_p.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

using namespace testbackend;

namespace {

// Certificates come from the build folder (made by testcerts.cmake); leaves for hosts
// without a prepared one are signed on first use with the openssl command.
struct CertStore
{
    // Set only when both the leaf key and the CA loaded; until then each loadCerts call tries the
    // files again.
    bool loaded = false;
    // One EC key serves every leaf, prepared or signed on demand, and configureTls installs it as
    // the private key.
    QSslKey leafKey;
    QSslCertificate ca;
    QHash<QString, QSslCertificate> leaves; // "trusted/host" or "untrusted/host"
};

CertStore &certStore()
{
    static CertStore store;
    return store;
}

QString certDir()
{
    return QStringLiteral(VOMU_TEST_CERT_DIR);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool loadCerts()
{
    CertStore &store = certStore();
    if (store.loaded)
        return true;
    store.leafKey = QSslKey(readFile(certDir() + u"/leaf.key"_qs), QSsl::Ec);
    store.ca = QSslCertificate(readFile(certDir() + u"/ca.pem"_qs));
    // A missing or unreadable file yields a null key or certificate, so loaded stays false.
    store.loaded = !store.leafKey.isNull() && !store.ca.isNull();
    if (!store.loaded)
        qWarning("TestBackend: test certificates missing in %s", qPrintable(certDir()));
    return store.loaded;
}

// Guards the host that goes into openssl arguments and file names. Only lower-case letters,
// digits, dots, dashes and colons are allowed, up to 253 characters, so no slash or space gets
// through. Colons let IPv6 addresses pass.
bool isPlainHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'
            || c == u':';
    });
}

QSslCertificate leafCertificate(const QString &host, bool untrusted)
{
    CertStore &store = certStore();
    // Trusted and untrusted leaves for one host are cached under separate names.
    const QString name = (untrusted ? u"untrusted/"_qs : u"trusted/"_qs) + host;
    if (store.leaves.contains(name))
        return store.leaves.value(name);

    QSslCertificate certificate;
    const QString prepared = certDir() + u"/hosts/"_qs + host + u".pem"_qs;
    // A prepared file serves only trusted leaves; untrusted ones are always signed here by the
    // untrusted CA.
    if (!untrusted && QFile::exists(prepared)) {
        certificate = QSslCertificate(readFile(prepared));
    } else {
        const QString ca = certDir() + (untrusted ? u"/untrusted-ca"_qs : u"/ca"_qs);
        // An IP literal gets an IP subjectAltName instead of a DNS one, so the client's host check
        // can match it.
        const bool isAddress = !QHostAddress(host).isNull();
        QProcess openssl;
        openssl.start(QStringLiteral(VOMU_TEST_OPENSSL),
            { u"req"_qs, u"-new"_qs, u"-x509"_qs, u"-config"_qs, certDir() + u"/openssl.cnf"_qs,
                u"-extensions"_qs, u"leaf"_qs, u"-key"_qs, certDir() + u"/leaf.key"_qs, u"-CA"_qs,
                ca + u".pem"_qs, u"-CAkey"_qs, ca + u".key"_qs, u"-subj"_qs, u"/CN="_qs + host,
                u"-addext"_qs,
                (isAddress ? u"subjectAltName=IP:"_qs : u"subjectAltName=DNS:"_qs) + host,
                u"-days"_qs, u"3650"_qs });
        // A signing that fails or runs past 20 seconds returns a null certificate, which is not
        // cached, so the next tunnel to that host tries again.
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
            qWarning("TestBackend: openssl could not sign a certificate for %s: %s",
                qPrintable(host), openssl.readAllStandardError().constData());
            return QSslCertificate();
        }
        // No output file is named, so the certificate is read from openssl's standard output.
        certificate = QSslCertificate(openssl.readAllStandardOutput());
    }
    if (!certificate.isNull())
        store.leaves.insert(name, certificate);
    return certificate;
}

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases {
        { 200, "OK" },
        { 204, "No Content" },
        { 301, "Moved Permanently" },
        { 302, "Found" },
        { 303, "See Other" },
        { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 409, "Conflict" },
        { 429, "Too Many Requests" },
        { 500, "Internal Server Error" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
    };
    // Codes missing from the table get the generic phrase "Status".
    return phrases.value(status, "Status");
}

int defaultPort(const QString &scheme)
{
    return scheme == u"https"_qs ? 443 : 80;
}

} // namespace

// --- Shared helpers ----------------------------------------------------------------------

namespace testbackend {

QString urlKey(const QUrl &url)
{
    QUrl key = url.adjusted(QUrl::RemoveFragment);
    if (key.port() == defaultPort(key.scheme()))
        key.setPort(-1);
    if (key.path().isEmpty())
        key.setPath(QStringLiteral("/"));
    return key.toString(QUrl::FullyEncoded);
}

QStringList segments(const QString &path)
{
    // Empty segments are skipped, so "/a//b/" gives "a" and "b".
    return path.split(u'/', Qt::SkipEmptyParts);
}

QByteArray jsonText(const QJsonValue &value)
{
    // An undefined value has no JSON text, so it is written as null.
    if (value.isUndefined())
        return "null";
    // The array wrapper lets a scalar be serialised; the outer brackets are then cut, e.g. "[5]"
    // becomes "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool parseJson(const QByteArray &text, QJsonValue *value)
{
    // Wrapping lets scalars through, which QJsonDocument alone refuses.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "\n]", &error);
    // Text holding two values, such as "1,2", parses to two elements and is refused, as is empty
    // text, which gives none.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return false;
    *value = document.array().first();
    return true;
}

HttpReply jsonReply(int status, const QByteArray &body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

QString randomText(int length, const char *alphabet)
{
    const int size = int(qstrlen(alphabet));
    QString text;
    for (int i = 0; i < length; ++i)
        text += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(size)]);
    return text;
}

} // namespace testbackend

// --- RecordedRequest, RequestMatch -------------------------------------------------------

QString RecordedRequest::decodedPath() const
{
    // The path is stored percent-encoded as received; path matching uses this decoded form.
    return QUrl::fromPercentEncoding(path.toUtf8());
}

QString RecordedRequest::queryItem(const QString &name) const
{
    // A missing item and an item with no value both give an empty string; hasQueryItem tells them
    // apart.
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

bool RecordedRequest::hasQueryItem(const QString &name) const
{
    return QUrlQuery(query).hasQueryItem(name);
}

QJsonValue RecordedRequest::json() const
{
    // Stays undefined when the body is not exactly one JSON value, since parseJson leaves it
    // untouched on failure.
    QJsonValue value(QJsonValue::Undefined);
    parseJson(body, &value);
    return value;
}

bool RequestMatch::matches(const RecordedRequest &request) const
{
    // Empty fields match anything. The host matches by suffix, so "firebaseio.com" covers every
    // database host, and the path matches by decoded prefix.
    return (method.isEmpty() || method.toUpper() == request.method)
        && (host.isEmpty() || request.host.endsWith(host.toLower()))
        && (path.isEmpty() || request.decodedPath().startsWith(path));
}

namespace {
// Compares the fields exactly as given, without the case folding of matches.
bool sameMatch(const RequestMatch &a, const RequestMatch &b)
{
    return a.method == b.method && a.host == b.host && a.path == b.path;
}
} // namespace

// Rebuilds the absolute URL in urlKey form, naming the port only when it differs from the scheme's
// default.
QString TestBackend::Private::Incoming::url() const
{
    QString text = scheme + u"://"_qs + request.host;
    if (port != defaultPort(scheme))
        text += u':' + QString::number(port);
    text += request.path;
    if (!request.query.isEmpty())
        text += u'?' + request.query;
    return urlKey(QUrl::fromEncoded(text.toUtf8()));
}

// --- Connection --------------------------------------------------------------------------

TestBackend::Private::Connection::Connection(Private *backend, qintptr descriptor)
    : backend(backend)
{
    socket.setSocketDescriptor(descriptor);
    connect(&socket, &QSslSocket::readyRead, this, &Connection::readClient);
    // After the handshake, bytes already buffered are parsed without waiting for another
    // readyRead.
    connect(&socket, &QSslSocket::encrypted, this, [this] {
        phase = Phase::Http;
        processBuffer();
    });
    // Both write signals refill the filler stream, since the encrypted buffer drains after the
    // plain one.
    connect(&socket, &QSslSocket::bytesWritten, this, &Connection::pumpFiller);
    connect(&socket, &QSslSocket::encryptedBytesWritten, this, &Connection::pumpFiller);
    connect(&socket, &QSslSocket::disconnected, this, &Connection::clientGone);
    connect(&socket, &QSslSocket::errorOccurred, this, [this] {
        // A client that refuses the certificate ends here, as does one that hangs up.
        if (socket.state() != QAbstractSocket::ConnectedState)
            clientGone();
        else if (phase == Phase::Handshake)
            closeNow();
    });
}

TestBackend::Private::Connection::~Connection()
{
    // Cutting signals first keeps abort from running clientGone on a connection being destroyed.
    QObject::disconnect(&socket, nullptr, this, nullptr);
    socket.abort();
}

bool TestBackend::Private::Connection::isOpen() const
{
    return phase != Phase::Closed;
}

void TestBackend::Private::Connection::readClient()
{
    buffer += socket.readAll();
    if (phase == Phase::Proxy)
        readProxyRequest();
    else if (phase == Phase::Http)
        processBuffer();
}

void TestBackend::Private::Connection::readProxyRequest()
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // Waits for the whole CONNECT head; partial bytes stay in the buffer.
    if (end < 0)
        return;
    // Only the first line is split, e.g. "CONNECT h:443 HTTP/1.1" gives three parts.
    const QList<QByteArray> parts = buffer.left(buffer.indexOf("\r\n")).split(' ');
    if (parts.size() != 3 || parts.at(0) != "CONNECT") {
        // A plain http request sent to the proxy itself, in absolute form.
        phase = Phase::Http;
        processBuffer();
        return;
    }
    // Drops the CONNECT head, so the buffer holds only what the client sends through the tunnel.
    buffer.remove(0, end + 4);
    const QByteArray authority = parts.at(1);
    // The last colon separates the port, so "[::1]:443" gives host "::1" and port 443.
    const qsizetype colon = authority.lastIndexOf(':');
    tunnelHost = QString::fromLatin1(authority.left(colon)).toLower();
    if (tunnelHost.startsWith(u'[') && tunnelHost.endsWith(u']'))
        tunnelHost = tunnelHost.mid(1, tunnelHost.size() - 2);
    tunnelPort = authority.mid(colon + 1).toInt();

    // A tunnel to port 80 carries plain http, so no TLS is set up.
    if (tunnelPort == 80) {
        socket.write("HTTP/1.1 200 Connection established\r\n\r\n");
        phase = Phase::Http;
        processBuffer();
        return;
    }
    // Checking the host before configureTls keeps other characters out of the openssl call. A 502
    // with close tells the client the tunnel failed.
    if (!isPlainHostName(tunnelHost) || !backend->configureTls(socket, tunnelHost)) {
        socket.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        closeNow();
        return;
    }
    socket.write("HTTP/1.1 200 Connection established\r\n\r\n");
    tls = true;
    // Requests are parsed only after the encrypted signal moves the phase to Http.
    phase = Phase::Handshake;
    socket.startServerEncryption();
}

void TestBackend::Private::Connection::processBuffer()
{
    // Handles one request at a time. busy stays set until its reply ends, so pipelined requests
    // wait in the buffer and replies go out in order.
    while (phase == Phase::Http && !busy) {
        Incoming incoming;
        if (!takeRequest(incoming))
            return;
        busy = true;
        // The answer may come within this call, clearing busy through finishReply, or later, as
        // when held or delayed.
        backend->incoming(incoming);
    }
}

bool TestBackend::Private::Connection::takeRequest(Incoming &incoming)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // An incomplete head leaves the buffer untouched for the next read.
    if (end < 0)
        return false;
    // Lines split on LF keep their CR, which trimmed removes from the names and values.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    QMap<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Lines with no colon, or with one at the start, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        // Repeated headers are joined, e.g. two Accept lines "a" and "b" give "a, b".
        headers.insert(name, headers.contains(name) ? headers.value(name) + ", " + value : value);
    }
    // A missing Content-Length gives 0, meaning no body.
    const qint64 length = headers.value("content-length").toLongLong();
    // Waits for the whole body too, leaving the buffer as it is.
    if (buffer.size() < end + 4 + length)
        return false;
    RecordedRequest &request = incoming.request;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);

    request.method = requestLine.value(0);
    request.headers = headers;
    QByteArray target = requestLine.value(1);
    QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
    QByteArray authority = headers.value("host");
    const qsizetype schemeEnd = target.indexOf("://");
    if (schemeEnd > 0 && !target.startsWith('/')) {
        scheme = QString::fromLatin1(target.left(schemeEnd)).toLower();
        target = target.mid(schemeEnd + 3);
        const qsizetype slash = target.indexOf('/');
        // A Host header, when sent, takes precedence over the authority in the target.
        if (authority.isEmpty())
            authority = slash < 0 ? target : target.left(slash);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? target : target.left(question));
    request.query = question < 0 ? QString() : QString::fromLatin1(target.mid(question + 1));

    // Inside a tunnel the port comes from CONNECT; otherwise it comes from the scheme, unless the
    // authority names one.
    int port = tunnelPort > 0 ? tunnelPort : defaultPort(scheme);
    QString host = QString::fromLatin1(authority).toLower();
    const qsizetype colon = host.lastIndexOf(u':');
    // A colon before a closing bracket belongs to an IPv6 address. So "[::1]" keeps its colons,
    // while "[::1]:8443" gives port 8443.
    if (colon > 0 && !host.endsWith(u']')) {
        port = host.mid(colon + 1).toInt();
        host.truncate(colon);
    }
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // With neither a Host header nor an absolute target, the tunnel's host is used.
    request.host = host.isEmpty() ? tunnelHost : host;

    incoming.scheme = scheme;
    incoming.port = port;
    incoming.connection = this;
    // Filler progress for this request is recorded under its normalised URL.
    fillerKey = incoming.url();
    closeAfterReply =
        requestLine.value(2) == "HTTP/1.0" || headers.value("connection").toLower() == "close";
    return true;
}

void TestBackend::Private::Connection::writeHead(const HttpReply &reply, qint64 length)
{
    // reasonPhrase always yields a phrase, so unlisted codes still form a status line.
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A negative length leaves out Content-Length, so the client reads the body until the
    // connection closes.
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (closeAfterReply)
        head += "Connection: close\r\n";
    socket.write(head + "\r\n");
}

void TestBackend::Private::Connection::send(const HttpReply &reply, bool cutMidway)
{
    // Drops a reply for a closed connection, or one with no request outstanding, such as a second
    // reply to the same request.
    if (phase != Phase::Http || !busy)
        return;
    // A non-negative fillerLength asks for a generated body streamed in chunks in place of
    // reply.body.
    if (reply.fillerLength >= 0) {
        if (!reply.announceLength)
            closeAfterReply = true; // the end of the body is the end of the connection
        writeHead(reply, reply.announceLength ? reply.fillerLength : -1);
        // Cutting midway sends half the filler, e.g. 10000000 bytes becomes 5000000, then closes
        // instead of finishing.
        fillerLeft = cutMidway ? reply.fillerLength / 2 : reply.fillerLength;
        fillerQueued = 0;
        cutAfterFiller = cutMidway;
        streaming = true;
        // Resets the recorded progress before the first chunk.
        backend->recordFiller(fillerKey, 0, false);
        pumpFiller();
        return;
    }
    writeHead(reply, reply.body.size());
    if (cutMidway) {
        // Half the body then a close, so the client gets less than its Content-Length announced.
        socket.write(reply.body.left(reply.body.size() / 2));
        closeNow();
        return;
    }
    socket.write(reply.body);
    finishReply();
}

void TestBackend::Private::Connection::pumpFiller()
{
    if (!streaming)
        return;
    // The same 64 KiB block is reused for every write.
    static const QByteArray chunk(64 * 1024, 'v');
    const auto pending = [this] { return socket.bytesToWrite() + socket.encryptedBytesToWrite(); };
    // At most four chunks, 256 KiB, wait unsent at once; later bytesWritten signals pump the rest.
    while (fillerLeft > 0 && pending() < 4 * chunk.size()) {
        const qint64 size = std::min<qint64>(fillerLeft, chunk.size());
        socket.write(chunk.constData(), size);
        fillerLeft -= size;
        fillerQueued += size;
    }
    // Records what has left the socket's buffers: queued bytes minus those still pending, never
    // below zero.
    backend->recordFiller(fillerKey, std::max<qint64>(0, fillerQueued - pending()), false);
    // The reply ends only once all filler is queued and both buffers have drained.
    if (fillerLeft > 0 || pending() > 0)
        return;
    streaming = false;
    if (cutAfterFiller)
        closeNow();
    else
        finishReply();
}

void TestBackend::Private::Connection::finishReply()
{
    if (closeAfterReply) {
        closeNow();
        return;
    }
    busy = false;
    // The next buffered request is processed from the event loop rather than inside send, so a
    // synchronous answer does not recurse into processBuffer.
    QTimer::singleShot(0, this, [this] { processBuffer(); });
}

void TestBackend::Private::Connection::closeNow()
{
    // Repeated calls do nothing once closed.
    if (phase == Phase::Closed)
        return;
    // Marks the close as ours, so clientGone records closedByClient as false.
    closingOurselves = true;
    streaming = false;
    phase = Phase::Closed;
    socket.disconnectFromHost();
    // If the socket is already unconnected, clientGone runs here; its gone flag stops a second run
    // when disconnected also fires.
    if (socket.state() == QAbstractSocket::UnconnectedState)
        clientGone();
}

void TestBackend::Private::Connection::hangUp()
{
    // No TLS close_notify: Qt counts that as a second close and resends fewer times.
    closingOurselves = true;
    streaming = false;
    phase = Phase::Closed;
    // abort discards unsent data at once, so the client gets no response bytes.
    socket.abort();
    clientGone();
}

void TestBackend::Private::Connection::clientGone()
{
    // Runs once per connection, whether reached from disconnected, errorOccurred, closeNow or
    // hangUp.
    if (gone)
        return;
    gone = true;
    if (streaming) {
        // Bytes still buffered never reached the client, so they are subtracted from the queued
        // count.
        const qint64 unsent = socket.bytesToWrite() + socket.encryptedBytesToWrite();
        backend->recordFiller(
            fillerKey, std::max<qint64>(0, fillerQueued - unsent), !closingOurselves);
        streaming = false;
    }
    phase = Phase::Closed;
    // The backend deletes the connection with deleteLater, so it stays valid until this handler
    // returns.
    backend->connectionGone(this);
}

// --- Private -----------------------------------------------------------------------------

TestBackend::Private::Private(TestBackend *q)
    : q(q)
{
    // Missing certificates only produce a warning here; TLS tunnels then fail in configureTls with
    // a 502.
    loadCerts();
    // The listening socket itself must not go through the application proxy set below.
    server.setProxy(QNetworkProxy::NoProxy);
    server.onConnection = [this](qintptr descriptor) { accept(descriptor); };
    // Port 0 lets the system pick a free port, which serverPort reads back.
    if (!server.listen(QHostAddress::LocalHost, 0))
        qWarning("TestBackend: cannot listen: %s", qPrintable(server.errorString()));

    previousProxy = QNetworkProxy::applicationProxy();
    // Every network access that uses the application proxy now reaches this server, whatever host
    // it names.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.serverPort()));
    previousSsl = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previousSsl;
    // Adding the test CA to the default configuration makes clients trust the leaves signed from
    // it.
    trusting.addCaCertificate(certStore().ca);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TestBackend::Private::~Private()
{
    // Proxy and TLS defaults are restored first, so no new connection reaches the closing server.
    QNetworkProxy::setApplicationProxy(previousProxy);
    QSslConfiguration::setDefaultConfiguration(previousSsl);
    server.close();
    held.clear();
    const QList<Connection *> open = connections;
    connections.clear();
    qDeleteAll(open);
    if (forwarder) {
        // All signal connections of the forwarder's pending replies are cut, so none reaches this
        // backend after it is destroyed.
        const QList<QNetworkReply *> replies = forwarder->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->disconnect();
    }
}

void TestBackend::Private::accept(qintptr descriptor)
{
    // The list owns each connection; connectionGone or the destructor frees it.
    connections.append(new Connection(this, descriptor));
}

bool TestBackend::Private::configureTls(QSslSocket &socket, const QString &host)
{
    if (!loadCerts())
        return false;
    // Looked up by the lower-cased tunnel host, the same form useUntrustedCertificate stores.
    const QSslCertificate leaf = leafCertificate(host, untrustedHosts.contains(host));
    if (leaf.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(leaf);
    configuration.setPrivateKey(certStore().leafKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    // Offering only HTTP/1.1 keeps clients on the framing that takeRequest reads.
    configuration.setAllowedNextProtocols({ QSslConfiguration::NextProtocolHttp1_1 });
    socket.setSslConfiguration(configuration);
    return true;
}

void TestBackend::Private::connectionGone(Connection *connection)
{
    // Held requests of a gone connection could never be answered, so they are dropped.
    held.removeIf([connection](const Incoming &in) { return in.connection == connection; });
    // removeOne returns false on a repeated call, so no connection is deleted twice.
    if (connections.removeOne(connection))
        connection->deleteLater();
}

void TestBackend::Private::recordFiller(const QString &key, qint64 sent, bool closedByClient)
{
    // Creates the entry on first use; each call overwrites the previous values.
    FillerStats &stats = fillerStats[key];
    stats.sent = sent;
    stats.closedByClient = closedByClient;
}

void TestBackend::Private::incoming(const Incoming &in)
{
    // Every request is logged before hold or fault decides its fate, so held and faulted requests
    // are counted too.
    log.append(in.request);
    const bool hold = std::any_of(holds.cbegin(), holds.cend(),
        [&in](const RequestMatch &match) { return match.matches(in.request); });
    if (hold)
        held.append(in);
    else
        answer(in);
}

void TestBackend::Private::answer(const Incoming &in)
{
    // A QPointer, because delayed and held answers can run after the connection is deleted.
    const QPointer<Connection> connection = in.connection;
    if (!connection)
        return;
    const auto toClient = [connection](const HttpReply &reply) {
        if (connection)
            connection->send(reply);
    };
    // The first matching fault, in the order added, wins.
    const auto fault = std::find_if(faults.begin(), faults.end(),
        [&in](const Fault &candidate) { return candidate.match.matches(in.request); });
    if (fault == faults.end()) {
        route(in, toClient);
        return;
    }
    const Fault taken = *fault;
    // times counts uses: times 2 applies to two requests, and 0 or less still applies once.
    if (--fault->times <= 0)
        faults.erase(fault);
    switch (taken.kind) {
    case Fault::Delay:
        // A closed connection may outlive the backend until its deferred deletion.
        QTimer::singleShot(taken.ms, connection, [this, in, toClient, connection] {
            // A connection closed during the delay gets no answer.
            if (connection && connection->isOpen())
                route(in, toClient);
        });
        break;
    case Fault::CloseBefore:
        // The client sees the connection drop with no response at all.
        connection->hangUp();
        break;
    case Fault::CloseMid:
        // The normal answer is produced but sent cut halfway.
        route(in, [connection](const HttpReply &reply) {
            if (connection)
                connection->send(reply, true);
        });
        break;
    case Fault::Canned:
        // A canned reply skips routing; one with fillerLength streams.
        connection->send(taken.reply);
        break;
    }
}

void TestBackend::Private::route(const Incoming &in, const Answer &answer)
{
    const QString &host = in.request.host;
    // Only the auth branches receive the callback itself; the other routes return their reply,
    // which is sent at once.
    if (host == u"identitytoolkit.googleapis.com"_qs) {
        if (authForward.isValid())
            forwardAuth(in, answer);
        else
            routeAuth(in, answer);
    } else if (host.endsWith(u".firebaseio.com"_qs)) {
        answer(routeDatabase(in.request));
    } else if (host.endsWith(u".cloudfunctions.net"_qs)) {
        answer(routeFunctions(in.request));
    } else {
        answer(routePicture(in));
    }
}

// --- TestBackend -------------------------------------------------------------------------

TestBackend::TestBackend()
    : d(std::make_unique<Private>(this))
{
}

// Defined here, where Private is complete, so the unique_ptr can delete it.
TestBackend::~TestBackend() = default;

quint16 TestBackend::port() const
{
    // Also the proxy port, since the application proxy points at this server.
    return d->server.serverPort();
}

QString TestBackend::apiKey()
{
    return QStringLiteral(VOMU_TEST_API_KEY);
}

QString TestBackend::databaseUrl()
{
    return QStringLiteral(VOMU_TEST_DATABASE_URL);
}

QString TestBackend::functionsBaseUrl()
{
    return QStringLiteral(VOMU_TEST_FUNCTIONS_BASE_URL);
}

QList<RecordedRequest> TestBackend::requests() const
{
    // Holds requests in arrival order since construction or the last clearRequests.
    return d->log;
}

QList<RecordedRequest> TestBackend::requests(const RequestMatch &match) const
{
    QList<RecordedRequest> found;
    std::copy_if(d->log.cbegin(), d->log.cend(), std::back_inserter(found),
        [&match](const RecordedRequest &request) { return match.matches(request); });
    return found;
}

int TestBackend::count(const RequestMatch &match) const
{
    return int(std::count_if(d->log.cbegin(), d->log.cend(),
        [&match](const RecordedRequest &r) { return match.matches(r); }));
}

void TestBackend::clearRequests()
{
    d->log.clear();
}

void TestBackend::clearFaults()
{
    d->faults.clear();
}

bool TestBackend::waitForRequests(const RequestMatch &match, int n, int timeoutMs)
{
    // Spins the event loop so the server keeps receiving, and returns false after the timeout.
    return QTest::qWaitFor([&] { return count(match) >= n; }, timeoutMs);
}

Fault &TestBackend::Private::addFault(Fault::Kind kind, const RequestMatch &match, int times)
{
    Fault fault;
    fault.kind = kind;
    fault.match = match;
    fault.times = times;
    faults.append(fault);
    // The reference lets callers fill in fields for the kind, and stays valid only until faults
    // changes.
    return faults.last();
}

void TestBackend::delayNext(const RequestMatch &match, int ms, int times)
{
    d->addFault(Fault::Delay, match, times).ms = ms;
}

void TestBackend::closeBeforeReply(const RequestMatch &match, int times)
{
    d->addFault(Fault::CloseBefore, match, times);
}

void TestBackend::closeMidReply(const RequestMatch &match, int times)
{
    d->addFault(Fault::CloseMid, match, times);
}

void TestBackend::replyNext(const RequestMatch &match, int status, const QByteArray &body,
    const QByteArray &contentType, int times)
{
    HttpReply &reply = d->addFault(Fault::Canned, match, times).reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
}

void TestBackend::hugeReplyNext(const RequestMatch &match, qint64 length, int times)
{
    // Only fillerLength is set; the other reply fields keep their defaults.
    d->addFault(Fault::Canned, match, times).reply.fillerLength = length;
}

QByteArray TestBackend::authErrorReply(const QString &message, int code)
{
    const QJsonObject detail { { u"message"_qs, message }, { u"reason"_qs, u"invalid"_qs },
        { u"domain"_qs, u"global"_qs } };
    const QJsonObject error { { u"code"_qs, code }, { u"message"_qs, message },
        { u"errors"_qs, QJsonArray { detail } } };
    // Error object with code, message and an errors array holding one detail.
    return QJsonDocument(QJsonObject { { u"error"_qs, error } }).toJson(QJsonDocument::Indented);
}

QByteArray TestBackend::databaseErrorReply(const QString &message)
{
    // The database pretty-prints its errors with a blank before the colon.
    return "{\n  \"error\" : " + jsonText(message) + "\n}\n";
}

QByteArray TestBackend::functionErrorReply(const QString &message, const QString &status)
{
    const QJsonObject error { { u"message"_qs, message }, { u"status"_qs, status } };
    return QJsonDocument(QJsonObject { { u"error"_qs, error } }).toJson(QJsonDocument::Compact);
}

// An HTML page, for clients that expect JSON.
QByteArray TestBackend::notJsonReply()
{
    return "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
           "<body><h1>Bad Gateway</h1></body></html>\n";
}

void TestBackend::useUntrustedCertificate(const QString &host, bool untrusted)
{
    // Lower-cased to match configureTls lookups; leaves are chosen per tunnel, so only tunnels
    // opened later see the change.
    if (untrusted)
        d->untrustedHosts.insert(host.toLower());
    else
        d->untrustedHosts.remove(host.toLower());
}

void TestBackend::hold(const RequestMatch &match)
{
    // A hold keeps back later matching requests until release; requests that already arrived are
    // not affected.
    d->holds.append(match);
}

int TestBackend::heldCount() const
{
    return int(d->held.size());
}

bool TestBackend::waitForHeld(int n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return heldCount() >= n; }, timeoutMs);
}

void TestBackend::release(const RequestMatch &match)
{
    // An empty match releases every hold and every held request.
    const bool all = match.method.isEmpty() && match.host.isEmpty() && match.path.isEmpty();
    // Holds are removed by equal fields, but held requests by matches, so a broad match frees
    // narrower held requests while their own holds stay.
    d->holds.removeIf([&](const RequestMatch &hold) { return all || sameMatch(hold, match); });
    QList<Private::Incoming> released;
    // Requests are collected first and answered afterwards, so answering cannot touch held while
    // removeIf walks it.
    d->held.removeIf([&](const Private::Incoming &in) {
        if (!match.matches(in.request))
            return false;
        released.append(in);
        return true;
    });
    // Released requests are answered in arrival order, and faults still apply to them.
    for (const Private::Incoming &in : std::as_const(released))
        d->answer(in);
}
