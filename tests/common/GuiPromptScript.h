// GuiPromptScript: answers the GUI's message boxes and file choosers from a script and records what was
// asked. Installed for its lifetime. Qt-only test code.
#pragma once

#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

class GuiPromptScript : public ZOT_GuiPrompts {
public:
    struct Asked {
        ZOT_PromptKind kind;
        QString title;
        QString text;
        uint32_t buttons;
    };

    GuiPromptScript() { m_previous = ZOT_GuiPrompts::Install(this); }
    ~GuiPromptScript() override { ZOT_GuiPrompts::Install(m_previous); }

    // Answers of the next boxes, in order; a box beyond the script answers its escape button.
    void Answer(uint32_t button) { m_answers.push_back(button); }
    // Paths the next choosers return ("" = cancelled).
    void Choose(const QString& path) { m_paths.push_back(path); }

    // Files the next multiple-file chooser returns (none = cancelled).
    void ChooseFiles(const QStringList& paths) { m_fileLists.push_back(paths); }

    const std::vector<Asked>& GetAsked() const { return m_asked; }
    const std::vector<QString>& GetChooserCaptions() const { return m_captions; }

    QString GetOpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
        return NextPath(caption);
    }
    QStringList GetOpenFileNames(QWidget*, const QString& caption, const QString&, const QString&) override {
        m_captions.push_back(caption);
        if (m_fileLists.empty()) return {};
        QStringList chosen;
        for (const QString& path : m_fileLists.front())
            chosen.append(NormalizeChosen(path));
        m_fileLists.pop_front();
        return chosen;
    }
    QString GetSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
        return NextPath(caption);
    }
    QString GetExistingDirectory(QWidget*, const QString& caption, const QString&) override {
        return NextPath(caption);
    }

protected:
    uint32_t Ask(QWidget*, ZOT_PromptKind kind, const QString& text, uint32_t buttons, uint32_t) override {
        m_asked.push_back({kind, GetTitle(kind), text, buttons});
        if (m_answers.empty())
            return (buttons & ZOT_PROMPT_CANCEL) ? ZOT_PROMPT_CANCEL
                   : (buttons & ZOT_PROMPT_NO)   ? ZOT_PROMPT_NO
                                                 : ZOT_PROMPT_OK;
        uint32_t answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

private:
    QString NextPath(const QString& caption) {
        m_captions.push_back(caption);
        if (m_paths.empty()) return QString();
        QString path = m_paths.front();
        m_paths.pop_front();
        return NormalizeChosen(path);
    }

    ZOT_GuiPrompts* m_previous = nullptr;
    std::deque<uint32_t> m_answers;
    std::deque<QString> m_paths;
    std::deque<QStringList> m_fileLists;
    std::vector<Asked> m_asked;
    std::vector<QString> m_captions;
};
