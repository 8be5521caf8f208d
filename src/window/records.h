#pragma once

// The one definition of the database tree: every path the pages use and the readers of the
// records stored there. Pages build no path and read no record on their own.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace records {

// Paths
QString publicServersPath();
QString serversDataPath();
QString publicTripsPath();
QString favoritesPath(const QString &userId);
QString favoritePath(const QString &userId, const QString &tripKey);
QString bookingsPath();
QString bookingPath(const QString &tripKey, const QString &userId);
QString userPath(const QString &userId);
QString userServerPath(const QString &userId, const QString &serverId);
QString mailPath(const QString &userId);
QString chatMessagesPath(const QString &tripKey);

// Flags and authorisations count only the JSON bool true.
bool isSet(const QJsonValue &value);
// Null and every other non-object value read as an empty object.
QJsonObject asObject(const QJsonValue &value);

} // namespace records
