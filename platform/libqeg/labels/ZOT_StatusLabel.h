// ZOT_StatusLabel: one status line: an icon for the kind and the text beside it.
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;

// Kinds as QEL_GetStatusKindIcon knows them (0 information, 1 done, 3 idle, 4 working, 5 error,
// 7 warning). Texts are shown as they are, never as markup. Child labels "statusIcon", "statusText".
class ZOT_StatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit ZOT_StatusLabel(QWidget* parent = nullptr, uint32_t iconSize = 16);

    void SetStatusString(uint32_t kind, const char* text);
    [[nodiscard]] uint32_t GetKind() const { return m_kind; }
    [[nodiscard]] QString GetText() const;

private:
    QLabel* m_icon;
    QLabel* m_text;
    uint32_t m_iconSize;
    uint32_t m_kind = 0;
};
