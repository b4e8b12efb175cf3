// ZOT_SummaryExcelFormats: the cell formats of the summary workbooks and the text form cells need.
#pragma once

#include <string>

struct lxw_workbook;
struct lxw_format;

// Formats belong to their workbook and live as long as it does.
struct ZOT_SummaryExcelFormats {
    lxw_format* plain = nullptr;        // the two texts of row 0 of every sheet
    lxw_format* sectionTitle = nullptr; // the title above each table
    lxw_format* header = nullptr;       // header cells
    lxw_format* rowText = nullptr;
    lxw_format* lastRowText = nullptr;
    lxw_format* rowNumber = nullptr; // "#,##0"
    lxw_format* lastRowNumber = nullptr;
    lxw_format* rowPercent = nullptr; // "0.00"
    lxw_format* lastRowPercent = nullptr;
    lxw_format* rowDate = nullptr; // "dd/mm/yyyy hh:mm AM/PM"
    lxw_format* lastRowDate = nullptr;

    // Creates the eleven formats in the workbook; 0 when one cannot be made.
    int Init(lxw_workbook* workbook);
};

// A text as a cell may hold it: in the one spelling of names (ZOT_ShownName: a name that is not UTF-8
// or holds control characters reads M\xe9il), since the workbook's XML parts carry valid UTF-8 only.
std::string ZOT_SummaryExcelText(const char* text); // null: ""

// The base of a sheet name: the first 26 characters of name (a character beyond ASCII counts once)
// with everything but ASCII letters, digits, blank, "-" and "_" turned into "_". Leaves room for "_"
// and four digits within the 31 characters a sheet name may have.
std::string ZOT_SummarySheetNameBase(const char* name); // null: ""
