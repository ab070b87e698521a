#pragma once
// CSV text as spreadsheets read it: fields separated by commas, a field with
// a comma, quote or line break quoted with its quotes doubled, lines ended by
// "\n". Pure functions; any thread.
#include <QString>
#include <QStringList>

namespace torvane::ui::tools {

QString CsvField(const QString& field);
QString CsvLine(const QStringList& fields);

}  // namespace torvane::ui::tools
