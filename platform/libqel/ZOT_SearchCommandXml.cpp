// The XML command file of ZOT_SearchCommand: one vocabulary table drives both reading and writing.
#include "ZOT_SearchCommand.h"

#include "QEL_ModelText.h"
#include "QEL_SearchVocabulary.h"
#include "ZOT_Report.h"
#include "ZOT_SearchRuleFactory.h"
#include "ZOT_XmlElement.h"
#include "ZOT_XmlExporter.h"
#include "ZOT_XmlFile.h"
#include "ZOT_XmlParser.h"

#include <cinttypes>
#include <cstring>
#include <string>

namespace {

// Elements of <search> that hold one number.
struct NumberOption {
    // The element name serves both directions: ReadXml compares with it and ExportXml writes it,
    // so a new row is enough to add an option.
    const char* element;
    uint32_t (ZOT_SearchCommand::*get)() const;
    void (ZOT_SearchCommand::*set)(uint32_t);
};
// ExportXml writes these in table order and also when the value is 0; ReadXml takes them in any
// order.
constexpr NumberOption NUMBER_OPTIONS[] = {
    {"max-result", &ZOT_SearchCommand::GetMaxSearchResult, &ZOT_SearchCommand::SetMaxSearchResult},
    {"search-mode", &ZOT_SearchCommand::GetSearchMode, &ZOT_SearchCommand::SetSearchMode},
    {"max-display", &ZOT_SearchCommand::GetMaxDisplayResult, &ZOT_SearchCommand::SetMaxDisplayResult},
    {"search-flags", &ZOT_SearchCommand::GetSearchFlags, &ZOT_SearchCommand::SetSearchFlags},
    {"dir-scan-threads", &ZOT_SearchCommand::GetDirScanThreads, &ZOT_SearchCommand::SetDirScanThreads},
    {"dir-scan-mode", &ZOT_SearchCommand::GetDirScanMode, &ZOT_SearchCommand::SetDirScanMode},
    {"stream-count", &ZOT_SearchCommand::GetStreamCount, &ZOT_SearchCommand::SetStreamCount},
};

// Elements of <search> that hold one text (written only when not empty).
struct TextOption {
    const char* element;
    // Has to return a valid string, as ExportXml looks at its first character without a null test.
    const char* (ZOT_SearchCommand::*get)() const;
    int (ZOT_SearchCommand::*set)(const char*);
    // Counts the ending zero, so 260 admits at most 259 bytes.
    uint32_t capacity;
};
constexpr TextOption TEXT_OPTIONS[] = {
    {"report-title", &ZOT_SearchCommand::GetReportTitle, &ZOT_SearchCommand::SetReportTitle, 260},
    {"host-name", &ZOT_SearchCommand::GetHostName, &ZOT_SearchCommand::SetHostName, 260},
    {"shortcut", &ZOT_SearchCommand::GetShortcut, &ZOT_SearchCommand::SetShortcut, 260},
};

// The other elements of <search>, each handled on its own.
constexpr const char* EL_DIRECTORIES = "directories";
constexpr const char* EL_EXCLUDE = "exclude-directories";
constexpr const char* EL_DIRECTORY = "directory";
// Stands in for an input whose kind code has no word in the vocabulary; the code then goes into
// its kind attribute.
constexpr const char* EL_INPUT = "input";
constexpr const char* EL_PERF_MODE = "perf-mode";
constexpr const char* EL_DELETE_AFTER = "delete-after-finish";
constexpr const char* EL_SAVE_REPORT = "save-report";
constexpr const char* EL_SEND_REPORT = "send-report";
constexpr const char* EL_EMAIL_OPTIONS = "email-options";
constexpr const char* EL_RULES = "rules";
constexpr const char* EL_ACTIONS = "actions";
constexpr const char* EL_ACTION = "action";
constexpr uint32_t PATH_CAPACITY = 4096;

std::string Escape(const char* text) {
    return ZOT_XmlExporter::Escape(text);
}

// A word of a vocabulary, or the decimal number for codes without one.
std::string WordOrNumber(const tagQEL_VOCABULARY& vocabulary, uint32_t code) {
    const char* word = QEL_GetWord(vocabulary, code);
    return word ? std::string(word) : std::to_string(code);
}

// Reverses WordOrNumber. The word is tried first and digits second, so a code without a word
// survives being written and read again.
int ParseWordOrNumber(const tagQEL_VOCABULARY& vocabulary, const char* text, uint32_t* code) {
    uint64_t number = 0;
    if (QEL_FindWord(vocabulary, text, code)) return 1;
    if (!text || !QEL_ParseDecimal(text, UINT32_MAX, &number)) return 0;
    *code = static_cast<uint32_t>(number);
    return 1;
}

// Reading context: the first refusal is kept with the element it is about.
struct Reader {
    std::string why;
    const ZOT_XmlElement* where = nullptr;

    // Returns 0 so that a check can end with it. Callers chain the checks with || and return at
    // the first 0, which keeps the reason and the element together.
    int Fail(const ZOT_XmlElement* element, const std::string& reason) {
        why = reason;
        where = element;
        return 0;
    }
    // An empty list refuses every attribute. A listed attribute that is absent is no error here;
    // callers that need one test for it themselves.
    int CheckAttributes(const ZOT_XmlElement* element, std::initializer_list<const char*> allowed) {
        for (ZOT_Field* attr = element->GetProperties()->GetHead(); attr; attr = attr->GetNext()) {
            bool known = false;
            for (const char* name : allowed)
                known = known || strcmp(attr->GetName(), name) == 0;
            if (!known) return Fail(element, std::string("unknown attribute '") + attr->GetName() + "'");
        }
        return 1;
    }
    int NoChildren(const ZOT_XmlElement* element) {
        if (element->GetHead()) return Fail(element, "unexpected child element");
        return 1;
    }
    int Number(const ZOT_XmlElement* element, const char* text, const char* what, uint32_t* value) {
        uint64_t number = 0;
        // The limit makes the cast below lossless: 4294967295 is accepted, 4294967296 is refused.
        // The value is written only on success, so a default set by the caller stays until then.
        if (!text || !QEL_ParseDecimal(text, UINT32_MAX, &number))
            return Fail(element, std::string("invalid ") + what + " '" + (text ? text : "") + "'");
        *value = static_cast<uint32_t>(number);
        return 1;
    }
    // An attribute that may be absent (value untouched).
    int NumberAttribute(const ZOT_XmlElement* element, const char* name, uint32_t* value) {
        const char* text = element->GetProperty(name);
        return !text || Number(element, text, name, value);
    }
    int WordAttribute(const ZOT_XmlElement* element, const char* name, const tagQEL_VOCABULARY& vocabulary,
                      uint32_t* value) {
        // An absent attribute leaves the value untouched, as in NumberAttribute.
        const char* text = element->GetProperty(name);
        if (text && !ParseWordOrNumber(vocabulary, text, value))
            return Fail(element, std::string("invalid ") + name + " '" + text + "'");
        return 1;
    }
    int Text(const ZOT_XmlElement* element, uint32_t capacity) {
        if (!QEL_TextFits(element->GetText(), capacity))
            return Fail(element, "text longer than " + std::to_string(capacity - 1) + " bytes");
        return 1;
    }
};

// 1 when an action's id differs from the one an import in order would give it (see the rule lists).
int IsActionIdExplicit(const ZOT_SearchActionList* actions, const ZOT_SearchActionList::Item* target) {
    // Replays the numbering of an import, where an action without an id gets the next free number.
    // For the ids 0, 1, 5, 6, 3 only 5 and 3 are explicit: 5 comes where 2 is due and moves the
    // count to 6, which the following action then matches, and 3 comes where 7 is due.
    uint32_t next = 0;
    for (auto* item = actions->GetHead(); item; item = item->GetNext()) {
        uint32_t id = item->GetId();
        bool explicitId = id != next;
        // The count does not go back for a smaller id: after 3 in place of 7 it stays 7. For the
        // highest 32-bit id, id + 1 wraps to 0 and the count stays as well.
        next = explicitId ? (id + 1 > next ? id + 1 : next) : next + 1;
        if (item == target) return explicitId;
    }
    return 0;
}

} // namespace

// ---- Reading --------------------------------------------------------------------------------------------

int ZOT_SearchCommand::ImportXml(QEL_Config* config, const char* path, uint32_t* error) {
    (void)config;
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    // A load failure leaves the error code to the parser, while refused content gives
    // ZOT_SEARCH_XML_ERR_CONTENT, so a caller can tell the two apart.
    if (!parser.LoadXmlFile(path, &file, error)) return 0;
    return ImportXml(file.GetRoot(), error);
}

int ZOT_SearchCommand::ImportXmlText(const char* text, size_t length, uint32_t* error) {
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(text, length, &file, error)) return 0;
    return ImportXml(file.GetRoot(), error);
}

int ZOT_SearchCommand::ImportXml(ZOT_XmlElement* search, uint32_t* error) {
    std::string why;
    const ZOT_XmlElement* where = search;
    // Everything is read into a separate command and copied over only once the whole element has
    // been accepted, so an error halfway through does not leave this command with half of the new
    // settings.
    ZOT_SearchCommand read(m_userOptions);
    if (!search || !search->GetName() || strcmp(search->GetName(), "search") != 0) {
        why = "a search command file holds one <search> element";
    } else if (read.ReadXml(search, &why, &where) && CopyDefinition(&read)) {
        return 1;
    }
    if (!why.empty())
        ZOT_REPORT(5, "ZOT_SearchCommand::ImportXml: line %" PRIu32 ": <%s>: %s",
                   where ? where->GetLine() : 0, where && where->GetName() ? where->GetName() : "",
                   why.c_str());
    if (error) *error = ZOT_SEARCH_XML_ERR_CONTENT;
    return 0;
}

// Fills this command directly and does not undo anything on a refusal, which is why ImportXml
// calls it on a temporary one. Elements that are absent leave the members as they were. The two
// out parameters are written only on failure.
int ZOT_SearchCommand::ReadXml(ZOT_XmlElement* search, std::string* why, const ZOT_XmlElement** where) {
    Reader reader;
    // Carries the refusal out of the local reader. The element pointer belongs to the XML tree and
    // stays usable after the return.
    auto fail = [&]() {
        *why = reader.why;
        *where = reader.where;
        return 0;
    };
    if (!reader.CheckAttributes(search, {"name"})) return fail();
    if (const char* name = search->GetProperty("name")) {
        // The limit follows the size of m_name, but the number in the message is written out, so
        // both have to change together.
        if (!QEL_TextFits(name, sizeof(m_name))) {
            reader.Fail(search, "command name longer than 259 bytes");
            return fail();
        }
        SetName(name);
    }
    // Names already met, kept in one string. The angle brackets make the search match whole names:
    // without them 'directories' would be found inside 'exclude-directories' and refused as
    // repeated.
    std::string seen;
    for (ZOT_XmlElement::Item* item = search->GetHead(); item; item = item->GetNext()) {
        ZOT_XmlElement* element = item->GetData();
        const char* name = element->GetName() ? element->GetName() : "";
        std::string key = std::string("<") + name + ">";
        if (seen.find(key) != std::string::npos) {
            reader.Fail(element, "repeated element");
            return fail();
        }
        seen += key;

        bool handled = false;
        for (const NumberOption& option : NUMBER_OPTIONS)
            if (strcmp(name, option.element) == 0) {
                uint32_t value = 0;
                // The setter runs only after all three checks have passed; an empty element or one
                // with children is refused rather than read as 0.
                if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element) ||
                    !reader.Number(element, element->GetText(), "number", &value))
                    return fail();
                (this->*option.set)(value);
                handled = true;
            }
        for (const TextOption& option : TEXT_OPTIONS)
            if (strcmp(name, option.element) == 0) {
                if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element) ||
                    !reader.Text(element, option.capacity))
                    return fail();
                (this->*option.set)(element->GetText());
                handled = true;
            }
        // Elements found in a table are finished here; without this they would fall through to the
        // unknown element branch.
        if (handled) continue;

        if (strcmp(name, EL_DIRECTORIES) == 0 || strcmp(name, EL_EXCLUDE) == 0) {
            // Both lists share the loop below. The exclude list admits directories only, as
            // AddExcludeDir takes a path without a kind.
            bool exclude = strcmp(name, EL_EXCLUDE) == 0;
            if (!reader.CheckAttributes(element, {})) return fail();
            for (ZOT_XmlElement::Item* in = element->GetHead(); in; in = in->GetNext()) {
                ZOT_XmlElement* input = in->GetData();
                const char* inputName = input->GetName() ? input->GetName() : "";
                uint32_t kind = 0;
                // The numeric form, as in <input kind='9'>, which ExportXml writes for a kind
                // without a word. All other kinds are named by the element itself.
                if (strcmp(inputName, EL_INPUT) == 0 && !exclude) {
                    // A missing kind leaves the reader without a reason, since the other two
                    // checks set one when they fail. The empty reason therefore picks the message
                    // about the kind.
                    if (!reader.CheckAttributes(input, {"kind"}) || !input->GetProperty("kind") ||
                        !reader.NumberAttribute(input, "kind", &kind))
                        return reader.why.empty() ? (reader.Fail(input, "an <input> needs a kind"), fail())
                                                  : fail();
                } else if (!QEL_FindWord(QEL_INPUT_KINDS, inputName, &kind) ||
                           (exclude && kind != QEL_INPUT_DIRECTORY)) {
                    reader.Fail(input, "unexpected element");
                    return fail();
                } else if (!reader.CheckAttributes(input, {})) {
                    return fail();
                }
                if (!reader.NoChildren(input) || !reader.Text(input, PATH_CAPACITY)) return fail();
                // Tested apart from the length, because an empty text fits into the capacity.
                if (!*input->GetText()) {
                    reader.Fail(input, "empty path");
                    return fail();
                }
                int added = exclude ? AddExcludeDir(input->GetText()) : AddInput(kind, input->GetText());
                if (!added) {
                    reader.Fail(input, "cannot add the path");
                    return fail();
                }
            }
        } else if (strcmp(name, EL_PERF_MODE) == 0) {
            // These words have to agree with the names from GetPerfModeName, which ExportXml
            // writes.
            static constexpr tagQEL_WORD MODES[] = {
                {QEL_PERF_FULL, "FULL"}, {QEL_PERF_MEDIUM, "MEDIUM"}, {QEL_PERF_LOW, "LOW"}};
            uint32_t mode = 0;
            std::string text;
            std::string ignored;
            int range = 0;
            QEL_SplitRangeText(element->GetText(), &text, &ignored, &range);
            if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element)) return fail();
            // A range makes no sense as a mode and is refused. A single value may be one of the
            // words or a number, and the 3 has to follow the size of the table.
            if (range || !ParseWordOrNumber({MODES, 3}, text.c_str(), &mode)) {
                reader.Fail(element, std::string("invalid performance mode '") + element->GetText() + "'");
                return fail();
            }
            SetPerfMode(mode);
        } else if (strcmp(name, EL_DELETE_AFTER) == 0) {
            uint32_t value = 0;
            if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element) ||
                !reader.Number(element, element->GetText(), "number", &value))
                return fail();
            // ExportXml leaves this element out when the value is 0, so a file without it keeps
            // the value of a new command.
            SetDeleteCommandAfterFinish(static_cast<int>(value));
        } else if (strcmp(name, EL_SAVE_REPORT) == 0 || strcmp(name, EL_SEND_REPORT) == 0) {
            bool save = strcmp(name, EL_SAVE_REPORT) == 0;
            // The locals start with the present settings, so an absent attribute keeps its value.
            // The members change only after every check has passed.
            uint32_t enable =
                save ? static_cast<uint32_t>(m_saveReport) : static_cast<uint32_t>(m_sendReport);
            uint32_t format = save ? m_saveReportFormat : m_sendReportFormat;
            uint32_t mode = save ? m_saveReportMode : m_sendReportMode;
            if (!reader.CheckAttributes(element, {"enable", "format", "mode"}) ||
                !reader.NoChildren(element) || !reader.NumberAttribute(element, "enable", &enable) ||
                !reader.WordAttribute(element, "format", QEL_REPORT_FORMATS, &format) ||
                !reader.NumberAttribute(element, "mode", &mode) || !reader.Text(element, save ? 4096 : 260))
                return fail();
            if (save) {
                m_saveReport = static_cast<int>(enable);
                m_saveReportFormat = format;
                m_saveReportMode = mode;
                SetSaveReportFile(element->GetText());
            } else {
                m_sendReport = static_cast<int>(enable);
                m_sendReportFormat = format;
                m_sendReportMode = mode;
                SetSendReportAddress(element->GetText());
            }
        } else if (strcmp(name, EL_EMAIL_OPTIONS) == 0) {
            ZOT_EmailOptions& options = m_sendReportOptions;
            // Same scheme as for the reports: present values first, then the attributes that are
            // there, and the setters after the last check.
            uint32_t format = options.GetFormat(), flags = options.GetFlags();
            uint32_t supportedFlags = options.GetSupportedFlags(),
                     supportedFormats = options.GetSupportedFormats();
            if (!reader.CheckAttributes(element,
                                        {"format", "flags", "supported-flags", "supported-formats"}) ||
                !reader.NoChildren(element) ||
                !reader.WordAttribute(element, "format", QEL_REPORT_FORMATS, &format) ||
                !reader.NumberAttribute(element, "flags", &flags) ||
                !reader.NumberAttribute(element, "supported-flags", &supportedFlags) ||
                !reader.NumberAttribute(element, "supported-formats", &supportedFormats) ||
                !reader.Text(element, 260))
                return fail();
            options.SetFormat(format);
            options.SetFlags(flags);
            options.SetSupportedFlags(supportedFlags);
            options.SetSupportedFormats(supportedFormats);
            options.SetSubject(element->GetText());
        } else if (strcmp(name, EL_RULES) == 0) {
            ZOT_SearchRuleFactory factory(m_userOptions, 1);
            // The rule list checks its own attributes and children and tells only whether it
            // accepted them, so the message here is a general one.
            if (!m_searchRules.ImportXml(element, &factory)) {
                reader.Fail(element, "the rules are refused");
                return fail();
            }
        } else if (strcmp(name, EL_ACTIONS) == 0) {
            if (!reader.CheckAttributes(element, {})) return fail();
            for (ZOT_XmlElement::Item* in = element->GetHead(); in; in = in->GetNext()) {
                ZOT_XmlElement* actionElement = in->GetData();
                if (!actionElement->GetName() || strcmp(actionElement->GetName(), EL_ACTION) != 0) {
                    reader.Fail(actionElement, "unexpected element");
                    return fail();
                }
                ZOT_SearchAction action;
                // A missing enable counts as 1 and a missing trigger as 0; operator, mode and type
                // fall back to those of a new action. ZOT_NO_ID marks an action without an id,
                // which the list then numbers itself.
                uint32_t enable = 1, trigger = 0, op = action.GetActionOperator(),
                         mode = action.GetTriggerMode();
                uint32_t type = action.GetActionType(), id = ZOT_NO_ID;
                if (!reader.CheckAttributes(actionElement,
                                            {"enable", "trigger", "type", "op", "mode", "id"}) ||
                    !reader.NoChildren(actionElement) ||
                    !reader.NumberAttribute(actionElement, "enable", &enable) ||
                    !reader.NumberAttribute(actionElement, "trigger", &trigger) ||
                    !reader.WordAttribute(actionElement, "op", QEL_TRIGGER_OPERATORS, &op) ||
                    !reader.WordAttribute(actionElement, "mode", QEL_TRIGGER_MODES, &mode) ||
                    !reader.NumberAttribute(actionElement, "id", &id) || !reader.Text(actionElement, 4096))
                    return fail();
                if (const char* typeText = actionElement->GetProperty("type")) {
                    type = ZOT_SearchAction::FindActionType(typeText);
                    uint64_t number = 0;
                    // 0xFFFFFFFF is the answer of FindActionType for an unknown name, and the text
                    // is then tried as a number. The limit of UINT32_MAX - 1 keeps a typed number
                    // from equalling that mark: 4294967294 is accepted, 4294967295 is not.
                    if (type == 0xFFFFFFFF) {
                        if (!QEL_ParseDecimal(typeText, UINT32_MAX - 1, &number)) {
                            reader.Fail(actionElement, std::string("unknown action type '") + typeText + "'");
                            return fail();
                        }
                        type = static_cast<uint32_t>(number);
                    }
                }
                action.SetEnable(static_cast<int>(enable));
                action.SetActionTrigger(trigger);
                action.SetActionOperator(op);
                action.SetTriggerMode(mode);
                action.SetActionType(type);
                action.SetActionValue(actionElement->GetText());
                if (!m_actions.AddActionCopy(&action, id)) {
                    reader.Fail(actionElement, "duplicate action id");
                    return fail();
                }
            }
        } else {
            // An element with a misspelled name makes the whole import fail instead of being
            // dropped in silence.
            reader.Fail(element, "unknown element");
            return fail();
        }
    }
    return 1;
}

// ---- Writing --------------------------------------------------------------------------------------------

int ZOT_SearchCommand::ExportXml(QEL_Config* config, const char* path, uint32_t* error) {
    ZOT_XmlExporter exporter(config);
    // The document is built completely before SaveFile is called, so a failure while building does
    // not touch the file. The content error code is the same one the import uses.
    if (!ExportXml(0, &exporter)) {
        if (error) *error = ZOT_SEARCH_XML_ERR_CONTENT;
        return 0;
    }
    return exporter.SaveFile(path, error);
}

// Writes the element at the given depth, so it can also stand inside a larger document. After the
// first failed line no more are added, and the result is 0.
int ZOT_SearchCommand::ExportXml(uint32_t level, ZOT_XmlExporter* exporter) {
    if (!exporter) return 0;
    ZOT_XmlExporter& x = *exporter;
    // Attribute values stand in single quotes, so a name with an apostrophe relies on Escape.
    // Texts are passed as arguments and not as the format, which keeps a percent sign in them
    // intact.
    int ok = x.AddString(level, "<search name='%s'>", Escape(m_name).c_str());
    uint32_t in = level + 1;
    // An empty list is left out completely; reading treats a missing element as no entries to add.
    if (m_inputs.Count() > 0) {
        ok = ok && x.AddString(in, "<%s>", EL_DIRECTORIES);
        // The loop condition tests ok, so the plain assignments in the body cannot hide an earlier
        // failure.
        for (auto* item = m_inputs.GetHead(); item && ok; item = item->GetNext()) {
            std::string path = Escape(item->GetName());
            // Null for a code the vocabulary does not know; the path is then written as <input>
            // with the number, so the kind is not lost.
            const char* element = QEL_GetWord(QEL_INPUT_KINDS, item->GetData());
            if (element)
                ok = x.AddString(in + 1, "<%s>%s</%s>", element, path.c_str(), element);
            else
                ok = x.AddString(in + 1, "<%s kind='%" PRIu32 "'>%s</%s>", EL_INPUT, item->GetData(),
                                 path.c_str(), EL_INPUT);
        }
        ok = ok && x.AddString(in, "</%s>", EL_DIRECTORIES);
    }
    if (m_excludeDirs.GetFieldCount() > 0) {
        ok = ok && x.AddString(in, "<%s>", EL_EXCLUDE);
        for (ZOT_Field* field = m_excludeDirs.GetHead(); field && ok; field = field->GetNext())
            ok = x.AddString(in + 1, "<%s>%s</%s>", EL_DIRECTORY, Escape(field->GetValue()).c_str(),
                             EL_DIRECTORY);
        ok = ok && x.AddString(in, "</%s>", EL_EXCLUDE);
    }
    for (const NumberOption& option : NUMBER_OPTIONS)
        ok = ok &&
             x.AddString(in, "<%s>%" PRIu32 "</%s>", option.element, (this->*option.get)(), option.element);
    const char* perf = GetPerfModeName(m_perfMode);
    // INV is what GetPerfModeName gives for a mode without a name. The number goes out in its
    // place, because ReadXml would refuse the word.
    std::string perfText = strcmp(perf, "INV") == 0 ? std::to_string(m_perfMode) : perf;
    ok = ok && x.AddString(in, "<%s>%s</%s>", EL_PERF_MODE, perfText.c_str(), EL_PERF_MODE);
    for (const TextOption& option : TEXT_OPTIONS) {
        const char* text = (this->*option.get)();
        // Leaving out an empty text loses nothing, as long as a new command starts with empty
        // ones.
        if (*text)
            ok = ok && x.AddString(in, "<%s>%s</%s>", option.element, Escape(text).c_str(), option.element);
    }
    // The cast writes an int of -1 as 4294967295, and ReadXml casts it back to -1. The enable
    // values of the reports and actions go the same way.
    if (m_deleteAfterFinish)
        ok = ok && x.AddString(in, "<%s>%" PRIu32 "</%s>", EL_DELETE_AFTER,
                               static_cast<uint32_t>(m_deleteAfterFinish), EL_DELETE_AFTER);
    // Both report elements are written even when switched off, so their format, mode and target
    // outlast a save with enable='0'.
    ok = ok && x.AddString(in, "<%s enable='%" PRIu32 "' format='%s' mode='%" PRIu32 "'>%s</%s>",
                           EL_SAVE_REPORT, static_cast<uint32_t>(m_saveReport),
                           WordOrNumber(QEL_REPORT_FORMATS, m_saveReportFormat).c_str(), m_saveReportMode,
                           Escape(m_saveReportFile).c_str(), EL_SAVE_REPORT);
    ok = ok && x.AddString(in, "<%s enable='%" PRIu32 "' format='%s' mode='%" PRIu32 "'>%s</%s>",
                           EL_SEND_REPORT, static_cast<uint32_t>(m_sendReport),
                           WordOrNumber(QEL_REPORT_FORMATS, m_sendReportFormat).c_str(), m_sendReportMode,
                           Escape(m_sendReportAddress).c_str(), EL_SEND_REPORT);
    const ZOT_EmailOptions& options = m_sendReportOptions;
    ok = ok && x.AddString(in,
                           "<%s format='%s' flags='%" PRIu32 "' supported-flags='%" PRIu32
                           "' supported-formats='%" PRIu32 "'>%s</%s>",
                           EL_EMAIL_OPTIONS, WordOrNumber(QEL_REPORT_FORMATS, options.GetFormat()).c_str(),
                           options.GetFlags(), options.GetSupportedFlags(), options.GetSupportedFormats(),
                           Escape(options.GetSubject()).c_str(), EL_EMAIL_OPTIONS);
    // The rule list writes its own element; ReadXml hands the one named by EL_RULES back to the
    // same list.
    ok = ok && m_searchRules.ExportXml(in, exporter);
    if (m_actions.Count() > 0) {
        ok = ok && x.AddString(in, "<%s>", EL_ACTIONS);
        for (auto* item = m_actions.GetHead(); item && ok; item = item->GetNext()) {
            const ZOT_SearchAction* action = item->GetData();
            // The range test comes before the name is asked for; a code outside it is written as
            // digits, which ReadXml accepts when it finds no type of that name.
            std::string type = action->GetActionType() < ZOT_ACTION_TYPE_COUNT
                                   ? action->GetActionTypeName()
                                   : std::to_string(action->GetActionType());
            // An id that the import would give anyway is left out. The test walks the list from
            // its head for each action, so the cost grows with the square of their number.
            std::string id =
                IsActionIdExplicit(&m_actions, item) ? " id='" + std::to_string(item->GetId()) + "'" : "";
            ok = x.AddString(
                in + 1,
                "<%s enable='%" PRIu32 "' trigger='%" PRIu32 "' type='%s' op='%s' mode='%s'%s>%s</%s>",
                EL_ACTION, static_cast<uint32_t>(action->GetEnable()), action->GetActionTrigger(),
                type.c_str(), WordOrNumber(QEL_TRIGGER_OPERATORS, action->GetActionOperator()).c_str(),
                WordOrNumber(QEL_TRIGGER_MODES, action->GetTriggerMode()).c_str(), id.c_str(),
                Escape(action->GetActionValue()).c_str(), EL_ACTION);
        }
        ok = ok && x.AddString(in, "</%s>", EL_ACTIONS);
    }
    return ok && x.AddString(level, "</search>");
}
