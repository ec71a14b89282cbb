/*
 * Every prompt is first appended to the asked list and then answered. Questions take the bool
 * queue. Text, open and save boxes all share the one input queue, in the order the test filled it.
 * An empty queue gives No or nullopt and raises the unanswered count.
 */
#include "scriptedprompter.h"

namespace nimbal::test {

void ScriptedPrompter::information(const QString &text)
{
    m_asked << Asked{Kind::Information, text, {}, {}};
}

void ScriptedPrompter::warning(const QString &text)
{
    m_asked << Asked{Kind::Warning, text, {}, {}};
}

bool ScriptedPrompter::question(const QString &text)
{
    m_asked << Asked{Kind::Question, text, {}, {}};
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    return m_answers.dequeue();
}

std::optional<QString> ScriptedPrompter::inputText(const QString &caption, const QString &prompt,
                                                   const QString &initial)
{
    m_asked << Asked{Kind::InputText, prompt, caption, initial};
    if (m_inputs.isEmpty()) {
        ++m_unanswered;
        // A queued nullopt also comes back as a cancel but is not counted as unanswered.
        return std::nullopt;
    }
    return m_inputs.dequeue();
}

std::optional<QString> ScriptedPrompter::openFileName(const QString &caption, const QString &filter)
{
    // The filter is stored as the record's text, so texts() lists filters for file dialogs.
    m_asked << Asked{Kind::OpenFile, filter, caption, QString()};
    if (m_inputs.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return m_inputs.dequeue();
}

std::optional<QString> ScriptedPrompter::saveFileName(const QString &caption, const QString &filter,
                                                      const QString &proposed)
{
    m_asked << Asked{Kind::SaveFile, filter, caption, proposed};
    if (m_inputs.isEmpty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    return m_inputs.dequeue();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList texts;
    for (const Asked &a : m_asked)
        texts << a.text;
    return texts;
}

void ScriptedPrompter::clear()
{
    m_asked.clear();
    // Any queued answers not yet used are dropped as well.
    m_answers.clear();
    m_inputs.clear();
    m_unanswered = 0;
}

} // namespace nimbal::test
