#pragma once

#include <QImage>

// The "shaded" form of a chart's background picture, shared by the time graph and the rose: the
// same picture with its saturation lowered by 48 of 255, so the series stand out against it.
namespace nimbal::results {

[[nodiscard]] QImage shadedPicture(const QImage &picture);

} // namespace nimbal::results
