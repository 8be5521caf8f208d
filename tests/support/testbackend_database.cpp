// Realtime Database REST on *.firebaseio.com: one JSON tree in which, as in Firebase, null
// and empty objects are never stored and arrays are objects with index keys.

#include "testbackend.h"
#include "testbackend_p.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>

using namespace testbackend;

namespace {

HttpReply databaseError(int status, const QString &message)
{
    return jsonReply(status, TestBackend::databaseErrorReply(message));
}

// Rejects control characters, DEL and any of ". $ # [ ] /". An empty key passes.
bool validKey(const QString &key)
{
    return std::none_of(key.begin(), key.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u".$#[]/").contains(c);
    });
}

// True when some prefix equals the leading segments of path. An empty prefix, from denyRead("") or
// denyRead("/"), covers every path. Prefix ["users"] covers ["users","u1"] but not ["usersX"].
bool below(const QStringList &path, const QList<QStringList> &prefixes)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&path](const QStringList &prefix) {
        return path.size() >= prefix.size()
            && std::equal(prefix.cbegin(), prefix.cend(), path.cbegin());
    });
}

// Firebase hands an object back as an array when all its keys are indexes and more than half
// of the slots up to the largest are filled.
bool arrayLike(const QJsonObject &object, int *length)
{
    // For example, keys "0" and "2" give largest 2 and length 3, and 4 > 3, so the result is [a,
    // null, b]. Keys "0" and "5" give 4 > 6, which fails, so it stays an object. Keys like "01" or
    // "-1" fail the round-trip test.
    int largest = -1;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString &key = it.key();
        bool ok = false;
        const int index = key.toInt(&ok);
        if (!ok || index < 0 || QString::number(index) != key)
            return false;
        largest = std::max(largest, index);
    }
    *length = largest + 1;
    return !object.isEmpty() && 2 * object.size() > largest + 1;
}

} // namespace

namespace testbackend {

// Arrays become objects with index keys, null and undefined children are dropped, and a container
// left empty collapses to null. For example, [null, {}] normalizes to null, and [5, null, 7] to
// {"0":5,"2":7}.
QJsonValue normalized(const QJsonValue &value)
{
    QJsonObject object;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue child = normalized(array.at(i));
            if (!child.isNull())
                object.insert(QString::number(i), child);
        }
    } else if (value.isObject()) {
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QJsonValue child = normalized(it.value());
            if (!child.isNull())
                object.insert(it.key(), child);
        }
    } else {
        return value.isUndefined() ? QJsonValue() : value;
    }
    return object.isEmpty() ? QJsonValue() : QJsonValue(object);
}

QJsonValue rendered(const QJsonValue &value)
{
    // Children are rendered first, so nested index objects come back as nested arrays.
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = rendered(it.value());
    int length = 0;
    if (!arrayLike(object, &length))
        return object;
    QJsonArray array;
    // Index slots with no stored value are filled with null.
    for (int i = 0; i < length; ++i)
        array.append(object.value(QString::number(i)).isUndefined()
                ? QJsonValue()
                : object.value(QString::number(i)));
    return array;
}

QJsonValue valueAt(const QJsonValue &root, const QStringList &path)
{
    // A missing key, or a scalar met before the path ends, yields null.
    QJsonValue node = root;
    for (const QString &key : path) {
        if (!node.isObject())
            return QJsonValue();
        node = node.toObject().value(key);
    }
    return node.isUndefined() ? QJsonValue() : node;
}

// Returns a new tree rather than editing in place. Storing below a scalar replaces that scalar
// with an object. Removing the last child collapses its parent to null, so empty ancestors
// disappear too.
QJsonValue withValueAt(const QJsonValue &root, const QStringList &path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    if (value.isNull() && !root.isObject())
        return root; // nothing stored below a scalar or an absent node
    QJsonObject object = root.toObject();
    const QJsonValue child = withValueAt(object.value(path.first()), path.mid(1), value);
    if (child.isNull() || child.isUndefined())
        object.remove(path.first());
    else
        object.insert(path.first(), child);
    return object.isEmpty() ? QJsonValue() : QJsonValue(object);
}

} // namespace testbackend

QString TestBackend::Private::nextPushId()
{
    // Eight characters of milliseconds and twelve random ones, in an alphabet of ASCII order,
    // so ids sort by time; a second id in the same millisecond counts the random part up.
    static const char alphabet[] =
        "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // Never moves backwards, so ids keep sorting in order even if the clock steps back.
    qint64 now = std::max(QDateTime::currentMSecsSinceEpoch(), lastPushTime);
    const bool sameTime = now == lastPushTime && lastPushRandom.size() == 12;
    lastPushTime = now;
    if (!sameTime) {
        lastPushRandom.resize(12);
        for (char &digit : lastPushRandom)
            digit = char(QRandomGenerator::global()->bounded(64));
    } else {
        // Counts up like a base-64 number: trailing 63s wrap to 0 and carry into the digit to
        // their left.
        int i = 11;
        for (; i >= 0 && lastPushRandom[i] == 63; --i)
            lastPushRandom[i] = 0;
        if (i >= 0)
            ++lastPushRandom[i];
    }
    QString id(20, u'-');
    // Eight base-64 digits of the millisecond time, most significant first.
    for (int i = 7; i >= 0; --i) {
        id[i] = QLatin1Char(alphabet[now % 64]);
        now /= 64;
    }
    for (int i = 0; i < 12; ++i)
        id[8 + i] = QLatin1Char(alphabet[int(lastPushRandom[i])]);
    return id;
}

HttpReply TestBackend::Private::routeDatabase(const RecordedRequest &request)
{
    QString rawPath = request.path;
    // For example, "/users/u1.json" becomes ["users","u1"]. Without ".json", the reply is an HTML
    // 404.
    if (!rawPath.endsWith(u".json"_qs)) {
        HttpReply reply = jsonReply(404, "<!DOCTYPE html>\n<html><body>Not Found</body></html>\n");
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    }
    rawPath.chop(5);
    QStringList path;
    for (const QString &segment : segments(rawPath)) {
        // Decoded before validation, so "%2F" decodes to '/' and is rejected.
        const QString key = QUrl::fromPercentEncoding(segment.toUtf8());
        if (!validKey(key))
            return databaseError(400, u"Invalid path: Invalid token in path"_qs);
        path.append(key);
    }

    const bool hasAuth = request.hasQueryItem(u"auth"_qs);
    // Any token in idTokenOwners is accepted, whoever owns it. Without "auth", a request is
    // refused only when requireAuth is set.
    if ((hasAuth && !idTokenOwners.contains(request.queryItem(u"auth"_qs)))
        || (!hasAuth && requireAuth))
        return databaseError(401, u"Permission denied"_qs);

    const QByteArray &method = request.method;
    if (method == "GET") {
        if (below(path, readDenied))
            return databaseError(401, u"Permission denied"_qs);
        return jsonReply(200, jsonText(rendered(valueAt(tree, path))));
    }
    // Writes are checked against writeDenied only, and reads against readDenied only.
    if (method != "PUT" && method != "POST" && method != "PATCH" && method != "DELETE")
        return databaseError(405, u"Invalid method"_qs);
    if (below(path, writeDenied))
        return databaseError(401, u"Permission denied"_qs);

    HttpReply reply;
    if (method == "DELETE") {
        // Removes the subtree, which may also remove now-empty ancestors, and answers the text
        // "null".
        tree = withValueAt(tree, path, QJsonValue());
        reply = jsonReply(200, "null");
    } else {
        QJsonValue value;
        if (!parseJson(request.body, &value))
            return databaseError(
                400, u"Invalid data; couldn't parse JSON object, array, or value."_qs);
        if (method == "PUT") {
            tree = withValueAt(tree, path, normalized(value));
            // What is stored is normalized, but the reply echoes the value as it was sent.
            reply = jsonReply(200, jsonText(value));
        } else if (method == "POST") {
            // Stores the value under a fresh child id and replies {"name": id}.
            const QString id = nextPushId();
            tree = withValueAt(tree, path + QStringList { id }, normalized(value));
            reply = jsonReply(200, jsonText(QJsonObject { { u"name"_qs, id } }));
        } else {
            if (!value.isObject())
                return databaseError(400,
                    u"Invalid data; couldn't parse JSON object. Are you sending "
                    u"a JSON object with valid key names?"_qs);
            const QJsonObject changes = value.toObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                tree = withValueAt(tree, path + segments(it.key()), normalized(it.value()));
            reply = jsonReply(200, jsonText(value));
        }
    }
    // The write has already happened; only the reply is emptied to a 204.
    if (request.queryItem(u"print"_qs) == u"silent"_qs) {
        reply.status = 204;
        reply.body.clear();
        reply.contentType.clear();
    }
    return reply;
}

// --- TestBackend: Realtime Database ------------------------------------------------------

QJsonValue TestBackend::data(const QString &path) const
{
    // Rendered like a GET, but without the auth and read-denial checks.
    return rendered(valueAt(d->tree, segments(path)));
}

void TestBackend::setData(const QString &path, const QJsonValue &value)
{
    // Normalized like a PUT, so null or an empty object removes the node.
    d->tree = withValueAt(d->tree, segments(path), normalized(value));
}

void TestBackend::denyRead(const QString &pathPrefix)
{
    // Each call adds one more prefix; a read is refused when it falls under any of them.
    d->readDenied.append(segments(pathPrefix));
}

void TestBackend::denyWrite(const QString &pathPrefix)
{
    d->writeDenied.append(segments(pathPrefix));
}

void TestBackend::setRequireAuth(bool required)
{
    d->requireAuth = required;
}
