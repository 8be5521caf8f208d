/*
 * Names every database path the pages use and turns raw JSON nodes into lists, sets and structs.
 * Each reader first passes its node through asObject, so a missing node, null or any non-object
 * arrives as an empty object and yields an empty result rather than an error. Flags count only as
 * the bool true, through isSet. Trip lists are filtered here by server, favourite flag, booking
 * and search text, and chat messages come back ordered by timestamp.
 */
#include "window/records.h"

#include "window/window.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace records {

QString publicServersPath()
{
    return QStringLiteral("publicServers");
}

QString serversDataPath()
{
    return QStringLiteral("serversData");
}

QString publicTripsPath()
{
    return QStringLiteral("publicTrips");
}

QString favoritesPath(const QString &userId)
{
    return QStringLiteral("favorites/") + userId;
}

QString favoritePath(const QString &userId, const QString &tripKey)
{
    return favoritesPath(userId) + QLatin1Char('/') + tripKey;
}

QString bookingsPath()
{
    return QStringLiteral("bookings");
}

// The booking tree is keyed trip first and the favourite tree user first: trip "t1" and user "u1"
// give "bookings/t1/u1" but "favorites/u1/t1".
QString bookingPath(const QString &tripKey, const QString &userId)
{
    return bookingsPath() + QLatin1Char('/') + tripKey + QLatin1Char('/') + userId;
}

QString userPath(const QString &userId)
{
    return QStringLiteral("users/") + userId;
}

QString userServerPath(const QString &userId, const QString &serverId)
{
    return userPath(userId) + QStringLiteral("/servers/") + serverId;
}

QString mailPath(const QString &userId)
{
    return userPath(userId) + QStringLiteral("/mail");
}

QString chatMessagesPath(const QString &tripKey)
{
    return QStringLiteral("tripChats/") + tripKey + QStringLiteral("/messages");
}

bool isSet(const QJsonValue &value)
{
    // A number 1 or the string "true" reads as unset; only the JSON bool true counts.
    return value.isBool() && value.toBool();
}

QJsonObject asObject(const QJsonValue &value)
{
    return value.toObject();
}

QList<ServerEntry> readServers(const QJsonValue &value)
{
    const QJsonObject servers = asObject(value);
    QStringList keys = servers.keys();
    // Stable, so keys that differ only in case keep the object's order.
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QList<ServerEntry> result;
    for (const QString &key : std::as_const(keys)) {
        if (key.isEmpty())
            continue;
        const QJsonValue entry = servers.value(key);
        // Null and false drop the server; any other value, true included, keeps the key.
        if (entry.isNull() || entry == QJsonValue(false))
            continue;
        // true, numbers and strings read as an object without members: listed under the key.
        const QJsonObject server = entry.toObject();
        QString name = server.value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            name = key;
        QString id = server.value(QStringLiteral("serverName")).toString().trimmed();
        if (id.isEmpty())
            id = key.trimmed();
        if (id.isEmpty())
            continue;
        result.append({ name, id });
    }
    return result;
}

QJsonObject userRecord(
    const QString &displayName, const QString &email, const QString &serverName, qint64 createdAt)
{
    return { { QStringLiteral("displayName"), displayName }, { QStringLiteral("email"), email },
        { QStringLiteral("serverName"), serverName }, { QStringLiteral("createdAt"), createdAt } };
}

bool serverAuthorised(const QJsonValue &user, const QString &serverId)
{
    // A missing servers member or a missing id reads through the empty objects as undefined, so
    // the result is false.
    return isSet(asObject(asObject(user).value(QStringLiteral("servers"))).value(serverId));
}

bool tripOnServer(const QJsonValue &trip, const QString &serverId)
{
    return trip.isObject()
        && field(trip.toObject(), QStringLiteral("serverName"))
               .compare(serverId, Qt::CaseInsensitive)
        == 0;
}

QMap<QString, QJsonObject> serverTrips(const QJsonValue &trips, const QString &serverId)
{
    QMap<QString, QJsonObject> result;
    const QJsonObject all = asObject(trips);
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (tripOnServer(it.value(), serverId))
            result.insert(it.key(), it.value().toObject());
    }
    return result;
}

QSet<QString> favoriteTripKeys(const QJsonValue &favorites)
{
    QSet<QString> result;
    const QJsonObject flags = asObject(favorites);
    for (auto it = flags.begin(); it != flags.end(); ++it) {
        if (isSet(it.value()))
            result.insert(it.key());
    }
    return result;
}

QSet<QString> bookedTripKeys(const QJsonValue &bookings, const QString &userId)
{
    QSet<QString> result;
    const QJsonObject all = asObject(bookings);
    for (auto it = all.begin(); it != all.end(); ++it) {
        // The member's value is not looked at: {"u1": false} still counts as booked for u1.
        if (it.value().isObject() && it.value().toObject().contains(userId))
            result.insert(it.key());
    }
    return result;
}

QJsonObject selectTrips(const QJsonValue &trips, const QSet<QString> &keys)
{
    const QJsonObject all = asObject(trips);
    QJsonObject result;
    // Keys with no trip behind them are skipped, so the result can hold fewer members than there
    // are keys.
    for (const QString &key : keys) {
        const auto found = all.constFind(key);
        if (found != all.constEnd())
            result.insert(key, found.value());
    }
    return result;
}

bool tripMatchesSearch(const QJsonObject &trip, const QString &search)
{
    const QString separator = QStringLiteral("  ");
    // A search spanning two fields has to include both spaces: "Roma  1" matches destination
    // "Roma" followed by a start date beginning with 1, while "Roma 1" does not.
    const QString searched = field(trip, QStringLiteral("destination")) + separator
        + field(trip, QStringLiteral("startDate")) + separator
        + field(trip, QStringLiteral("pricePP"));
    return searched.contains(search, Qt::CaseInsensitive)
        || field(trip, QStringLiteral("serverName")).contains(search, Qt::CaseInsensitive);
}

// Chat, inbox and profile

namespace {

    qint64 timestampOf(const QJsonValue &value)
    {
        if (!value.isDouble())
            return 0;
        // Out of qint64's range the conversion would be undefined: hold at the ends.
        const double ms = std::trunc(value.toDouble());
        if (std::isnan(ms))
            return 0;
        // Every double below 2^63 converts into qint64, whose maximum 2^63-1 no double holds
        // exactly, so 2^63 itself is the bound; infinity clamps here too. A value of 1.9 becomes 1
        // and -1.9 becomes -1.
        if (ms >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (ms <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(ms);
    }

} // namespace

QList<Message> readChatMessages(const QJsonValue &value)
{
    const QJsonObject node = asObject(value);
    QList<Message> messages;
    messages.reserve(node.size());
    for (auto it = node.constBegin(); it != node.constEnd(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject data = it.value().toObject();
        // A message without a timestamp, or with a non-numeric one, gets 0 and so sorts before
        // every message with a positive timestamp.
        messages.append({ it.key(), data, timestampOf(data.value(QStringLiteral("timestamp"))) });
    }
    // Keys are unique within an object, so breaking ties on the key gives one fixed order even
    // though std::sort is not stable.
    std::sort(messages.begin(), messages.end(), [](const Message &a, const Message &b) {
        return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.key < b.key;
    });
    return messages;
}

QList<Mail> readMails(const QJsonValue &value)
{
    const QJsonObject node = asObject(value);
    QList<Mail> mails;
    mails.reserve(node.size());
    for (auto it = node.constBegin(); it != node.constEnd(); ++it) {
        const QJsonObject mail = it.value().toObject();
        mails.append({ field(mail, QStringLiteral("sender")),
            field(mail, QStringLiteral("subject")), field(mail, QStringLiteral("body")) });
    }
    return mails;
}

Profile readProfile(const QJsonValue &user)
{
    const QJsonObject record = asObject(user);
    // Both values are trimmed here, so a name made only of spaces comes back empty.
    return { field(record, QStringLiteral("displayName")).trimmed(),
        field(record, QStringLiteral("photoUrl")).trimmed() };
}

} // namespace records
