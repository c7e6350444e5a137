// File dialog filters written as "description|patterns|description|patterns".
#pragma once

#include <QString>
#include <QStringList>

namespace kalvero {

struct FilterEntry {
    QString description;
    QStringList patterns; // as the dialog matches them: "*.*" becomes "*"
};

// Splits a filter into its entries. The pattern "*.*" means every file, also names without a
// dot, so it is turned into "*". An entry without patterns is dropped.
QList<FilterEntry> ParseFilter(const QString& filter);

// The entries in the dialog's notation, "description (pattern pattern)".
QStringList NameFilters(const QString& filter);

} // namespace kalvero
