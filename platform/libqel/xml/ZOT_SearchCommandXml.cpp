// The XML command file of ZOT_SearchCommand: one vocabulary table drives both reading and writing.
#include "libkor/text/ZOT_Escape.h"
#include "libqel/command/ZOT_SearchCommand.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <cinttypes>
#include <cstring>
#include <string>

namespace {

// Elements of <search> that hold one number.
struct NumberOption {
    // The name is used in both directions: ReadXml compares it with the element it meets,
    // ExportXml writes it as the tag.
    const char* element;
    uint32_t (ZOT_SearchCommand::*get)() const;
    void (ZOT_SearchCommand::*set)(uint32_t);
};
// Table order is the order of writing; reading takes the elements in whatever order they come. A
// new number option needs only a row here, provided its getter and setter have these exact
// signatures.
constexpr NumberOption NUMBER_OPTIONS[] = {
    {QEL_XML_MAX_RESULT, &ZOT_SearchCommand::GetMaxSearchResult, &ZOT_SearchCommand::SetMaxSearchResult},
    {QEL_XML_SEARCH_MODE, &ZOT_SearchCommand::GetSearchMode, &ZOT_SearchCommand::SetSearchMode},
    {QEL_XML_MAX_DISPLAY, &ZOT_SearchCommand::GetMaxDisplayResult, &ZOT_SearchCommand::SetMaxDisplayResult},
    {QEL_XML_SEARCH_FLAGS, &ZOT_SearchCommand::GetSearchFlags, &ZOT_SearchCommand::SetSearchFlags},
    {QEL_XML_DIR_SCAN_THREADS, &ZOT_SearchCommand::GetDirScanThreads, &ZOT_SearchCommand::SetDirScanThreads},
    {QEL_XML_DIR_SCAN_MODE, &ZOT_SearchCommand::GetDirScanMode, &ZOT_SearchCommand::SetDirScanMode},
    {QEL_XML_STREAM_COUNT, &ZOT_SearchCommand::GetStreamCount, &ZOT_SearchCommand::SetStreamCount},
};

// Elements of <search> that hold one text (written only when not empty).
struct TextOption {
    const char* element;
    const char* (ZOT_SearchCommand::*get)() const;
    int (ZOT_SearchCommand::*set)(const char*);
    // Counts the terminating zero, so 260 lets through at most 259 bytes of text.
    uint32_t capacity;
};
constexpr TextOption TEXT_OPTIONS[] = {
    {QEL_XML_REPORT_TITLE, &ZOT_SearchCommand::GetReportTitle, &ZOT_SearchCommand::SetReportTitle, 260},
    {QEL_XML_HOST_NAME, &ZOT_SearchCommand::GetHostName, &ZOT_SearchCommand::SetHostName, 260},
    {QEL_XML_SHORTCUT, &ZOT_SearchCommand::GetShortcut, &ZOT_SearchCommand::SetShortcut, 260},
};

// The other elements of <search> are handled each on its own.
constexpr uint32_t PATH_CAPACITY = 4096;

// " name='value'", the value escaped.
std::string Attr(const char* name, const std::string& value) {
    // The leading space lets results be joined directly behind an element name or behind each
    // other: kind 7 gives " kind='7'". The value sits in single quotes, so it must pass through
    // the escaping before it is put between them.
    return std::string(" ") + name + "='" + ZOT_EscapeXml(value, ZOT_XML_EXACT) + "'";
}
std::string Attr(const char* name, uint32_t value) {
    return Attr(name, std::to_string(value));
}

// One line "<element attributes>text</element>", the text escaped.
int Line(ZOT_XmlExporter& x, uint32_t level, const char* element, const std::string& attrs,
         const char* text) {
    // The attributes are inserted as they stand, so they must come from Attr, which has escaped
    // them. The text goes in as an argument and not as the format, so a percent sign in a path or
    // title is written literally.
    return x.AddString(level, "<%s%s>%s</%s>", element, attrs.c_str(),
                       ZOT_EscapeXml(text, ZOT_XML_EXACT).c_str(), element);
}

// A word of a vocabulary, or the decimal number for codes without one.
std::string WordOrNumber(const tagQEL_VOCABULARY& vocabulary, uint32_t code) {
    // Counterpart of ParseWordOrNumber: a code that has no word, say 42, is written as "42" and
    // read back as 42, so a value the vocabulary does not know survives export and import.
    const char* word = QEL_GetWord(vocabulary, code);
    return word ? std::string(word) : std::to_string(code);
}

int ParseWordOrNumber(const tagQEL_VOCABULARY& vocabulary, const char* text, uint32_t* code) {
    uint64_t number = 0;
    // Words are tried before numbers, so a vocabulary word made of digits would win over its
    // decimal meaning. The decimal limit of UINT32_MAX makes the cast below lossless.
    if (QEL_FindWord(vocabulary, text, code)) return 1;
    if (!text || !QEL_ParseDecimal(text, UINT32_MAX, &number)) return 0;
    *code = static_cast<uint32_t>(number);
    return 1;
}

// Reading context: the first refusal is kept with the element it is about.
struct Reader {
    std::string why;
    // Borrowed from the parsed tree; it must be used before that tree goes away.
    const ZOT_XmlElement* where = nullptr;

    // Returns 0 so that a check can fail in one statement. A second call would overwrite the
    // reason, so callers must stop at the first 0; the || chains in ReadXml do that by
    // short-circuiting.
    int Fail(const ZOT_XmlElement* element, const std::string& reason) {
        why = reason;
        where = element;
        return 0;
    }
    // An empty list refuses every attribute. Unknown attributes are errors and not skipped, so a
    // new attribute must be added to the caller's list as well as to the code that reads it.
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
    // Missing text and text that is not a decimal number up to UINT32_MAX are refused alike. The
    // value is written only on success, so a caller's default survives a failure.
    int Number(const ZOT_XmlElement* element, const char* text, const char* what, uint32_t* value) {
        uint64_t number = 0;
        if (!text || !QEL_ParseDecimal(text, UINT32_MAX, &number))
            return Fail(element, std::string("invalid ") + what + " '" + (text ? text : "") + "'");
        *value = static_cast<uint32_t>(number);
        return 1;
    }
    // An attribute that may be absent (value untouched).
    int NumberAttribute(const ZOT_XmlElement* element, const char* name, uint32_t* value) {
        const char* text = element->GetProperty(name);
        // Absence counts as success and leaves the value alone, so callers must put the default in
        // it first. An attribute that is present but invalid still fails.
        return !text || Number(element, text, name, value);
    }
    int WordAttribute(const ZOT_XmlElement* element, const char* name, const tagQEL_VOCABULARY& vocabulary,
                      uint32_t* value) {
        // Same contract as NumberAttribute: absent keeps the caller's default. A present value may
        // be a word or the decimal number that WordOrNumber writes.
        const char* text = element->GetProperty(name);
        if (text && !ParseWordOrNumber(vocabulary, text, value))
            return Fail(element, std::string("invalid ") + name + " '" + text + "'");
        return 1;
    }
    int Text(const ZOT_XmlElement* element, uint32_t capacity) {
        // The capacity includes the terminating zero, which is why the message names one byte
        // less: 4096 gives "longer than 4095 bytes".
        if (!QEL_TextFits(element->GetText(), capacity))
            return Fail(element, "text longer than " + std::to_string(capacity - 1) + " bytes");
        return 1;
    }
};

// 1 when an action's id differs from the one an import in order would give it (see the rule lists).
int IsActionIdExplicit(const ZOT_SearchActionList* actions, const ZOT_SearchActionList::Item* target) {
    // Replays the numbering from the head for each target, since whether an id is implied depends
    // on all items before it. Ids 0, 5, 6, 2: 0 is implied, 5 is explicit and moves next to 6, 6
    // is implied and moves it to 7, 2 is explicit and leaves it at 7.
    uint32_t next = 0;
    for (auto* item = actions->GetHead(); item; item = item->GetNext()) {
        uint32_t id = item->GetId();
        bool explicitId = id != next;
        // An explicit id moves next forward but never back, so a low id in the middle of the list
        // does not restart the numbering. At 0xFFFFFFFF id + 1 wraps to 0 and next stays as it
        // was.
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
    // The limits have to be set before loading. The depth is passed back as the parser already has
    // it, so just the byte and element limits are chosen here.
    parser.SetLimits(MAX_XML_BYTES, parser.GetMaxDepth(), ZOT_XmlParser::DEFAULT_MAX_ELEMENTS);
    ZOT_XmlFile file;
    if (!parser.LoadXmlFile(path, &file, error)) return 0;
    // The root belongs to the tree held by the local file object, so the import has to finish,
    // messages included, before this function returns.
    return ImportXml(file.GetRoot(), error);
}

int ZOT_SearchCommand::ImportXmlText(const char* text, size_t length, uint32_t* error) {
    ZOT_XmlParser parser;
    // Same limits as for a file, so text given in memory is accepted or refused by the same
    // measure.
    parser.SetLimits(MAX_XML_BYTES, parser.GetMaxDepth(), ZOT_XmlParser::DEFAULT_MAX_ELEMENTS);
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(text, length, &file, error)) return 0;
    return ImportXml(file.GetRoot(), error);
}

// Both other import functions end here. On a refusal the caller gets 0, the content error code
// and, where a reason is known, the text in m_importError.
int ZOT_SearchCommand::ImportXml(ZOT_XmlElement* search, uint32_t* error) {
    std::string why;
    const ZOT_XmlElement* where = search;
    // Reading fills this separate command, built with the same user options, and CopyDefinition
    // takes it over only after the whole element was accepted. A file refused halfway therefore
    // leaves none of its settings in this object.
    ZOT_SearchCommand read(m_userOptions);
    m_importError.clear();
    if (!search || !search->GetName() || strcmp(search->GetName(), QEL_XML_SEARCH) != 0) {
        why = "a search command file holds one <search> element";
    } else if (read.ReadXml(search, &why, &where) && CopyDefinition(&read)) {
        return 1;
    }
    // The reason stays empty when reading succeeded but CopyDefinition did not; then nothing is
    // reported and m_importError remains cleared, while the error code below is still set.
    if (!why.empty()) {
        // This text starts with "Class::Method:", the form ZOT_ToolLogSink::IsInternal recognises,
        // so a console tool in its plain mode does not show it. m_importError carries the reason
        // without that prefix for showing to the user.
        ZOT_REPORT(5, "ZOT_SearchCommand::ImportXml: line %" PRIu32 ": <%s>: %s",
                   where ? where->GetLine() : 0, where && where->GetName() ? where->GetName() : "",
                   why.c_str());
        // Refused rules: the list says which rule and why where it knows it.
        const std::string rules = ZOT_SearchRuleList::GetLastImportError();
        if (where && where->GetName() && strcmp(where->GetName(), QEL_XML_RULES) == 0 && !rules.empty())
            m_importError = rules;
        else
            m_importError = "line " + std::to_string(where ? where->GetLine() : 0) + ": <" +
                            (where && where->GetName() ? where->GetName() : "") + ">: " + why;
    }
    if (error) *error = ZOT_SEARCH_XML_ERR_CONTENT;
    return 0;
}

// Writes straight into this object as it goes and does not undo anything on failure, so it must be
// called on a throwaway command, as ImportXml does.
int ZOT_SearchCommand::ReadXml(ZOT_XmlElement* search, std::string* why, const ZOT_XmlElement** where) {
    Reader reader;
    // Hands the kept reason and element to the caller. The reader must have failed before this is
    // called, or the caller gets an empty reason.
    auto fail = [&]() {
        *why = reader.why;
        *where = reader.where;
        return 0;
    };
    if (!reader.CheckAttributes(search, {QEL_XML_ATTR_NAME})) return fail();
    if (const char* name = search->GetProperty(QEL_XML_ATTR_NAME)) {
        if (!QEL_TextFits(name, sizeof(m_name))) {
            reader.Fail(search, "command name longer than 259 bytes");
            return fail();
        }
        SetName(name);
    }
    // Names are kept with their brackets so that a search matches whole names only: after "<abc>"
    // the key "<b>" is not found, though "b" alone would be. A second element of the same name is
    // refused instead of overriding or adding to the first.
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
                // The order decides which message the user sees: attributes first, then children,
                // then the value. The setter runs only after all three passed.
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
        // Elements served by one of the two tables are finished here; without this they would fall
        // through to the final branch and be refused as unknown.
        if (handled) continue;

        if (strcmp(name, QEL_XML_DIRECTORIES) == 0 || strcmp(name, QEL_XML_EXCLUDE_DIRECTORIES) == 0) {
            // Both sections share one loop. The exclude section accepts directories only, the
            // other one each kind in the vocabulary plus the generic <input>.
            bool exclude = strcmp(name, QEL_XML_EXCLUDE_DIRECTORIES) == 0;
            if (!reader.CheckAttributes(element, {})) return fail();
            for (ZOT_XmlElement::Item* in = element->GetHead(); in; in = in->GetNext()) {
                ZOT_XmlElement* input = in->GetData();
                const char* inputName = input->GetName() ? input->GetName() : "";
                uint32_t kind = 0;
                if (strcmp(inputName, QEL_XML_INPUT) == 0 && !exclude) {
                    // The kind is required here because this element's name does not give it. An
                    // absent kind passes NumberAttribute's rule without setting a reason, so the
                    // separate test is needed, and an empty reason afterwards means the attribute
                    // was missing, not malformed.
                    if (!reader.CheckAttributes(input, {QEL_XML_ATTR_KIND}) ||
                        !input->GetProperty(QEL_XML_ATTR_KIND) ||
                        !reader.NumberAttribute(input, QEL_XML_ATTR_KIND, &kind))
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
                // Tested before normalising, so an empty entry is reported as such and does not
                // reach the path functions.
                if (!*input->GetText()) {
                    reader.Fail(input, "empty path");
                    return fail();
                }
                // Paths of files and directories are normalised as every configured path is; other input
                // kinds are kept as written.
                char path[PATH_CAPACITY];
                const char* given = input->GetText();
                if (kind <= QEL_INPUT_FILE) {
                    // The given text already fits the capacity, but the normalised form is a
                    // different string and has to fit on its own.
                    if (!ZOT_NormalizePath(given, path, sizeof(path), 0)) {
                        reader.Fail(input, "path too long");
                        return fail();
                    }
                    // The buffer is declared outside this block because the pointer is still used
                    // by the add call after it.
                    given = path;
                }
                int added = exclude ? AddExcludeDir(given) : AddInput(kind, given);
                if (!added) {
                    reader.Fail(input, "cannot add the path");
                    return fail();
                }
            }
        } else if (strcmp(name, QEL_XML_PERF_MODE) == 0) {
            static constexpr tagQEL_WORD MODES[] = {
                {QEL_PERF_FULL, "FULL"}, {QEL_PERF_MEDIUM, "MEDIUM"}, {QEL_PERF_LOW, "LOW"}};
            uint32_t mode = 0;
            std::string text;
            std::string ignored;
            int range = 0;
            // Only the text part counts. A value written as a range is refused below, because a
            // mode is a single value.
            QEL_SplitRangeText(element->GetText(), &text, &ignored, &range);
            if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element)) return fail();
            // "LOW" gives QEL_PERF_LOW, and a plain number is taken as it is, which matches the
            // export of modes that have no name. The 3 is the number of rows in MODES and must
            // grow with it.
            if (range || !ParseWordOrNumber({MODES, 3}, text.c_str(), &mode)) {
                reader.Fail(element, std::string("invalid performance mode '") + element->GetText() + "'");
                return fail();
            }
            SetPerfMode(mode);
        } else if (strcmp(name, QEL_XML_DELETE_AFTER_FINISH) == 0) {
            uint32_t value = 0;
            if (!reader.CheckAttributes(element, {}) || !reader.NoChildren(element) ||
                !reader.Number(element, element->GetText(), "number", &value))
                return fail();
            // The value passes through an unsigned number both ways: a stored -1 is exported as
            // 4294967295 and cast back to -1 here.
            SetDeleteCommandAfterFinish(static_cast<int>(value));
        } else if (strcmp(name, QEL_XML_SAVE_REPORT) == 0 || strcmp(name, QEL_XML_SEND_REPORT) == 0) {
            bool save = strcmp(name, QEL_XML_SAVE_REPORT) == 0;
            // The locals start from the current settings, so an absent attribute keeps its value.
            // The text has no such default: an element without text passes it on as it is. Members
            // are assigned only after every check has passed.
            uint32_t enable =
                save ? static_cast<uint32_t>(m_saveReport) : static_cast<uint32_t>(m_sendReport);
            uint32_t format = save ? m_saveReportFormat : m_sendReportFormat;
            uint32_t mode = save ? m_saveReportMode : m_sendReportMode;
            if (!reader.CheckAttributes(element,
                                        {QEL_XML_ATTR_ENABLE, QEL_XML_ATTR_FORMAT, QEL_XML_ATTR_MODE}) ||
                !reader.NoChildren(element) ||
                !reader.NumberAttribute(element, QEL_XML_ATTR_ENABLE, &enable) ||
                !reader.WordAttribute(element, QEL_XML_ATTR_FORMAT, QEL_REPORT_FORMATS, &format) ||
                !reader.NumberAttribute(element, QEL_XML_ATTR_MODE, &mode) ||
                !reader.Text(element, save ? 4096 : 260))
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
        } else if (strcmp(name, QEL_XML_EMAIL_OPTIONS) == 0) {
            ZOT_EmailOptions& options = m_sendReportOptions;
            // As with the reports, absent attributes keep the present options, and nothing is
            // stored until the whole element is accepted. The subject is set from the text in any
            // case.
            uint32_t format = options.GetFormat(), flags = options.GetFlags();
            uint32_t supportedFlags = options.GetSupportedFlags(),
                     supportedFormats = options.GetSupportedFormats();
            if (!reader.CheckAttributes(element,
                                        {QEL_XML_ATTR_FORMAT, QEL_XML_ATTR_FLAGS,
                                         QEL_XML_ATTR_SUPPORTED_FLAGS, QEL_XML_ATTR_SUPPORTED_FORMATS}) ||
                !reader.NoChildren(element) ||
                !reader.WordAttribute(element, QEL_XML_ATTR_FORMAT, QEL_REPORT_FORMATS, &format) ||
                !reader.NumberAttribute(element, QEL_XML_ATTR_FLAGS, &flags) ||
                !reader.NumberAttribute(element, QEL_XML_ATTR_SUPPORTED_FLAGS, &supportedFlags) ||
                !reader.NumberAttribute(element, QEL_XML_ATTR_SUPPORTED_FORMATS, &supportedFormats) ||
                !reader.Text(element, 260))
                return fail();
            options.SetFormat(format);
            options.SetFlags(flags);
            options.SetSupportedFlags(supportedFlags);
            options.SetSupportedFormats(supportedFormats);
            options.SetSubject(element->GetText());
        } else if (strcmp(name, QEL_XML_RULES) == 0) {
            ZOT_SearchRuleFactory factory(m_userOptions, 1);
            // The rule list reads its own subtree and reports its own details; the general reason
            // given here is what ImportXml replaces with the list's message when there is one.
            if (!m_searchRules.ImportXml(element, &factory)) {
                reader.Fail(element, "the rules are refused");
                return fail();
            }
        } else if (strcmp(name, QEL_XML_ACTIONS) == 0) {
            if (!reader.CheckAttributes(element, {})) return fail();
            for (ZOT_XmlElement::Item* in = element->GetHead(); in; in = in->GetNext()) {
                ZOT_XmlElement* actionElement = in->GetData();
                if (!actionElement->GetName() || strcmp(actionElement->GetName(), QEL_XML_ACTION) != 0) {
                    reader.Fail(actionElement, "unexpected element");
                    return fail();
                }
                ZOT_SearchAction action;
                // Values for absent attributes: enabled, trigger 0, and for operator, mode and
                // type whatever a new ZOT_SearchAction has. ZOT_NO_ID stands for an id that was
                // not written, which is the case ExportXml relies on when it leaves the id out.
                uint32_t enable = 1, trigger = 0, op = action.GetActionOperator(),
                         mode = action.GetTriggerMode();
                uint32_t type = action.GetActionType(), id = ZOT_NO_ID;
                if (!reader.CheckAttributes(actionElement,
                                            {QEL_XML_ATTR_ENABLE, QEL_XML_ATTR_TRIGGER, QEL_XML_ATTR_TYPE,
                                             QEL_XML_ATTR_OP, QEL_XML_ATTR_MODE, QEL_XML_ATTR_ID}) ||
                    !reader.NoChildren(actionElement) ||
                    !reader.NumberAttribute(actionElement, QEL_XML_ATTR_ENABLE, &enable) ||
                    !reader.NumberAttribute(actionElement, QEL_XML_ATTR_TRIGGER, &trigger) ||
                    !reader.WordAttribute(actionElement, QEL_XML_ATTR_OP, QEL_TRIGGER_OPERATORS, &op) ||
                    !reader.WordAttribute(actionElement, QEL_XML_ATTR_MODE, QEL_TRIGGER_MODES, &mode) ||
                    !reader.NumberAttribute(actionElement, QEL_XML_ATTR_ID, &id) ||
                    !reader.Text(actionElement, 4096))
                    return fail();
                if (const char* typeText = actionElement->GetProperty(QEL_XML_ATTR_TYPE)) {
                    // The type has its own lookup and not a vocabulary, so WordAttribute cannot
                    // serve it. Names are tried first, then decimal numbers.
                    type = ZOT_SearchAction::FindActionType(typeText);
                    uint64_t number = 0;
                    if (type == 0xFFFFFFFF) {
                        // The limit is one below UINT32_MAX because 0xFFFFFFFF is the lookup's
                        // "not found" result and must not become a type. Number 4294967294 is
                        // still accepted.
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
                // Only custom commands are checked for quotes; the value of another type may hold
                // a single quote. The check reads the value back from the action, so it must come
                // after SetActionValue.
                if (type == ZOT_ACTION_COMMAND) {
                    const std::string unpaired = ZOT_FindUnpairedQuote(action.GetActionValue());
                    if (!unpaired.empty()) {
                        reader.Fail(actionElement, "custom command: " + unpaired);
                        return fail();
                    }
                }
                // The list gets a copy, so the local action can be reused by the next turn of the
                // loop. A failure to add is reported as an id already taken.
                if (!m_actions.AddActionCopy(&action, id)) {
                    reader.Fail(actionElement, "duplicate action id");
                    return fail();
                }
            }
        } else {
            // Unknown elements stop the import, so a misspelt option is reported with its line and
            // not silently left at its default.
            reader.Fail(element, "unknown element");
            return fail();
        }
    }
    return 1;
}

// ---- Writing --------------------------------------------------------------------------------------------

int ZOT_SearchCommand::ExportXml(QEL_Config* config, const char* path, uint32_t* error) {
    ZOT_XmlExporter exporter(config);
    // The whole document is built in the exporter first. SaveFile is reached only when every line
    // was added, so a failed build does not write to the path.
    if (!ExportXml(0, &exporter)) {
        if (error) *error = ZOT_SEARCH_XML_ERR_CONTENT;
        return 0;
    }
    return exporter.SaveFile(path, error);
}

int ZOT_SearchCommand::ExportXml(uint32_t level, ZOT_XmlExporter* exporter) {
    // The level is the depth of <search> itself, which lets the command be written on its own at 0
    // or nested in a larger document.
    if (!exporter) return 0;
    ZOT_XmlExporter& x = *exporter;
    // From here on ok gathers the result: after the first failure the && chains skip the remaining
    // lines and the function returns 0. The name attribute is written even when empty.
    int ok = x.AddString(level, "<%s%s>", QEL_XML_SEARCH, Attr(QEL_XML_ATTR_NAME, m_name).c_str());
    uint32_t in = level + 1;
    // Without inputs the section is left out altogether, not written as an empty pair of tags.
    if (m_inputs.Count() > 0) {
        ok = ok && x.AddString(in, "<%s>", QEL_XML_DIRECTORIES);
        for (auto* item = m_inputs.GetHead(); item && ok; item = item->GetNext()) {
            // A kind with a word becomes the element name. One without, say 99, becomes <input
            // kind='99'>, which ReadXml takes back through the kind attribute. The loop condition
            // tests ok, so assigning it here does not hide an earlier failure.
            const char* element = QEL_GetWord(QEL_INPUT_KINDS, item->GetData());
            ok = element ? Line(x, in + 1, element, "", item->GetName())
                         : Line(x, in + 1, QEL_XML_INPUT, Attr(QEL_XML_ATTR_KIND, item->GetData()),
                                item->GetName());
        }
        ok = ok && x.AddString(in, "</%s>", QEL_XML_DIRECTORIES);
    }
    if (m_excludeDirs.GetFieldCount() > 0) {
        ok = ok && x.AddString(in, "<%s>", QEL_XML_EXCLUDE_DIRECTORIES);
        for (ZOT_Field* field = m_excludeDirs.GetHead(); field && ok; field = field->GetNext())
            ok = Line(x, in + 1, QEL_XML_DIRECTORY, "", field->GetValue());
        ok = ok && x.AddString(in, "</%s>", QEL_XML_EXCLUDE_DIRECTORIES);
    }
    for (const NumberOption& option : NUMBER_OPTIONS)
        ok = ok && Line(x, in, option.element, "", std::to_string((this->*option.get)()).c_str());
    // "INV" is the name returned for a mode without one. It is no word ReadXml knows, so the
    // number is written in its place and can be read back.
    const char* perf = GetPerfModeName(m_perfMode);
    ok = ok && Line(x, in, QEL_XML_PERF_MODE, "",
                    (strcmp(perf, "INV") == 0 ? std::to_string(m_perfMode) : std::string(perf)).c_str());
    for (const TextOption& option : TEXT_OPTIONS) {
        const char* text = (this->*option.get)();
        if (*text) ok = ok && Line(x, in, option.element, "", text);
    }
    // Written only when set; reading a file without the element leaves the default of the new
    // command.
    if (m_deleteAfterFinish)
        ok = ok && Line(x, in, QEL_XML_DELETE_AFTER_FINISH, "",
                        std::to_string(static_cast<uint32_t>(m_deleteAfterFinish)).c_str());
    // The three report elements are written even when switched off, so format, mode and target
    // survive for when they are enabled again.
    ok = ok && Line(x, in, QEL_XML_SAVE_REPORT,
                    Attr(QEL_XML_ATTR_ENABLE, static_cast<uint32_t>(m_saveReport)) +
                        Attr(QEL_XML_ATTR_FORMAT, WordOrNumber(QEL_REPORT_FORMATS, m_saveReportFormat)) +
                        Attr(QEL_XML_ATTR_MODE, m_saveReportMode),
                    m_saveReportFile);
    ok = ok && Line(x, in, QEL_XML_SEND_REPORT,
                    Attr(QEL_XML_ATTR_ENABLE, static_cast<uint32_t>(m_sendReport)) +
                        Attr(QEL_XML_ATTR_FORMAT, WordOrNumber(QEL_REPORT_FORMATS, m_sendReportFormat)) +
                        Attr(QEL_XML_ATTR_MODE, m_sendReportMode),
                    m_sendReportAddress);
    const ZOT_EmailOptions& options = m_sendReportOptions;
    ok = ok && Line(x, in, QEL_XML_EMAIL_OPTIONS,
                    Attr(QEL_XML_ATTR_FORMAT, WordOrNumber(QEL_REPORT_FORMATS, options.GetFormat())) +
                        Attr(QEL_XML_ATTR_FLAGS, options.GetFlags()) +
                        Attr(QEL_XML_ATTR_SUPPORTED_FLAGS, options.GetSupportedFlags()) +
                        Attr(QEL_XML_ATTR_SUPPORTED_FORMATS, options.GetSupportedFormats()),
                    options.GetSubject());
    ok = ok && m_searchRules.ExportXml(in, exporter);
    if (m_actions.Count() > 0) {
        ok = ok && x.AddString(in, "<%s>", QEL_XML_ACTIONS);
        for (auto* item = m_actions.GetHead(); item && ok; item = item->GetNext()) {
            const ZOT_SearchAction* action = item->GetData();
            // The name is asked for only when the type is within the known range; a higher number
            // is written in decimal, which the import accepts when it finds no such name.
            std::string type = action->GetActionType() < ZOT_ACTION_TYPE_COUNT
                                   ? action->GetActionTypeName()
                                   : std::to_string(action->GetActionType());
            std::string attrs =
                Attr(QEL_XML_ATTR_ENABLE, static_cast<uint32_t>(action->GetEnable())) +
                Attr(QEL_XML_ATTR_TRIGGER, action->GetActionTrigger()) + Attr(QEL_XML_ATTR_TYPE, type) +
                Attr(QEL_XML_ATTR_OP, WordOrNumber(QEL_TRIGGER_OPERATORS, action->GetActionOperator())) +
                Attr(QEL_XML_ATTR_MODE, WordOrNumber(QEL_TRIGGER_MODES, action->GetTriggerMode()));
            // An id is written only where counting would not give the same one, so a plain list 0,
            // 1, 2 has no ids in the file, while the 5 in 0, 5, 6 is written and the 6 is not.
            if (IsActionIdExplicit(&m_actions, item)) attrs += Attr(QEL_XML_ATTR_ID, item->GetId());
            ok = Line(x, in + 1, QEL_XML_ACTION, attrs, action->GetActionValue());
        }
        ok = ok && x.AddString(in, "</%s>", QEL_XML_ACTIONS);
    }
    // The closing tag is added only when everything before it was, and its own result counts as
    // well.
    return ok && x.AddString(level, "</%s>", QEL_XML_SEARCH);
}
