#include "window/records.h"

#include "backend/reply.h"
#include "window/window.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

// Input: one line of text that serves as server id, user id and search text, then a reply
// body. The body is decoded as the database client does and handed to every reader, as if
// the database had sent it for that reader's path.

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// The text one code unit shorter, never splitting a surrogate pair.
QString shorter(QString text)
{
    text.chop(1);
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text;
}

void checkTrips(const QJsonValue &value, const QString &text)
{
    const QJsonObject all = records::asObject(value);
    const QMap<QString, QJsonObject> trips = records::serverTrips(value, text);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const bool listed = it.value().isObject() && records::tripOnServer(it.value(), text);
        check(trips.contains(it.key()) == listed);
        if (listed)
            check(trips.value(it.key()) == it.value().toObject());
    }
    check(trips.size() <= all.size());

    for (const QJsonObject &trip : trips) {
        // An empty search shows every trip, and a match still matches with a shorter text.
        check(records::tripMatchesSearch(trip, QString()));
        if (records::tripMatchesSearch(trip, text))
            check(records::tripMatchesSearch(trip, shorter(text)));
        // Its own destination and server name find a trip.
        check(records::tripMatchesSearch(trip, field(trip, u"destination"_s)));
        check(records::tripMatchesSearch(trip, field(trip, u"serverName"_s)));
    }
}

void checkUserLists(const QJsonValue &value, const QString &text)
{
    const QJsonObject all = records::asObject(value);
    const QSet<QString> favorites = records::favoriteTripKeys(value);
    const QSet<QString> booked = records::bookedTripKeys(value, text);
    for (auto it = all.begin(); it != all.end(); ++it) {
        check(favorites.contains(it.key()) == (it.value() == QJsonValue(true)));
        check(booked.contains(it.key())
            == (it.value().isObject() && it.value().toObject().contains(text)));
    }
    check(favorites.size() <= all.size() && booked.size() <= all.size());

    QSet<QString> keys = favorites + booked;
    keys.insert(text);
    const QJsonObject selected = records::selectTrips(value, keys);
    for (auto it = selected.begin(); it != selected.end(); ++it) {
        check(keys.contains(it.key()));
        check(all.value(it.key()) == it.value());
    }
    for (const QString &key : std::as_const(keys))
        check(selected.contains(key) == all.contains(key));
}

void checkServers(const QJsonValue &value, const QString &text)
{
    const QJsonObject all = records::asObject(value);
    const QList<records::ServerEntry> servers = records::readServers(value);
    check(servers.size() <= all.size());
    QSet<QString> ids;
    for (const records::ServerEntry &server : servers) {
        check(!server.name.isEmpty() && !server.id.isEmpty() && server.id == server.id.trimmed());
        ids.insert(server.id);
    }
    bool onlyFlags = true;
    for (auto it = all.begin(); it != all.end(); ++it) {
        onlyFlags = onlyFlags && it.value() == QJsonValue(true);
        const QString id = it.value().toObject().value(u"serverName"_s).toString().trimmed();
        if (!it.key().isEmpty() && !id.isEmpty())
            check(ids.contains(id));
    }
    // Servers listed only by their keys come in the order of the keys, ignoring case.
    for (qsizetype i = 1; onlyFlags && i < servers.size(); ++i)
        check(QString::compare(servers[i - 1].name, servers[i].name, Qt::CaseInsensitive) <= 0);

    const QJsonValue flag = records::asObject(all.value(u"servers"_s)).value(text);
    check(records::serverAuthorised(value, text) == (flag == QJsonValue(true)));
}

void checkChatInboxProfile(const QJsonValue &value)
{
    const QJsonObject all = records::asObject(value);
    const QList<records::Message> messages = records::readChatMessages(value);
    qsizetype objects = 0;
    for (const QJsonValue &member : all)
        objects += member.isObject();
    check(messages.size() == objects);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const records::Message &message = messages[i];
        check(all.value(message.key) == message.data);
        const QJsonValue timestamp = message.data.value(u"timestamp"_s);
        // Whole milliseconds within a few centuries either side are kept as they are.
        if (timestamp.isDouble() && qAbs(timestamp.toDouble()) < 1e16
            && timestamp.toDouble() == qint64(timestamp.toDouble()))
            check(message.timestamp == qint64(timestamp.toDouble()));
        else if (!timestamp.isDouble())
            check(message.timestamp == 0);
        // By timestamp, then by key; keys are unique, so no two messages tie.
        if (i > 0) {
            const records::Message &before = messages[i - 1];
            check(before.timestamp < message.timestamp
                || (before.timestamp == message.timestamp && before.key < message.key));
        }
    }

    check(records::readMails(value).size() == all.size());

    const records::Profile profile = records::readProfile(value);
    check(profile.displayName == profile.displayName.trimmed());
    check(profile.photoUrl == profile.photoUrl.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    const QString text = QString::fromUtf8(end < 0 ? QByteArray() : input.left(end));
    const QByteArray body = end < 0 ? input : input.mid(end + 1);
    const QJsonValue value = reply::decode(body, QNetworkReply::NoError, QString()).value;

    check(records::asObject(value) == (value.isObject() ? value.toObject() : QJsonObject()));
    check(records::isSet(value) == (value == QJsonValue(true)));
    checkTrips(value, text);
    checkUserLists(value, text);
    checkServers(value, text);
    checkChatInboxProfile(value);
    return 0;
}
