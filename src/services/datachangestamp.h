#pragma once

#include <QDateTime>
#include <QObject>

namespace nimbal::services {

// The moment the engine last changed scan, sample or series records. Views that show those tables
// (the latest board, the results viewer) compare it with the moment they last re-read them.
// Invalid ("zero") until the first change. Owned by the main window for the whole run.
class DataChangeStamp : public QObject
{
    Q_OBJECT
public:
    explicit DataChangeStamp(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    [[nodiscard]] QDateTime value() const { return m_value; }
    // stamp := now (naive wall-clock time), always later than the previous stamp.
    void touch();
    void set(const QDateTime &value);

signals:
    void moved(const QDateTime &value);

private:
    QDateTime m_value;
};

} // namespace nimbal::services
