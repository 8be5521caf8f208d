#include "window/records.h"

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
    return value.isBool() && value.toBool();
}

QJsonObject asObject(const QJsonValue &value)
{
    return value.toObject();
}

} // namespace records
