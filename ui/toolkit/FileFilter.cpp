/*
 * Cuts a filter text into pairs of description and patterns, then writes each pair the way Qt's
 * file dialog reads it.
 */
#include "FileFilter.h"

namespace kalvero {

QList<FilterEntry> ParseFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<FilterEntry> entries;
    // Steps by pairs and stops before a last part without a partner: "A|*.a|B" gives one entry, an
    // empty filter none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry{parts[i].trimmed(), {}};
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty()) {
                entry.patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*")
                                                                      : trimmed);
            }
        }
        if (!entry.patterns.isEmpty()) {
            entries.append(entry);
        }
    }
    return entries;
}

QStringList NameFilters(const QString& filter) {
    QStringList result;
    for (const FilterEntry& entry : ParseFilter(filter)) {
        // "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
        result.append(entry.description + QStringLiteral(" (") +
                      entry.patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}

} // namespace kalvero
