/*
 * Holds the base state of a command and moves it between commands, config objects and text.
 * Copying and reading handle the rules and excluded directories first and assign the plain fields
 * last, once nothing can fail any more. The input helpers are static and work on the list they are
 * given: a path text is split, each path normalised, checked against the list and appended, while
 * the description turns a list back into a bounded text.
 */
#include "libqel/command/QEL_Command.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"

#include <cstring>
#include <string>
#include <vector>

QEL_Command::QEL_Command(QEL_ConfigUser* userOptions)
    : m_searchRules(userOptions), m_excludeDirs("ExcludeDirs"), m_userOptions(userOptions) {}

QEL_Command::~QEL_Command() = default;

int QEL_Command::SetName(const char* name) {
    return QEL_CopyText(m_name, sizeof(m_name), name);
}
int QEL_Command::SetShortcut(const char* shortcut) {
    return QEL_CopyText(m_shortcut, sizeof(m_shortcut), shortcut);
}

// Compares bytes without normalising, so "/data" and "/data/" are two different directories.
// Fields without a value are skipped.
int QEL_Command::IsExcludeDirExists(const char* path) const {
    if (!path) return 0;
    for (ZOT_Field* field = m_excludeDirs.GetHead(); field; field = field->GetNext())
        if (field->GetValue() && strcmp(field->GetValue(), path) == 0) return 1;
    return 0;
}

int QEL_Command::AddExcludeDir(const char* path) {
    if (!path || !*path) return 0;
    if (IsExcludeDirExists(path)) return 1;
    // All directories share the field name "Dir", so only the value can tell duplicates apart.
    return m_excludeDirs.AddField("Dir", path);
}

// The plain fields change only after both containers were replaced, so a result of 0 leaves id,
// name, shortcut and delete flag as they were.
int QEL_Command::CopyBase(const QEL_Command* source) {
    if (!m_searchRules.SetContent(&source->m_searchRules) ||
        !m_excludeDirs.SetContent(&source->m_excludeDirs))
        return 0;
    m_searchRules.SetRuleId(source->m_searchRules.GetRuleId());
    m_id = source->m_id;
    memcpy(m_name, source->m_name, sizeof(m_name));
    memcpy(m_shortcut, source->m_shortcut, sizeof(m_shortcut));
    m_deleteAfterFinish = source->m_deleteAfterFinish;
    return 1;
}

int QEL_Command::Serialize(ZOT_ConfigObj* obj) {
    if (!obj || !obj->AddField("Id", m_id) || !obj->AddField("Name", m_name) ||
        !obj->AddField("Shortcut", m_shortcut) ||
        !obj->AddField("DeleteAfterFinish", static_cast<int32_t>(m_deleteAfterFinish)))
        return 0;
    ZOT_ConfigObj* rules = obj->AddConfigObj("SearchRules");
    ZOT_ConfigObj* exclude = obj->AddConfigObj("ExcludeDirs");
    return rules && exclude && m_searchRules.Serialize(rules) && exclude->SetContent(&m_excludeDirs);
}

int QEL_Command::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // The locals start from the current values and are stored back at the very end, so a failed
    // read of any field or child leaves the four plain members unchanged.
    uint32_t id = m_id;
    int32_t deleteAfter = m_deleteAfterFinish;
    char name[sizeof(m_name)], shortcut[sizeof(m_shortcut)];
    memcpy(name, m_name, sizeof(name));
    memcpy(shortcut, m_shortcut, sizeof(shortcut));
    if (!QEL_ReadField(obj, "Id", &id) || !QEL_ReadField(obj, "Name", name, sizeof(name)) ||
        !QEL_ReadField(obj, "Shortcut", shortcut, sizeof(shortcut)) ||
        !QEL_ReadField(obj, "DeleteAfterFinish", &deleteAfter))
        return 0;
    ZOT_ConfigObj* rules = nullptr;
    // A child object that is not found is no error: the rules the command already holds stay. Only
    // a child that is found but cannot be read fails the call; the excluded directories follow the
    // same rule.
    if (obj->GetField("SearchRules", &rules) && !m_searchRules.Deserialize(rules)) return 0;
    ZOT_ConfigObj* exclude = nullptr;
    if (obj->GetField("ExcludeDirs", &exclude) && !m_excludeDirs.SetContent(exclude)) return 0;
    m_id = id;
    memcpy(m_name, name, sizeof(m_name));
    memcpy(m_shortcut, shortcut, sizeof(m_shortcut));
    m_deleteAfterFinish = deleteAfter;
    return 1;
}

// ---- Input lists ----------------------------------------------------------------------------------------

int QEL_Command::IsInputExists(const ZOT_List<uint32_t>* inputs, const char* path) {
    if (!inputs || !path) return 0;
    return inputs->GetListItem(path) != nullptr;
}

int QEL_Command::AddInputs(ZOT_List<uint32_t>* inputs, const char* text, uint32_t kind) {
    if (!inputs || !text) return 0;
    // Stops at the first path that cannot be added; the paths added before it stay in the list.
    for (const std::string& path : ZOT_SplitPathList(text))
        if (!AddInputPath(inputs, path.c_str(), kind)) return 0;
    return 1;
}

int QEL_Command::AddInputPath(ZOT_List<uint32_t>* inputs, const char* path, uint32_t kind) {
    if (!inputs || !path) return 0;
    char normal[4096];
    // Normalising comes before the lookup, so two spellings with the same normal form give one
    // input.
    if (!ZOT_NormalizePath(path, normal, sizeof(normal), 0)) return 0;
    // The append runs only when the lookup finds nothing, so a path already listed keeps its first
    // kind even if it is added again with another.
    return IsInputExists(inputs, normal) || inputs->AddItemToTail(kind, normal) ? 1 : 0;
}

int QEL_Command::CopyInputs(const ZOT_List<uint32_t>* source, ZOT_List<uint32_t>* destination) {
    if (!source || !destination) return 0;
    // Items without a path skip the duplicate check below, so copying a list onto itself could
    // keep appending items ahead of the loop.
    if (source == destination) return 1;
    for (auto* item = source->GetHead(); item; item = item->GetNext()) {
        const char* path = item->GetName();
        if (path && IsInputExists(destination, path)) continue;
        if (!destination->AddItemToTail(item->GetData(), path)) return 0;
    }
    return 1;
}

int QEL_Command::BuildInputDescription(const ZOT_List<uint32_t>* inputs, uint32_t limit, char* text,
                                       uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    // Emptied before the list is checked, so a null list still leaves a valid empty string.
    text[0] = 0;
    if (!inputs) return 0;
    static constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
    const size_t room = capacity - 1;
    const size_t count = inputs->Count();
    auto more = [](size_t n) { return n ? " (+" + std::to_string(n) + " more)" : std::string(); };
    // ends[k]: the length of the first k paths joined.
    std::vector<size_t> ends{0};
    std::vector<const char*> names;
    for (auto* item = inputs->GetHead(); item && (!limit || names.size() < limit); item = item->GetNext()) {
        names.push_back(item->GetName() ? item->GetName() : "");
        // From the second path on, 2 bytes are added for "; ": "/a" and "/bcd" give ends of 0, 2
        // and 8.
        ends.push_back(ends.back() + (names.size() > 1 ? 2 : 0) + strlen(names.back()));
    }
    // As many whole paths as fit with the count of the others; when not even one does, the first cut
    // with an ellipsis: a text that cannot hold the list always says it was cut.
    size_t shown = names.size();
    // Dropping a path can bring in or lengthen the suffix, so the sum is checked anew each time.
    // With "/a", "/b", "/cdefgh" and room for 12 bytes, 15 and 6 + 10 are too long, but 2 + 10
    // fits: "/a (+2 more)".
    while (shown > 0 && ends[shown] + more(count - shown).size() > room)
        --shown;
    std::string description;
    for (size_t k = 0; k < shown; ++k)
        description.append(k ? "; " : "").append(names[k]);
    if (shown == 0 && count > 0) {
        const std::string mark = more(count - 1);
        std::string first = names[0];
        // Without room for the suffix, the other paths are joined on, so that the cut falls inside
        // the list. With "/a", "/bcdefgh" and room for 10 bytes, 7 are kept beside the 3-byte
        // ellipsis: "/a; /bc" and the ellipsis.
        if (room < kEllipsis.size() + mark.size()) {
            for (size_t k = 1; k < names.size(); ++k)
                first.append("; ").append(names[k]);
        }
        const size_t keep = room >= kEllipsis.size() + mark.size() ? room - kEllipsis.size() - mark.size()
                            : room >= kEllipsis.size()             ? room - kEllipsis.size()
                                                                   : 0;
        description.assign(first, 0, ZOT_Utf8Cut(first.data(), first.size(), keep));
        description.append(kEllipsis);
        if (room >= kEllipsis.size() + mark.size()) description += mark;
        QEL_CopyText(text, capacity, description.c_str());
        return 0;
    }
    description += more(count - shown);
    QEL_CopyText(text, capacity, description.c_str());
    // Paths left out by limit do not count as cut: 2 of 5 paths with limit 2 end in " (+3 more)"
    // and still return 1 if they fit.
    return shown == names.size() ? 1 : 0;
}
