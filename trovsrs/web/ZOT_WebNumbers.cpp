#include "trovsrs/web/ZOT_WebNumbers.h"

#include "libkor/base/ZOT_ConfigObj.h"

#include <initializer_list>

namespace {

// A number the router checks by its field name, on every route unless the row says otherwise.
struct NumberField {
    const char* name;
    const char* caption;
    uint32_t low;
    uint32_t high;
    // Where the field takes only some numbers of its range: the text that lists them.
    const char* values = nullptr;
};

constexpr uint32_t kAny = 0xFFFFFFFF;

// The numbers of addresses. Page numbers and page sizes are whole numbers the results page brings into
// the pages that exist.
constexpr NumberField kAddressNumbers[] = {
    {"cid", "Command ID", 0, ZOT_WebNumbers::MAX_ID},
    {"rid", "Report ID", 0, ZOT_WebNumbers::MAX_ID},
    {"aid", "Action ID", 0, ZOT_WebNumbers::MAX_ID},
    {"jid", "Job ID", 0, ZOT_WebNumbers::MAX_ID},
    {"wt", "Web Task ID", 0, ZOT_WebNumbers::MAX_ID},
    {"result", "Result", 0, ZOT_WebNumbers::MAX_ID},
    {"rm", "Reports Mode", 0, 1},
    {"mode", "Edit Mode", 0, 3},
    {"page", "Page", 0, kAny},
    {"rows", "Results per page", 0, kAny},
};

// The numbers of forms. "submit_mode" is a word on the rule pages and a number on the report pages.
constexpr NumberField kFormNumbers[] = {
    {"cid", "Command ID", 0, ZOT_WebNumbers::MAX_ID},
    {"job_commands", "Command ID", 0, ZOT_WebNumbers::MAX_ID},
    // The quick search posts 4294967295 for "no rule" until a picker names one.
    {"rule_id", "Rule ID", 0, kAny},
    // The formats of the save page; the page refuses a number of this range it does not offer.
    {"report_format", "Report Format", 0, 14, "0, 1, 2, 3, 4, 5, 6, 9 or 14"},
    {"reports_mode", "Reports Mode", 0, 1},
    {"filter_active", "Filter Active", 0, 1},
    {"filter_mode", "Filter Mode", 0, ZOT_WebNumbers::MAX_ID},
};
constexpr NumberField kReportSubmitMode = {"submit_mode", "Submit Mode", 0, 4};

// The ids a page cannot do without. The router drops empty values, so "cid=" is as missing as no cid: both
// are refused here by the field's name, before a page reads "no id" as 0 or 4294967295.
struct RequiredId {
    const char* route;
    const char* name;
};
constexpr RequiredId kRequiredIds[] = {
    {"command", "cid"},
    {"start_command", "cid"},
    {"stop_command", "cid"},
    {"command_errors", "cid"},
    {"save_command_errors", "cid"},
    {"command_results", "cid"},
    {"edit_command", "cid"},
    {"edit_command_options", "cid"},
    {"rename_command", "cid"},
    {"delete_command", "cid"},
    {"edit_command_rules", "cid"},
    {"add_command_rule", "cid"},
    {"edit_command_rule", "cid"},
    {"delete_command_rule", "cid"},
    {"rule_select_category", "cid"},
    {"rule_select_attributes", "cid"},
    {"rule_select_exif_tag", "cid"},
    {"edit_command_actions", "cid"},
    {"add_command_action", "cid"},
    {"edit_command_action", "cid"},
    {"edit_command_action", "aid"},
    {"delete_command_action", "cid"},
    {"delete_command_action", "aid"},
    {"edit_job", "jid"},
    {"enable_job", "jid"},
    {"disable_job", "jid"},
    {"delete_job", "jid"},
    {"wtask", "wt"},
    {"view_report", "rid"},
    {"report_details", "rid"},
    {"save_report", "rid"},
    {"delete_report", "rid"},
};

// The rule pages name rules by dotted ids ("1.4.2") in "rid".
bool IsRulePage(const std::string& route) {
    for (const char* name :
         {"edit_command_rules", "add_command_rule", "edit_command_rule", "delete_command_rule",
          "rule_select_category", "rule_select_attributes", "rule_select_exif_tag", "plugin_get_categories"})
        if (route == name) return true;
    return false;
}

bool IsReportPage(const std::string& route) {
    return route == "view_reports" || route == "view_report" || route == "command_results";
}

std::string ValuesText(const NumberField& number) {
    if (number.values) return std::string(number.caption) + " must be one of " + number.values + ".";
    return ZOT_WebNumbers::RangeText(number.caption, number.low, number.high);
}

// Every value of the field (a form may post a name more than once); false at the first bad one.
bool CheckField(const ZOT_ConfigObj* fields, const NumberField& number, const char* where,
                std::string* refusal) {
    for (uint32_t k = 0; fields && k < fields->GetFieldCount(); ++k) {
        ZOT_Field* field = nullptr;
        if (!fields->GetFieldByIndex(k, &field) || !field ||
            std::string_view(field->GetName()) != number.name)
            continue;
        const char* text = field->GetValue() ? field->GetValue() : "";
        uint32_t value = 0;
        if (ZOT_WebNumbers::Parse(text, number.low, number.high, &value)) continue;
        *refusal = std::string("Invalid ") + number.caption + " - \"" + text + "\" (" + where + " field \"" +
                   number.name + "\").\n" + ValuesText(number);
        return false;
    }
    return true;
}

// The route's ids that the address lacks; false at the first.
bool CheckRequiredIds(const std::string& route, const ZOT_ConfigObj* urlParams, std::string* refusal) {
    for (const RequiredId& required : kRequiredIds) {
        if (route != required.route) continue;
        std::string text;
        if (urlParams && urlParams->GetField(required.name, &text) && !text.empty()) continue;
        for (const NumberField& number : kAddressNumbers)
            if (std::string_view(number.name) == required.name)
                *refusal = std::string(number.caption) + " is missing (address field \"" + number.name +
                           "\").\n" + ValuesText(number);
        return false;
    }
    return true;
}

} // namespace

bool ZOT_WebNumbers::Parse(std::string_view text, uint32_t low, uint32_t high, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number < low || number > high) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

std::string ZOT_WebNumbers::RangeText(const char* field, uint32_t low, uint32_t high) {
    return std::string(field) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ".";
}

bool ZOT_WebNumbers::CheckRequest(const std::string& route, const ZOT_ConfigObj* urlParams,
                                  const ZOT_ConfigObj* postData, std::string* refusal) {
    if (!CheckRequiredIds(route, urlParams, refusal)) return false;
    const bool rulePage = IsRulePage(route);
    for (const NumberField& number : kAddressNumbers) {
        if (rulePage && std::string_view(number.name) == "rid") continue;
        if (!CheckField(urlParams, number, "address", refusal)) return false;
    }
    for (const NumberField& number : kFormNumbers)
        if (!CheckField(postData, number, "form", refusal)) return false;
    return !IsReportPage(route) || CheckField(postData, kReportSubmitMode, "form", refusal);
}
