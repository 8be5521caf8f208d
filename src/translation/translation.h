#pragma once

#include <QString>

// Turns an Italian interface text into its English ("en"), Russian ("ru") or Polish ("pl")
// form; any text the tables do not hold, and every text for "it", comes back unchanged.
QString vomuTranslate(const QString &text, const QString &language);
