#include "translation/translation.h"

QString vomuTranslate(const QString &text, const QString &language)
{
    Q_UNUSED(language)
    return text;
}
