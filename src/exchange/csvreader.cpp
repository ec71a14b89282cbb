/*
 * Splits the next record off the input one field per loop pass, advancing m_pos, m_line and
 * m_recordLine as it goes. An unquoted field is a view straight into the input. A quoted field is
 * rebuilt in a QByteArray that is pushed onto m_scratch, a deque whose earlier elements stay in
 * place as more are added, so every view handed out stays valid until the next call clears it.
 */
#include "exchange/csvreader.h"

namespace nimbal::exchange {

bool CsvReader::next(std::vector<QByteArrayView> &fields)
{
    fields.clear();
    m_scratch.clear();
    const qsizetype size = m_data.size();
    // With no bytes left there is no record, which is why a final line break yields no empty
    // record after it.
    if (m_pos >= size)
        return false;
    m_recordLine = m_line;
    const char *data = m_data.data();

    for (;;) {
        // One field, starting at m_pos.
        if (m_pos < size && data[m_pos] == '"') {
            QByteArray value;
            ++m_pos;
            for (;;) {
                if (m_pos >= size)
                    break; // an unterminated quote runs to the end of the data
                const char c = data[m_pos];
                if (c == '"') {
                    if (m_pos + 1 < size && data[m_pos + 1] == '"') {
                        value += '"';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    // Anything up to the next separator is kept as written.
                    const qsizetype start = m_pos;
                    while (m_pos < size && data[m_pos] != ',' && data[m_pos] != '\n' && data[m_pos] != '\r')
                        ++m_pos;
                    value += QByteArrayView(data + start, m_pos - start);
                    break;
                }
                // Line breaks inside quotes still advance m_line; a CR is counted only when no LF
                // follows it, so a CR LF pair counts once, on the LF.
                if (c == '\n' || (c == '\r' && !(m_pos + 1 < size && data[m_pos + 1] == '\n')))
                    ++m_line;
                value += c;
                ++m_pos;
            }
            m_scratch.push_back(std::move(value));
            fields.emplace_back(m_scratch.back());
        } else {
            const qsizetype start = m_pos;
            while (m_pos < size) {
                const char c = data[m_pos];
                if (c == ',' || c == '\n' || c == '\r')
                    break;
                ++m_pos;
            }
            fields.emplace_back(data + start, m_pos - start);
        }

        // Data that ends without a line break ends the last record here.
        if (m_pos >= size)
            return true;
        const char c = data[m_pos];
        if (c == ',') {
            ++m_pos;
            if (m_pos >= size) {
                // A comma as the very last byte stands for one more, empty field, so "a," gives
                // two fields.
                fields.emplace_back(); // "a," ends with an empty field
                return true;
            }
            continue;
        }
        // End of the record: CR LF, LF or CR.
        ++m_pos;
        // A CR LF pair is consumed as one break so the LF does not start an empty record.
        if (c == '\r' && m_pos < size && data[m_pos] == '\n')
            ++m_pos;
        ++m_line;
        return true;
    }
}

} // namespace nimbal::exchange
