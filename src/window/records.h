#pragma once

// The one definition of the database tree: every path the pages use and the readers of the
// records stored there. Pages build no path and read no record on their own.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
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

// Servers and accounts
struct ServerEntry
{
    QString name; // display name, never empty
    QString id; // server id, trimmed, never empty
};
// The usable members of "publicServers" or "serversData", sorted by key ignoring case.
QList<ServerEntry> readServers(const QJsonValue &value);
// The profile record written once at registration.
QJsonObject userRecord(
    const QString &displayName, const QString &email, const QString &serverName, qint64 createdAt);
// Whether a user record authorises the server id (compared exactly).
bool serverAuthorised(const QJsonValue &user, const QString &serverId);

// Chat, inbox and profile
struct Message
{
    QString key;
    QJsonObject data;
    qint64 timestamp = 0; // ms since the epoch; 0 when missing or not a number
};
// The object members of a messages node, by timestamp, then by key.
QList<Message> readChatMessages(const QJsonValue &value);
struct Mail
{
    QString sender;
    QString subject;
    QString body;
};
// One mail per member, in key order; a member that is no object gives empty fields.
QList<Mail> readMails(const QJsonValue &value);
struct Profile
{
    QString displayName; // trimmed
    QString photoUrl; // trimmed
};
Profile readProfile(const QJsonValue &user);

// Trip lists
// Whether the trip's serverName, as display text and untrimmed, names the server ignoring case.
bool tripOnServer(const QJsonValue &trip, const QString &serverId);
// The trips of one server, by trip key; members that are not objects drop out.
QMap<QString, QJsonObject> serverTrips(const QJsonValue &trips, const QString &serverId);
// Trip keys whose favourite flag is set.
QSet<QString> favoriteTripKeys(const QJsonValue &favorites);
// Trip keys whose bookings hold a member named by the user id, whatever its value.
QSet<QString> bookedTripKeys(const QJsonValue &bookings, const QString &userId);
// The members of the trips object named by the keys.
QJsonObject selectTrips(const QJsonValue &trips, const QSet<QString> &keys);
// Whether the search text, untrimmed and ignoring case, occurs in the trip's destination,
// start date and price (joined by two spaces) or in its serverName.
bool tripMatchesSearch(const QJsonObject &trip, const QString &search);

} // namespace records
