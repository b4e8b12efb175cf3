/*
 * Edits one disk space monitor through a form. FillDialog copies the monitor's values into the
 * widgets and remembers the monitor; UpdateMonitor writes the widgets into whichever monitor it is
 * given. On OK, accept checks the path, applies the form to a copy and hands that copy to the save
 * step, whose answer decides whether the editor closes. The monitor given to FillDialog is never
 * changed here.
 */
#include "libqeg/admin/ZOT_SpaceMonDlg.h"

#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_SpaceMon.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

ZOT_SpaceMonDlg::ZOT_SpaceMonDlg(QWidget* parent, QEL_Config* config) : QDialog(parent), m_config(config) {
    setModal(true);
    setWindowTitle("Disk Space Monitor");
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_path = new QLineEdit(this);
    m_path->setObjectName("path");
    m_path->setMaxLength(259);
    m_path->setMinimumWidth(320);
    form->addRow("Monitored Path:", m_path);
    m_frequency = new QSpinBox(this);
    m_frequency->setObjectName("frequency");
    m_frequency->setRange(1, 86400);
    m_frequency->setSuffix(" s");
    form->addRow("Check Every:", m_frequency);
    m_maxErrors = new QSpinBox(this);
    m_maxErrors->setObjectName("maxErrors");
    m_maxErrors->setRange(1, 1000);
    form->addRow("Maximum Errors:", m_maxErrors);
    main->addLayout(form);
    m_enabled = new QCheckBox("Enable Monitor", this);
    m_enabled->setObjectName("enabled");
    main->addWidget(m_enabled);
    m_autoDisable = new QCheckBox("Disable the monitor after the maximum number of errors", this);
    m_autoDisable->setObjectName("autoDisable");
    main->addWidget(m_autoDisable);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_SpaceMonDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    main->addWidget(buttons);
}

int ZOT_SpaceMonDlg::FillDialog(const ZOT_SpaceMon* monitor) {
    if (!monitor) return 0;
    m_monitor = monitor;
    m_path->setText(QString::fromUtf8(monitor->GetPath()));
    m_enabled->setChecked(monitor->IsEnabled() != 0);
    // The spin box holds this to 1 to 86400, so a stored 0 appears as 1 and UpdateMonitor writes
    // 1.
    m_frequency->setValue(static_cast<int>(monitor->GetFrequency()));
    m_autoDisable->setChecked(monitor->GetAutoDisable() != 0);
    m_maxErrors->setValue(static_cast<int>(monitor->GetMaxErrorCount()));
    return 1;
}

int ZOT_SpaceMonDlg::UpdateMonitor(ZOT_SpaceMon* monitor) const {
    const QByteArray path = m_path->text().trimmed().toUtf8();
    // Tested before the first setter, so a refusal leaves no half-updated monitor. A path of
    // blanks only counts as empty, because it was trimmed above.
    if (!monitor || path.isEmpty()) return 0;
    monitor->SetPath(path.constData());
    monitor->SetEnabled(m_enabled->isChecked() ? 1 : 0);
    monitor->SetFrequency(static_cast<uint32_t>(m_frequency->value()));
    monitor->SetAutoDisable(m_autoDisable->isChecked() ? 1 : 0);
    monitor->SetMaxErrorCount(static_cast<uint32_t>(m_maxErrors->value()));
    return 1;
}

void ZOT_SpaceMonDlg::accept() {
    if (m_path->text().trimmed().isEmpty()) {
        ZOT_GuiPrompts::Get()->Information(this, "Enter the path of the disk or folder to monitor.");
        m_path->setFocus();
        return;
    }
    // Without a save step, or before FillDialog, OK simply closes as accepted and the caller can
    // fetch the values with UpdateMonitor.
    if (m_saveStep && m_monitor) {
        // Starting from a copy keeps whatever the form does not show, such as the actions, and
        // leaves the original as it was if the step refuses.
        ZOT_SpaceMon edited(*m_monitor);
        // The result can be ignored: the path was found non-empty above with the same trimming.
        UpdateMonitor(&edited);
        std::string why;
        if (!m_saveStep(&edited, &why)) {
            if (why.empty()) {
                reject();
                return;
            }
            ZOT_GuiPrompts::Get()->Warning(this, QString::fromStdString(why));
            return;
        }
    }
    // Names the base class on purpose, as a plain accept() would call this method again.
    QDialog::accept();
}
