#pragma once

// Picture bodies for the picture routes of the test backend.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace pngbody {

// A PNG file of one colour.
inline QByteArray png(int width, int height, const QColor &colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace pngbody
