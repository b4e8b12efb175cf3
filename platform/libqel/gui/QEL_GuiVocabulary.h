// QEL_GuiVocabulary: the words and pictures the GUI shows for codes: command status texts and icons,
// status kinds of labels, classification captions and view kinds. Kept once, used by every view.
#pragma once

#include <cstdint>

// Command status: its text and the 48 px list icon. Unknown codes: "Invalid Command Status" with the
// command icon.
const char* QEL_GetCommandStatusText(uint32_t status);
const char* QEL_GetCommandStatusIcon(uint32_t status);

// Status kinds of status and data labels: 0 information, 1 done, 3 idle, 4 working, 5 error,
// 7 warning (data labels: 7 no value). The 16 px icon of a kind and its text colour (0xRRGGBB).
const char* QEL_GetStatusKindIcon(uint32_t kind);
uint32_t QEL_GetStatusKindColor(uint32_t kind);

// Chart kind of a classification mode: 1 bar chart for modes with an order of their own (sizes,
// times, dates, days, years, hours), 0 pie chart for the others. Captions: QEL_GetClsModeDescription.
uint32_t QEL_GetClsModeChartType(uint32_t mode);

// Views of the results: 0 details, 1 categories, 2 chart. Caption and icon; null for an unknown kind.
const char* QEL_GetViewKindCaption(uint32_t kind);
const char* QEL_GetViewKindIcon(uint32_t kind);
