#include "translation/translation.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Input: a language code, a NUL byte, then the text (both UTF-8).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString language = QString::fromUtf8(split < 0 ? QByteArray("en") : input.left(split));
    const QString text = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));
    const QString result = vomuTranslate(text, language);
    // Nothing is ever translated into an empty text.
    if (!text.isEmpty() && result.isEmpty())
        __builtin_trap();
    return 0;
}
