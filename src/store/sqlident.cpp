#include "store/sqlident.h"

namespace nimbal::store {

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    // A NUL would end the identifier early inside SQLite; no legitimate name has one.
    quoted.remove(QChar(u'\0'));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString quoteIdentifiers(const QStringList &names, const QString &separator)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString &name : names)
        quoted << quoteIdentifier(name);
    return quoted.join(separator);
}

} // namespace nimbal::store
