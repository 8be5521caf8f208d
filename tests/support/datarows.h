#pragma once

// Data tables whose cases differ only in one text: a column of that name, a row per text, each
// row named after its text.

#include <QString>
#include <QStringList>
#include <QTest>

namespace datarows {

inline void textRows(const char *column, const QStringList &texts)
{
    QTest::addColumn<QString>(column);
    for (const QString &text : texts)
        QTest::newRow(qPrintable(text)) << text;
}

} // namespace datarows
