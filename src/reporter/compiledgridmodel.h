#pragma once

#include <QSqlDatabase>
#include <QSqlQueryModel>

namespace nimbal::reporter {

// The compiled table as the "Table" tab shows it: read-only, rows in "TimeStamp" order, time
// stamps and dates in the program's date format; optionally only the rows flagged as exceedences.
class CompiledGridModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit CompiledGridModel(QObject *parent = nullptr);

    // Shows `table` of the connection; false (and *error) when it cannot be read.
    [[nodiscard]] bool show(const QSqlDatabase &db, const QString &table, bool flaggedOnly, QString *error = nullptr);
    void clearTable();
    // Reads the rows again after the table changed.
    [[nodiscard]] bool refresh(QString *error = nullptr);
    [[nodiscard]] bool flaggedOnly() const { return m_flaggedOnly; }
    // The store's text of a row's "TimeStamp", the key by which a row is found again.
    [[nodiscard]] QString timeStampText(int row) const;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QSqlDatabase m_db;
    QString m_table;
    bool m_flaggedOnly = false;
};

} // namespace nimbal::reporter
