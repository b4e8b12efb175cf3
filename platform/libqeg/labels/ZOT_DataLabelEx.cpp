/*
 * Shows a caption, an emphasised value and a line of statistics, stacked in a frame. Both setters
 * take printf-style arguments and run them through Format; only the value is cut to the maximum
 * length and coloured by its kind.
 */
#include "libqeg/labels/ZOT_DataLabelEx.h"

#include "libkor/text/ZOT_Text.h"
#include "libqeg/labels/ZOT_DataLabelStats.h"
#include "libqel/gui/QEL_GuiVocabulary.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Formats in two passes: the first only measures, the second writes into a buffer of that size
// plus the terminator. "%u files" with 12 measures 8 and gets 9 bytes. The measuring pass works on
// a copy because vsnprintf uses up the argument list. A null format or a failed measurement gives
// an empty string.
std::vector<char> Format(const char* format, va_list args, uint32_t maxLength) {
    va_list copy;
    va_copy(copy, args);
    const int needed = vsnprintf(nullptr, 0, format ? format : "", copy);
    va_end(copy);
    std::vector<char> text(size_t(needed > 0 ? needed : 0) + 1);
    vsnprintf(text.data(), text.size(), format ? format : "", args);
    // 0xFFFFFFFF means no limit. Otherwise the limit counts bytes without the terminator: with 5,
    // the 9 bytes of "12 files" exceed 6 and the text is copied into a 6-byte buffer.
    if (maxLength != 0xFFFFFFFF && text.size() > size_t(maxLength) + 1) {
        std::vector<char> cut(size_t(maxLength) + 1);
        ZOT_StrnCpy(cut.data(), text.data(), uint32_t(cut.size()));
        return cut;
    }
    return text;
}

} // namespace

ZOT_DataLabelEx::ZOT_DataLabelEx(QWidget* parent, const char* caption, uint32_t flags, uint32_t lines,
                                 uint32_t maxLength)
    : QFrame(parent), m_maxLength(maxLength) {
    (void)flags;
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(1);
    m_caption = new QLabel(this);
    m_caption->setObjectName("caption");
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setText(QString::fromUtf8(caption ? caption : ""));
    m_value = new QLabel(this);
    m_value->setObjectName("value");
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(lines > 1);
    QFont big = m_value->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.25);
    m_value->setFont(big);
    // Reserves room for the announced lines, at most 8: 3 lines reserve 3 line heights, 20 reserve
    // 8. It has to follow setFont, as the height comes from the enlarged font.
    if (lines > 1) m_value->setMinimumHeight(m_value->fontMetrics().lineSpacing() * int(std::min(lines, 8u)));
    m_stats = new ZOT_DataLabelStats(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_value);
    layout->addWidget(m_stats);
    SetValueString(7, "%s", "");
}

void ZOT_DataLabelEx::SetValueString(uint32_t kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vector<char> text = Format(format, args, m_maxLength);
    va_end(args);
    m_kind = kind;
    // Kind 0 is plain black and bypasses the colour lookup.
    const uint32_t rgb = kind == 0 ? 0x000000 : QEL_GetStatusKindColor(kind);
    QPalette palette = m_value->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(rgb));
    m_value->setPalette(palette);
    m_value->setText(QString::fromUtf8(text.data()));
}

void ZOT_DataLabelEx::SetStatsString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Passes the no-limit value, so the maximum length given to the constructor does not shorten
    // the statistics.
    std::vector<char> text = Format(format, args, 0xFFFFFFFF);
    va_end(args);
    m_stats->setText(QString::fromUtf8(text.data()));
}

QString ZOT_DataLabelEx::GetCaption() const {
    return m_caption->text();
}

// Returns the text as displayed, after any cut to the maximum length.
QString ZOT_DataLabelEx::GetValueText() const {
    return m_value->text();
}

QString ZOT_DataLabelEx::GetStatsText() const {
    return m_stats->text();
}
