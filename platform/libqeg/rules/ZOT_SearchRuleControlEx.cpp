/*
 * Builds one rule line: a ZOT_SearchRuleControl that takes the spare width and, on request, the +
 * and − buttons beside it. The line changes no rule list itself. Clicks leave it as the signals
 * AddRuleControl and DeleteRuleControl, and Return in the control is passed on as ReturnPressed,
 * so the owner decides what follows.
 */
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"

#include "libqeg/rules/ZOT_SearchRuleControl.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

ZOT_SearchRuleControlEx::ZOT_SearchRuleControlEx(QWidget* parent, QEL_Config* config,
                                                 QEL_ConfigUser* userOptions, ZOT_ConfigObj* options,
                                                 int withButtons, int flags, int id)
    : QWidget(parent), m_control(new ZOT_SearchRuleControl(this, config, userOptions, options)), m_id(id) {
    (void)flags;
    setObjectName(QString("ruleRow%1").arg(id));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_control, 1);
    if (withButtons) {
        m_add = new QToolButton(this);
        m_add->setObjectName("addRule");
        m_add->setText("+");
        m_add->setToolTip("Add a rule");
        m_add->setMinimumSize(24, 24);
        m_delete = new QToolButton(this);
        m_delete->setObjectName("deleteRule");
        m_delete->setText(QString::fromUtf8("\u2212"));
        m_delete->setToolTip("Remove this rule");
        m_delete->setMinimumSize(24, 24);
        layout->addWidget(m_add);
        layout->addWidget(m_delete);
        connect(m_add, &QToolButton::clicked, this, &ZOT_SearchRuleControlEx::AddRuleControl);
        // Connected directly, the bool of clicked would convert to int and arrive as the id; the
        // lambda sends m_id instead.
        connect(m_delete, &QToolButton::clicked, this, [this] { emit DeleteRuleControl(m_id); });
    }
    connect(m_control, &ZOT_SearchRuleControl::ReturnPressed, this, &ZOT_SearchRuleControlEx::ReturnPressed);
    // 26 px at the least; a larger font makes the line taller, never cut.
    // As tall as a combo box of the line needs (the value pages are each one line high too).
    QWidget* type = m_control->findChild<QWidget*>("ruleType");
    // Polishing applies style and font first, so that the hint below is measured with them. A hint
    // of 31 gives a height of 31, a hint of 22 gives 26.
    if (type) type->ensurePolished();
    setFixedHeight(std::max(26, type ? type->minimumSizeHint().height() : 0));
}
