#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <vector>

namespace nimbal::exchange {

// Reads comma-separated records (RFC 4180): fields split at commas, a field in double quotes may
// hold commas, line breaks and doubled quotes, which stand for one quote. Records end at CR LF, LF
// or CR; a final line break adds no empty record, while a blank line in between is a record of one
// empty field. Text outside quotes after a closing quote is kept as written ("a"b gives ab), so no
// character of a sloppy file is lost.
//
// The reader works on the bytes as they are and hands out views: a field without doubled quotes
// points into the input, so reading a large file copies nothing but the unquoted escapes.
class CsvReader
{
public:
    explicit CsvReader(QByteArrayView data)
        : m_data(data)
    {
    }

    // The next record's fields, valid until the next call; false at the end of the data.
    bool next(std::vector<QByteArrayView> &fields);

    // Bytes consumed so far (for progress) and the 1-based line where the last record began.
    [[nodiscard]] qsizetype position() const { return m_pos; }
    [[nodiscard]] qsizetype recordLine() const { return m_recordLine; }
    [[nodiscard]] bool atEnd() const { return m_pos >= m_data.size(); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    qsizetype m_line = 1;
    qsizetype m_recordLine = 0;
    // Unquoted copies of the current record's fields that needed one.
    std::deque<QByteArray> m_scratch;
};

} // namespace nimbal::exchange
