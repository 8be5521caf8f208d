/*
 * Draws a rounded header strip from a resource picture or, when the picture cannot be loaded, the
 * word "VOMU" in a light font on the same dark fill. The constructor loads the picture and paints
 * a flat patch over part of it once. It also sets the widget's width and height range from the
 * picture's proportions. Each paint then scales the picture to cover the whole widget and crops
 * what overflows evenly from both ends.
 */
#include "window/window.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The word shown without the picture.
QFont bannerFont()
{
    QFont font(QStringLiteral("Segoe UI"), 44, QFont::Light);
    font.setItalic(false);
    return font;
}

} // namespace

VomuBanner::VomuBanner(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(215);
    setMaximumHeight(285);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    banner.load(QStringLiteral(":/branding/vomu-banner.jpg"));
    if (!banner.isNull()) {
        // The supplied picture carries a line of lettering here; cover it once, not per paint.
        const auto round = [](double v) { return int(std::floor(v + 0.5)); };
        const int w = banner.width();
        const int h = banner.height();
        // The patch scales with the picture: a 1000×400 picture gives a rectangle at (55, 230)
        // that is 275×42 pixels.
        const QRect patch(round(0.055 * w), round(0.575 * h), round(0.275 * w), round(0.105 * h));
        QLinearGradient gradient(patch.x(), patch.y(), patch.x(), patch.y() + patch.height() - 1);
        gradient.setColorAt(0, QColor(QStringLiteral("#12294e")));
        gradient.setColorAt(1, QColor(QStringLiteral("#12294e")));
        QPainter painter(&banner);
        painter.fillRect(patch, QBrush(gradient));
    }
    setToolTip(banner.isNull() ? QStringLiteral("Immagine vomu-banner.jpg non trovata")
                               : QStringLiteral("VOMU"));
    // Never so narrow that the picture's sides, or the word, are cut off at the lowest height.
    setMinimumWidth(banner.isNull()
            ? QFontMetrics(bannerFont()).horizontalAdvance(QStringLiteral("VOMU")) + 2 * 25
            : int(std::ceil(minimumHeight() * double(banner.width()) / banner.height())));
}

VomuBanner::~VomuBanner() = default;

void VomuBanner::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The one-pixel inset keeps the rounded edge inside the widget; the fill below covers any
    // corner the picture leaves.
    clip.addRoundedRect(QRectF(1, 1, w - 2, h - 2), 18, 18);
    painter.setClipPath(clip);
    painter.fillRect(QRect(0, 0, w, h), QColor(QStringLiteral("#122b50")));

    if (banner.isNull()) {
        painter.setPen(QColor(QStringLiteral("#e7f4ff")));
        painter.setFont(bannerFont());
        painter.drawText(
            QRect(25, 0, w - 50, h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VOMU"));
        return;
    }
    const double pw = banner.width();
    const double ph = banner.height();
    // The larger ratio makes the picture cover the widget. For example, 1200×400 shown at 900×250
    // gives a scale of 0.75 and a source of 1200×333.3 starting at y 33.3, so equal bands are cut
    // from top and bottom.
    const double scale = std::max(h / ph, w / pw);
    const QRectF source((pw - w / scale) / 2, (ph - h / scale) / 2, w / scale, h / scale);
    painter.drawPixmap(QRectF(0, 0, w, h), banner, source);
}
