// Pictures: any other host serves blobs by URL, with redirects and streamed huge bodies.

#include "testbackend.h"
#include "testbackend_p.h"

using namespace testbackend;

HttpReply TestBackend::Private::routePicture(const Incoming &in) const
{
    // Looked up by Incoming::url(), the same normalised form the setters key with through urlKey;
    // any other URL gets an HTML 404 page.
    const auto picture = pictures.constFind(in.url());
    if (picture != pictures.cend())
        return picture->reply;
    HttpReply reply = jsonReply(404, "<!DOCTYPE html>\n<html><body>Not Found</body></html>\n");
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// --- TestBackend: Pictures ----------------------------------------------------------------

void TestBackend::setPicture(
    const QUrl &url, const QByteArray &body, const QByteArray &contentType, int status)
{
    Private::Picture &picture = d->pictures[urlKey(url)];
    // Resetting the reply first keeps headers, filler length or announceLength of an earlier
    // setting from carrying over to the new one.
    picture.reply = HttpReply();
    picture.reply.status = status;
    picture.reply.contentType = contentType;
    picture.reply.body = body;
}

void TestBackend::setRedirect(const QUrl &from, const QUrl &to, int status)
{
    Private::Picture &picture = d->pictures[urlKey(from)];
    picture.reply = HttpReply();
    picture.reply.status = status;
    picture.reply.contentType = "text/html; charset=utf-8";
    // The redirect has an empty body; only the status and the fully encoded Location header
    // matter.
    picture.reply.headers = { { "Location", to.toString(QUrl::FullyEncoded).toUtf8() } };
}

void TestBackend::setHugePicture(const QUrl &url, qint64 length, bool announceLength)
{
    const QString key = urlKey(url);
    Private::Picture &picture = d->pictures[key];
    picture.reply = HttpReply();
    picture.reply.contentType = "image/png";
    picture.reply.fillerLength = length;
    picture.reply.announceLength = announceLength;
    // Dropping the stats makes bytesSent and connectionClosedByClient start again from 0 and false
    // for this URL.
    d->fillerStats.remove(key);
}

qint64 TestBackend::bytesSent(const QUrl &url) const
{
    // A URL that never streamed filler reads as the default stats: 0 bytes, not closed by the
    // client.
    return d->fillerStats.value(urlKey(url)).sent;
}

bool TestBackend::connectionClosedByClient(const QUrl &url) const
{
    return d->fillerStats.value(urlKey(url)).closedByClient;
}
