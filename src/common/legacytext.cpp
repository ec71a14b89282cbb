/*
 * Decodes the bytes once as stateless UTF-8; on any decoding error it decodes the whole input
 * again as Latin-1.
 */
#include "common/legacytext.h"

#include <QStringDecoder>

namespace nimbal {

QString utf8OrLatin1(QByteArrayView bytes)
{
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace nimbal
