#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace nimbal::store {

// The numbered lines of the settings file (Az_names.txt), counted from 0. Lines are split the way
// the classic string list did: CR LF, LF or CR end a line and a final line break adds no empty line.
class SettingsList
{
public:
    SettingsList() = default;
    explicit SettingsList(QStringList lines)
        : m_lines(std::move(lines))
    {
    }

    // Replaces the lines with the file's; false (lines untouched) when the file cannot be read.
    [[nodiscard]] bool load(const QString &path);
    // The lines of a settings file's bytes: UTF-8 when they decode cleanly, else the Windows ANSI
    // code page older files were written in (read as Latin-1).
    [[nodiscard]] static SettingsList fromBytes(QByteArrayView bytes);
    // What save() writes: every line in UTF-8, each ended by CR LF.
    [[nodiscard]] QByteArray toBytes() const;
    // Writes atomically (temporary file, then rename), so a crash never leaves half a file.
    [[nodiscard]] bool save(const QString &path) const;

    [[nodiscard]] int count() const { return int(m_lines.size()); }
    [[nodiscard]] bool has(int n) const { return n >= 0 && n < m_lines.size(); }
    // Empty when the line is missing.
    [[nodiscard]] QString line(int n) const { return has(n) ? m_lines.at(n) : QString(); }
    // Grows the list with empty lines when n is beyond the end.
    void setLine(int n, const QString &text);
    [[nodiscard]] const QStringList &lines() const { return m_lines; }

    // Lines 0..14 of a fresh installation.
    [[nodiscard]] static SettingsList defaults();

    // Line 1 is the number of the next sample; returns it and stores number + 1. The caller saves.
    // The number is never below `atLeast` (one more than the highest sample number already
    // filed), so a line that was damaged, reset or wrapped can never make a new sample take the
    // handle of an old one. `corrected` tells that line 1 did not hold a usable number (one from
    // 1 to kLargestSampleNumber) or held one below `atLeast`. A number above kLargestSampleNumber
    // (only when `atLeast` is) fits no handle: the numbers are used up. New samples take their number
    // through store::takeNextSampleNumber, which also looks at the sample table.
    struct SampleNumber
    {
        qint64 number = 1;
        bool corrected = false;
        QString lineWas; // line 1 as it was before
    };
    [[nodiscard]] SampleNumber takeSampleNumber(qint64 atLeast = 1);
    // Gives a number taken by takeSampleNumber back when nothing was made with it: line 1 returns
    // to what it was, unless another number was taken since (then it stays, so no number is
    // handed out twice).
    void giveBackSampleNumber(const SampleNumber &taken);

    // Whether the list passed the start-up check (line 12 present). A list that did not must
    // never be saved over the settings file or its backup.
    [[nodiscard]] bool isComplete() const { return has(kRequiredLine); }

    // Line 11: minutes between table backups, 15 when not a number.
    [[nodiscard]] int backupIntervalMinutes() const;

    static constexpr int kSampleCounterLine = 1;
    static constexpr int kLinkSpeedLine = 2;
    static constexpr int kPortLine = 3;
    static constexpr int kWindMasterLine = 4;
    static constexpr int kPhoneLine = 5;
    static constexpr int kBackupIntervalLine = 11;
    static constexpr int kRequiredLine = 12;
    static constexpr int kModemLine = 14;
    static constexpr int kInternetPort = -2;
    // Results handles are 15 characters, "T" or "U" and the number: 14 digits at most.
    static constexpr qint64 kLargestSampleNumber = 99'999'999'999'999;

private:
    QStringList m_lines;
};

[[nodiscard]] QStringList splitLines(const QString &text);

// Settings line 5 holds a telephone number; a value too short to be one is replaced by this.
inline constexpr const char *kDefaultPhoneNumber = "01234567890";

} // namespace nimbal::store
