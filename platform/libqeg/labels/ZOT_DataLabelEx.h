// ZOT_DataLabelEx: a captioned value (caption, value drawn in the look of its kind, statistics line).
#pragma once

#include <QFrame>

#include <cstdint>

class QLabel;
class ZOT_DataLabelStats;

// Kinds: 0 plain value, 4 warning, 5 error, 7 no value; other codes take the status kinds' look.
// Texts are plain, never markup. Children "caption", "value", "stats".
class ZOT_DataLabelEx : public QFrame {
    Q_OBJECT
public:
    // flags: none defined (0). lines: lines of the value kept visible. maxLength: longest value text
    // in bytes (0xFFFFFFFF: any); a longer one is cut between characters.
    ZOT_DataLabelEx(QWidget* parent, const char* caption, uint32_t flags, uint32_t lines, uint32_t maxLength);

    void SetValueString(uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void SetStatsString(const char* format, ...) __attribute__((format(printf, 2, 3)));

    [[nodiscard]] QString GetCaption() const;
    [[nodiscard]] QString GetValueText() const;
    [[nodiscard]] QString GetStatsText() const;
    [[nodiscard]] uint32_t GetValueKind() const { return m_kind; }

private:
    QLabel* m_caption;
    QLabel* m_value;
    ZOT_DataLabelStats* m_stats;
    uint32_t m_maxLength;
    uint32_t m_kind = 7;
};
