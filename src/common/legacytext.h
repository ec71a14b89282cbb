#pragma once

#include <QByteArrayView>
#include <QString>

namespace nimbal {

// Text files from older installations and from the Trevik system come in UTF-8 or in the Windows
// ANSI code page. The bytes are read as UTF-8 when they are valid UTF-8 to the last byte, else
// as Latin-1, so no byte is ever dropped: a multi-byte sequence cut off at the end counts as
// invalid (a decoder that waits for more input would swallow it). A byte order mark at the start
// is left out.
[[nodiscard]] QString utf8OrLatin1(QByteArrayView bytes);

} // namespace nimbal
