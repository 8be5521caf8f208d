#include "window/window.h"

#include <QByteArray>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

constexpr qint64 pictureCap = 8 * 1024 * 1024;
// The reply buffers at most this much before readyRead hands it over.
constexpr qint64 pictureChunk = 256 * 1024;

void applyPicture(const QPixmap &picture, QLabel *label)
{
    if (!label)
        return;
    label->setPixmap(
        picture.scaled(label->size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    label->setText(QString());
}

// Its size comes from its own limits and its layout alone: a label that asked for the size of
// its picture would widen the page, or change height when the picture arrives.
class PictureLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

// A picture URL is written by other users, so a download is stopped as soon as it is
// known to exceed the cap instead of being held whole in memory first.
struct Download
{
    QByteArray body;
    bool refused = false;
};

} // namespace

QLabel *pictureLabel(const QString &placeholder, const QString &styleSheet)
{
    auto *result = new PictureLabel(placeholder);
    result->setTextFormat(Qt::PlainText);
    result->setAlignment(Qt::AlignCenter);
    result->setStyleSheet(styleSheet);
    return result;
}

void Window::requestTripImage(const QString &url, QLabel *label)
{
    if (!label)
        return;
    const QPointer<QLabel> guard(label);

    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (parsed.scheme() != QStringLiteral("https") || parsed.host(QUrl::FullyDecoded).isEmpty())
        return;
    const QString key = parsed.toString();

    const auto cached = imageCache.constFind(key);
    if (cached != imageCache.constEnd()) {
        applyPicture(cached.value(), label);
        return;
    }

    QNetworkRequest request(parsed);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = imageNetwork.get(request);
    reply->setReadBufferSize(pictureChunk);
    const auto download = std::make_shared<Download>();

    // abort() finishes the reply at once; the finished handler then finds it refused.
    const auto refuse = [reply, download] {
        download->refused = true;
        download->body = QByteArray();
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, download, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!download->refused && length.isValid() && length.toLongLong() > pictureCap)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, download, refuse] {
        if (download->refused)
            return;
        download->body += reply->read(pictureCap + 1 - download->body.size());
        if (download->body.size() > pictureCap)
            refuse();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, guard, key, download] {
        reply->deleteLater();
        if (download->refused || reply->error() != QNetworkReply::NoError)
            return;
        download->body += reply->read(pictureCap + 1 - download->body.size());
        if (download->body.size() > pictureCap)
            return;
        QPixmap picture;
        if (!picture.loadFromData(download->body, nullptr, Qt::AutoColor))
            return;
        imageCache.insert(key, picture);
        applyPicture(picture, guard);
    });
}
