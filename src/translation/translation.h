#pragma once

#include <QString>
#include <QStringList>

// Turns an Italian interface text into its English ("en"), Russian ("ru") or Polish (any other
// code) form; any text the tables do not hold, and every text for "it", comes back unchanged.
QString vomuTranslate(const QString &text, const QString &language);

// The dictionary's keys in the order its rows are built, repeats included; for tests.
QStringList vomuTranslationKeys();
