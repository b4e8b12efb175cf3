// ZOT_PeriodicJobDlg: edits one periodic job in place: its period, time of day, week day, whether it is
// enabled, how its commands start and which search commands it starts. It makes no remote call itself:
// the caller's save step stores the job while the editor is still open.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QContextMenuEvent;
class QSpinBox;
class QTimeEdit;
class QTreeWidgetItem;
class ZOT_CheckBox;
class ZOT_AdminList;
class ZOT_PeriodicJob;
class ZOT_SearchConfigUser;

// Controls: "period" (spin box), "units" and "weekDay" (combo boxes, item data 1-4 and 1-7), "time"
// (time edit), "enabled", "startMode"; view "commands"; buttons "addCommand", "editCommand",
// "deleteCommand", "save", "cancel". The command slots change the job's command list at once; the
// caller discards the job when the editor is cancelled.
class ZOT_PeriodicJobDlg : public QDialog {
    Q_OBJECT
public:
    // userConfig names the job's commands and feeds the picker; both borrowed.
    ZOT_PeriodicJobDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig, ZOT_PeriodicJob* job,
                       const char* title);

    // Stores the job Save wrote; 1 when it was stored. On 0 with a reason the editor stays open with what
    // was typed and shows the reason; on 0 without one it closes as cancelled (the caller said why).
    using SaveStep = std::function<int(ZOT_PeriodicJob* job, std::string* why)>;
    void SetSaveStep(SaveStep step) { m_saveStep = std::move(step); }

    // Sets the controls from the job. Time units outside 1-4 are shown as minutes, with a warning, so
    // that the job is never saved with a schedule that cannot run. Always 1.
    int FillDialog();
    // Writes the controls into the job; the start time as "HH:MM" (24-hour). Always 1.
    int UpdateJob();
    void UpdateCommandsView();
    void ShowContextMenu(QContextMenuEvent* event);

    // The time edit's display form in the current locale: "hh:mm AP" where the locale writes a 12-hour
    // clock, else "HH:mm".
    static QString TimeDisplayFormat();

public slots:
    void TimeUnitsChanged(int index);
    void CommandClicked(QTreeWidgetItem* item, int column);
    void AddCommand();
    void EditCommand();
    void DeleteCommand();
    void DeleteAllCommands();
    void Accept();

private:
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_PeriodicJob* m_job;
    QSpinBox* m_period;
    QComboBox* m_units;
    QTimeEdit* m_time;
    QComboBox* m_weekDay;
    ZOT_AdminList* m_commands;
    ZOT_CheckBox* m_enabled;
    QComboBox* m_startMode;
    SaveStep m_saveStep;
};
