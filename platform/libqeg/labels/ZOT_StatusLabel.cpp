/*
 * Shows a status kind twice, as an icon and as the colour of the text beside it. The constructor
 * ends with SetStatusString, so a new label already holds kind 0 and an empty text.
 */
#include "libqeg/labels/ZOT_StatusLabel.h"

#include "libqel/gui/QEL_GuiVocabulary.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

ZOT_StatusLabel::ZOT_StatusLabel(QWidget* parent, uint32_t iconSize) : QWidget(parent), m_iconSize(iconSize) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_icon = new QLabel(this);
    m_icon->setObjectName("statusIcon");
    m_icon->setFixedSize(int(iconSize), int(iconSize));
    m_text = new QLabel(this);
    m_text->setObjectName("statusText");
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    SetStatusString(0, "");
}

void ZOT_StatusLabel::SetStatusString(uint32_t kind, const char* text) {
    m_kind = kind;
    m_icon->setPixmap(QIcon(QEL_GetStatusKindIcon(kind)).pixmap(int(m_iconSize), int(m_iconSize)));
    const uint32_t rgb = QEL_GetStatusKindColor(kind);
    // The change starts from the label's present palette and replaces WindowText alone, so its
    // other colours stay. A null text shows as an empty one.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
    m_text->setPalette(palette);
    m_text->setText(QString::fromUtf8(text ? text : ""));
}

QString ZOT_StatusLabel::GetText() const {
    return m_text->text();
}
