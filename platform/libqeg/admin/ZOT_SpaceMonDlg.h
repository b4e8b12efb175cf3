// ZOT_SpaceMonDlg: the editor of one disk space monitor — its path, check interval, state and how many
// failed checks disable it. The monitor's actions are kept as they are.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QEL_Config;
class QLineEdit;
class QSpinBox;
class ZOT_SpaceMon;

// Fields "path", "enabled", "frequency" (seconds), "autoDisable", "maxErrors"; buttons "ok", "cancel".
// OK with an empty path says so and keeps the editor open.
class ZOT_SpaceMonDlg : public QDialog {
    Q_OBJECT
public:
    // Saves the edited monitor when OK is pressed: 1 closes the editor; 0 with *why keeps it open with
    // what was typed and shows why; 0 with *why empty closes it as cancelled.
    using SaveStep = std::function<int(const ZOT_SpaceMon* edited, std::string* why)>;

    // config is borrowed (the product whose monitor is edited).
    ZOT_SpaceMonDlg(QWidget* parent, QEL_Config* config);

    // Shows the monitor's values; 1. The monitor (borrowed, for the save step) must outlive the editor.
    int FillDialog(const ZOT_SpaceMon* monitor);
    void SetSaveStep(SaveStep step) { m_saveStep = std::move(step); }
    // Writes the values into the monitor; 0 (monitor unchanged) when the path is empty.
    int UpdateMonitor(ZOT_SpaceMon* monitor) const;

public slots:
    void accept() override;

private:
    QEL_Config* m_config;
    QLineEdit* m_path;
    QCheckBox* m_enabled;
    QSpinBox* m_frequency;
    QCheckBox* m_autoDisable;
    QSpinBox* m_maxErrors;
    const ZOT_SpaceMon* m_monitor = nullptr;
    SaveStep m_saveStep;
};
