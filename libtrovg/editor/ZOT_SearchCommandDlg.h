// ZOT_SearchCommandDlg: every option of a search command, one tab per concern; the caller chooses the tabs.
#pragma once

#include "libqel/command/ZOT_SearchCommand.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchRules;

// Edits a private copy of the command; UpdateSearchCommand writes back only what the shown tabs edit,
// so a caller holding other edits of the same command (the rule lines of the command editor) keeps them.
// The configuration objects are borrowed.
class ZOT_SearchCommandDlg : public QDialog {
    Q_OBJECT
public:
    enum : uint32_t {
        PAGE_GENERAL = 0x1,  // name and report title
        PAGE_OPTIONS = 0x2,  // search options
        PAGE_EXCLUDE = 0x4,  // excluded folders
        PAGE_ACTIONS = 0x8,  // post-search actions
        PAGE_REPORTS = 0x10, // report saving and sending
        PAGE_RULES = 0x20,   // the rules
        PAGES_EDITOR = 0x1F, // everything the command editor does not show itself
    };

    ZOT_SearchCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                         ZOT_ConfigObj* options, const ZOT_SearchCommand* command, uint32_t pages);
    ~ZOT_SearchCommandDlg() override;

    // Shows the private command; returns 1.
    int FillDialog();
    // Writes the shown tabs' settings into target; 0 when a copy fails.
    int UpdateSearchCommand(ZOT_SearchCommand* target);
    [[nodiscard]] uint32_t GetPages() const { return m_pages; }

    // The note shown with an action that runs a program.
    static const char* GetCommandActionNote();

private:
    QWidget* BuildGeneral();
    QWidget* BuildOptions();
    QWidget* BuildExclude();
    QWidget* BuildActions();
    QWidget* BuildReports();
    void FillActions();
    void AddExcludeDir(const QString& path);
    // Edits an action in a small dialog; 1 when accepted.
    int RunActionDialog(ZOT_SearchAction* action);
    void Accept();

    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_options;
    ZOT_SearchCommand m_command;
    uint32_t m_pages;

    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_perfMode = nullptr;
    QSpinBox* m_threads = nullptr;
    QSpinBox* m_maxResults = nullptr;
    QSpinBox* m_maxDisplay = nullptr;
    QCheckBox* m_showUsers = nullptr;
    QCheckBox* m_showRule = nullptr;
    QCheckBox* m_showData = nullptr;
    QListWidget* m_exclude = nullptr;
    QLineEdit* m_excludePath = nullptr;
    QTreeWidget* m_actions = nullptr;
    QLabel* m_commandNote = nullptr;
    QCheckBox* m_saveReport = nullptr;
    QComboBox* m_saveFormat = nullptr;
    QLineEdit* m_saveFile = nullptr;
    QString m_saveFileShown; // the report file as the box showed it when filled
    QCheckBox* m_sendReport = nullptr;
    QComboBox* m_sendFormat = nullptr;
    QLineEdit* m_sendAddress = nullptr;
    ZOT_SearchRules* m_rules = nullptr;
};
