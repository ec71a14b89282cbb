/*
 * Lowers each pixel's HSV saturation by 48, stopping at 0, and keeps its hue, value and alpha,
 * after converting the picture to ARGB32 so each scan line can be read as QRgb values.
 */
#include "results/shadedpicture.h"

#include <QColor>

#include <algorithm>

namespace nimbal::results {

QImage shadedPicture(const QImage &picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            QColor c = QColor::fromRgba(line[x]);
            c.setHsv(c.hsvHue(), std::max(0, c.hsvSaturation() - 48), c.value(), c.alpha());
            line[x] = c.rgba();
        }
    }
    return out;
}

} // namespace nimbal::results
