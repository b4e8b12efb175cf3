/*
 * Turns a plug-in file into a description plus a tree of group and class definitions, refusing
 * input that is malformed or over a limit. Load reads a regular file into memory and hands the
 * bytes to LoadText, which also accepts text directly. LoadText checks size, element count and
 * depth before ReadGroup walks the tree, and ReadExtensions picks out the classes decided by
 * extension alone. A parse failure goes through Fail into the shared ParseState, and the groups
 * are published only after the whole document has passed.
 */
#include "libqel/classify/ZOT_ClsPluginFile.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One instance serves the whole recursion, so the class count covers the document, not one group.
struct ParseState {
    const char* origin;
    uint32_t classes = 0;
    uint32_t error = 0;
    std::string why; // the first failure, in words
};

// Returns false so that a caller can report and leave in one statement. The wording is copied into
// `why` because `detail` may point into the XML document, which is gone once LoadText returns.
bool Fail(ParseState& st, uint32_t error, const char* what, const char* detail) {
    ZOT_REPORT(5, "ZOT_ClsPluginFile::Load: %s - %s (%s)", what, detail ? detail : "", st.origin);
    st.error = error;
    if (st.why.empty()) st.why = detail && *detail ? std::string(what) + " - " + detail : what;
    return false;
}

uint32_t XmlDepth(const pugi::xml_node& node) {
    // Iterative walk: a hostile document must not exhaust the stack.
    uint32_t maxDepth = 0;
    std::vector<std::pair<pugi::xml_node, uint32_t>> stack{{node, 1}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (depth > maxDepth) maxDepth = depth;
        // Leaves at the first node past the limit; the caller compares the result only with that
        // limit, so the true depth does not matter.
        if (depth > ZOT_ClsPluginFile::kMaxXmlDepth) return depth;
        for (pugi::xml_node child = n.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.push_back({child, depth + 1});
    }
    return maxDepth;
}

// Leaves room for the terminating zero in a 260-byte text: 259 bytes fit, 260 do not.
bool NameFits(const char* text) {
    return strlen(text) < ZOT_CLS_TEXT_SIZE;
}

// Reads the EQ extension rules of a class; extensionsOnly tells whether nothing else is there.
void ReadExtensions(const pugi::xml_node& rules, ZOT_ClsPluginClassDef& def) {
    const char* logic = rules.attribute("logic").as_string("OR");
    // Under OR one matching extension settles the class, so a lookup can replace evaluation.
    // Another logic word needs the rules themselves, except for the lone rule handled below.
    bool only = strcmp(logic, "OR") == 0;
    for (pugi::xml_node rule = rules.first_child(); rule; rule = rule.next_sibling()) {
        if (rule.type() != pugi::node_element) continue;
        const char* op = rule.attribute("op").as_string("EQ");
        if (strcmp(rule.name(), "extension") != 0 || strcmp(op, "EQ") != 0) {
            only = false;
            continue;
        }
        // One rule may list several extensions separated by white space: "jpg Tiff" gives JPG and
        // TIFF.
        std::istringstream words(rule.text().as_string());
        std::string word;
        while (words >> word) {
            // Folds ASCII letters only, so the result does not depend on the locale and other
            // UTF-8 bytes pass unchanged.
            for (char& c : word)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            def.extensions.push_back(word);
        }
    }
    // A lone rule decides alone, whatever the logic word says.
    uint32_t elements = 0;
    for (pugi::xml_node rule = rules.first_child(); rule; rule = rule.next_sibling())
        if (rule.type() == pugi::node_element) ++elements;
    // With logic="AND" and the single EQ rule "doc docx", `only` starts false; elements is 1 and
    // two extensions were read, so it becomes true here.
    if (elements == 1 && !def.extensions.empty()) {
        pugi::xml_node rule =
            rules.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        only =
            strcmp(rule.name(), "extension") == 0 && strcmp(rule.attribute("op").as_string("EQ"), "EQ") == 0;
    }
    // Rules that yielded no extension leave nothing to look up, so the flag stays false.
    def.extensionsOnly = only && !def.extensions.empty();
}

// Calls itself for nested groups. The root enters at depth 0 as a nameless group, so top-level
// groups are at depth 1 and kMaxDepth counts named levels. Each sub-group is filled as a local and
// moved into its parent once complete; groups and classes go to separate vectors, each in document
// order.
bool ReadGroup(const pugi::xml_node& node, ZOT_ClsPluginGroupDef& group, uint32_t depth, ParseState& st) {
    if (depth > ZOT_ClsPluginFile::kMaxDepth)
        return Fail(st, E2BIG, "groups nested too deep", group.name.c_str());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (strcmp(child.name(), "group") == 0) {
            const char* name = child.attribute("name").as_string();
            if (!*name || !NameFits(name))
                return Fail(st, EINVAL, "group without a name or with a name of 260 bytes or more", name);
            if (strchr(name, '/'))
                return Fail(st, EINVAL, "group name with '/' (it separates the names of nested groups)",
                            name);
            ZOT_ClsPluginGroupDef sub;
            sub.name = name;
            if (!ReadGroup(child, sub, depth + 1, st)) return false;
            group.groups.push_back(std::move(sub));
        } else if (strcmp(child.name(), "class") == 0) {
            const char* name = child.attribute("name").as_string();
            if (!*name) return Fail(st, EINVAL, "class without a name", group.name.c_str());
            // Counted before the class is stored: number kMaxClasses is accepted and the next one
            // fails the whole document.
            if (++st.classes > ZOT_ClsPluginFile::kMaxClasses)
                return Fail(st, E2BIG, "too many classes", name);
            ZOT_ClsPluginClassDef def;
            def.name = name;
            pugi::xml_node rules = child.child("rules");
            if (!rules) return Fail(st, EINVAL, "class without rules", name);
            std::ostringstream xml;
            // Kept as unindented text because the nodes die with the document at the end of
            // LoadText.
            rules.print(xml, "", pugi::format_raw);
            def.rulesXml = xml.str();
            ReadExtensions(rules, def);
            group.classes.push_back(std::move(def));
        } else {
            // Comments and other non-element nodes are skipped above, but a misspelt element
            // rejects the plug-in instead of silently dropping its content.
            return Fail(st, EINVAL, "unknown element", child.name());
        }
    }
    return true;
}

} // namespace

int ZOT_ClsPluginFile::Load(const char* path, uint32_t* outError) {
    uint32_t error = 0;
    std::string text;
    m_failure.clear();
    if (!path || !*path) {
        error = ENOENT;
    } else {
        // Never waits (a FIFO's open would, for a writer that may never come) and follows no link: only a
        // regular file is read.
        int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
        struct stat st {};
        if (fd < 0) {
            error = static_cast<uint32_t>(errno);
        } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = EINVAL;
            m_failure = "not a regular file";
        } else if (static_cast<uint64_t>(st.st_size) > kMaxFileSize) {
            error = EFBIG;
        } else {
            text.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (done < text.size()) {
                ssize_t n = read(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                // End of file before the size given by fstat means the file shrank; that is
                // reported as EIO rather than parsed in part.
                if (n <= 0) {
                    error = n < 0 ? static_cast<uint32_t>(errno) : EIO;
                    break;
                }
                done += static_cast<size_t>(n);
            }
        }
        if (fd >= 0) close(fd);
    }
    if (error) {
        if (m_failure.empty()) m_failure = ZOT_GetErrorText(static_cast<uint32_t>(error));
        ZOT_REPORT(5, "ZOT_ClsPluginFile::Load: cannot read plug-in file %s: %s (ERR:%" PRIu32 ")",
                   path ? path : "", m_failure.c_str(), error);
        if (outError) *outError = error;
        return 0;
    }
    if (!LoadText(text.data(), text.size(), path, outError)) return 0;
    // Must follow LoadText, which resets the whole description including the file name.
    m_info.SetFileName(path);
    return 1;
}

int ZOT_ClsPluginFile::LoadText(const char* text, size_t length, const char* origin, uint32_t* outError) {
    ParseState st;
    st.origin = origin ? origin : "";
    m_groups.clear();
    m_classCount = 0;
    m_info = ZOT_ClsModuleInfo();
    m_failure.clear();
    // Common exit for the checks below: on failure it drops the groups and hands out the recorded
    // code and wording.
    auto done = [&](bool ok) {
        if (!ok) {
            m_groups.clear();
            m_classCount = 0;
            m_failure = st.why;
            if (outError) *outError = st.error;
        }
        return ok ? 1 : 0;
    };
    if (!text || length > kMaxFileSize) return done(Fail(st, EFBIG, "plug-in file too large", nullptr));
    // Counted on the raw text, before the parser allocates nodes for it.
    if (ZOT_XmlParser::CountStartTags(text, length, kMaxElements) > kMaxElements)
        return done(Fail(st, E2BIG, "too many elements", nullptr));
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return done(Fail(st, EINVAL, "malformed XML", parsed.description()));
    pugi::xml_node root = doc.document_element();
    // Covers the nesting inside rules too, which ReadGroup's own group limit does not see.
    if (XmlDepth(root) > kMaxXmlDepth) return done(Fail(st, E2BIG, "document nested too deep", nullptr));
    if (strcmp(root.name(), "classification-plugin") != 0)
        return done(Fail(st, EINVAL, "not a classification plug-in", root.name()));

    const char* name = root.attribute("name").as_string();
    if (!*name || !NameFits(name))
        return done(Fail(st, EINVAL, "plug-in without a name or with a name of 260 bytes or more", name));
    const char* modeName = root.attribute("mode").as_string("MANUAL");
    uint32_t mode = ZOT_ClsModuleInfo::GetModeByName(modeName);
    if (mode == 0xFFFFFFFF) return done(Fail(st, EINVAL, "unknown module mode", modeName));
    const struct {
        const char* attribute;
        void (ZOT_ClsModuleInfo::*set)(const char*);
    } texts[] = {
        {"version", &ZOT_ClsModuleInfo::SetModuleVersion}, {"date", &ZOT_ClsModuleInfo::SetModuleDate},
        {"time", &ZOT_ClsModuleInfo::SetModuleTime},       {"author", &ZOT_ClsModuleInfo::SetModuleAuthor},
        {"status", &ZOT_ClsModuleInfo::SetModuleStatus},   {"icon", &ZOT_ClsModuleInfo::SetIconName},
    };
    for (const auto& t : texts) {
        const char* value = root.attribute(t.attribute).as_string();
        if (!NameFits(value)) return done(Fail(st, EINVAL, "attribute of 260 bytes or more", t.attribute));
        (m_info.*t.set)(value);
    }
    m_info.SetModuleName(name);
    m_info.SetMode(mode);
    m_info.SetProtected(root.attribute("protected").as_int(0) != 0);

    ZOT_ClsPluginGroupDef top;
    if (!ReadGroup(root, top, 0, st)) return done(false);
    // The nameless top group is only a container, so classes sitting directly under the root end
    // up in it and are refused.
    if (!top.classes.empty())
        return done(Fail(st, EINVAL, "class outside any group", top.classes.front().name.c_str()));
    m_groups = std::move(top.groups);
    m_classCount = st.classes;
    return done(true);
}
