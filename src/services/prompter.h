#pragma once

#include <QString>

#include <optional>

namespace nimbal::services {

// Every modal message and question of the program goes through this interface, so that a window
// never opens a dialog by itself and a test can answer in place of the operator.
//
// The desktop implementation shows message boxes (shell/messageboxprompter.h); tests use the
// scripted one from the test support library, which records what was asked and answers from a
// queue.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // A note the operator only acknowledges ("OK").
    virtual void information(const QString &text) = 0;
    // Something went wrong or needs attention; acknowledged with "OK".
    virtual void warning(const QString &text) = 0;
    // A Yes/No question; true for Yes.
    [[nodiscard]] virtual bool question(const QString &text) = 0;
    // A line of text to enter, starting from initial; nothing when the operator cancels.
    [[nodiscard]] virtual std::optional<QString> inputText(const QString &caption, const QString &prompt,
                                                           const QString &initial = {}) = 0;
    // A file to open, from a file dialog with the given filter ("CSV Files (*.csv)"); nothing when
    // the operator cancels. Without windows there is nobody to choose, so the default chooses none.
    [[nodiscard]] virtual std::optional<QString> openFileName(const QString &caption, const QString &filter)
    {
        (void)caption;
        (void)filter;
        return std::nullopt;
    }
    // The same, starting in `folder`.
    [[nodiscard]] virtual std::optional<QString> openFileNameIn(const QString &caption, const QString &filter,
                                                                const QString &folder)
    {
        (void)folder;
        return openFileName(caption, filter);
    }
    // A file to write, from a save dialog that proposes `proposed` (a path, or a name in the
    // dialog's folder) and asks before replacing a file; nothing when the operator cancels.
    [[nodiscard]] virtual std::optional<QString> saveFileName(const QString &caption, const QString &filter,
                                                              const QString &proposed)
    {
        (void)caption;
        (void)filter;
        (void)proposed;
        return std::nullopt;
    }
};

} // namespace nimbal::services
