/*
 * Builds CSV text; CsvLine passes each field through CsvField before joining them.
 */
#include "CsvText.h"

namespace torvane::ui::tools {

QString CsvField(const QString& field)
{
    const bool quoted = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quoted)
        return field;
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    QString escaped = field;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString CsvLine(const QStringList& fields)
{
    QStringList line;
    line.reserve(fields.size());
    for (const QString& field : fields)
        line << CsvField(field);
    // An empty list gives just the line end.
    return line.join(QLatin1Char(',')) + QLatin1Char('\n');
}

}  // namespace torvane::ui::tools
