/*
 * Turns XML bytes into a tree of ZOT_XmlElement objects under a ZOT_XmlFile, refusing documents
 * beyond the set limits. Both loaders empty the file object and check the size, then hand the
 * bytes to Parse. Parse counts start tags on the raw bytes, lets pugixml build its own tree and
 * copies that with an explicit stack. Failures pass through Fail, which stores the message, sets
 * the code, logs and returns 0. The error text is a member, so each load overwrites the result of
 * the one before.
 */
#include "libqel/xml/ZOT_XmlParser.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/xml/ZOT_XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// 1-based line of a byte offset.
uint32_t LineOf(const char* data, size_t length, ptrdiff_t offset) {
    // A negative offset means the position is unknown and gives 0, which is no real line number.
    if (offset < 0) return 0;
    size_t end = std::min(static_cast<size_t>(offset), length);
    return 1 + static_cast<uint32_t>(std::count(data, data + end, '\n'));
}

// Position of needle in [from, end), or end.
const char* Find(const char* from, const char* end, const char* needle, size_t needleLength) {
    if (static_cast<size_t>(end - from) < needleLength) return end;
    for (const char* p = from; p + needleLength <= end; ++p) {
        p = static_cast<const char*>(memchr(p, needle[0], static_cast<size_t>(end - p)));
        // A first-byte match too close to the end cannot hold the whole needle, and memcmp would
        // read past the buffer.
        if (!p || p + needleLength > end) return end;
        if (memcmp(p, needle, needleLength) == 0) return p;
    }
    return end;
}

} // namespace

uint64_t ZOT_XmlParser::CountStartTags(const char* data, size_t length, uint64_t stopAbove) {
    const char* p = data;
    const char* end = data + length;
    uint64_t count = 0;
    while (count <= stopAbove) {
        p = static_cast<const char*>(memchr(p, '<', static_cast<size_t>(end - p)));
        if (!p || ++p == end) break;
        // The search starts behind the opener, so the dashes of "<!--" cannot also close the
        // comment. Find returns the start of the closing mark, which holds no '<', so the scan can
        // go on from there. An unclosed section returns end, and the next memchr over zero bytes
        // finishes the loop. "<a><!--<b>--></a>" counts 1.
        if (end - p >= 3 && memcmp(p, "!--", 3) == 0) {
            p = Find(p + 3, end, "-->", 3);
        } else if (end - p >= 8 && memcmp(p, "![CDATA[", 8) == 0) {
            p = Find(p + 8, end, "]]>", 3);
        } else if (*p == '?') {
            p = Find(p + 1, end, "?>", 2);
        } else if (*p != '!' && *p != '/') {
            ++count;
        }
    }
    return count;
}

ZOT_XmlParser::ZOT_XmlParser(int allowDuplicateElements, int enableBlindDQ)
    : m_allowDuplicates(allowDuplicateElements), m_enableBlindDQ(enableBlindDQ) {}

int ZOT_XmlParser::Fail(const char* method, uint32_t code, uint32_t* error, const std::string& text) {
    m_errorText = text;
    if (error) *error = code;
    ZOT_REPORT(5, "ZOT_XmlParser::%s: %s", method, text.c_str());
    return 0;
}

int ZOT_XmlParser::LoadXmlFile(const char* path, ZOT_XmlFile* file, uint32_t* error) {
    m_errorText.clear();
    if (!path || !*path || !file) return Fail("LoadXmlFile", EINVAL, error, "invalid argument");
    // Emptied before anything can fail on the file itself, so an unreadable path does not leave
    // the previous document in place.
    file->Reset();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        return Fail("LoadXmlFile", err, error, std::string("cannot open ") + path + ": " + strerror(err));
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        close(fd);
        return Fail("LoadXmlFile", err, error, std::string("not a regular file: ") + path);
    }
    // Checked before the buffer is allocated, because the buffer is sized from st_size.
    if (static_cast<uint64_t>(st.st_size) > m_maxBytes) {
        close(fd);
        return Fail("LoadXmlFile", ZOT_XML_ERR_TOO_LARGE, error,
                    std::string(path) + ": document larger than " + std::to_string(m_maxBytes) + " bytes");
    }
    // Read up to one byte past the limit, so a file that grew since fstat is still caught.
    std::vector<char> data(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes
        // get 11, and the second read returns 0. With a limit of 100, a file that was 60 bytes at
        // fstat starts with 61 and grows to 101 at most. Filling all 101 ends the loop, and the
        // check behind it refuses the file.
        if (used == data.size()) {
            if (data.size() > m_maxBytes) break;
            data.resize(std::min<size_t>(static_cast<size_t>(m_maxBytes) + 1, data.size() * 2));
        }
        ssize_t n = read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            int err = errno;
            close(fd);
            return Fail("LoadXmlFile", err, error, std::string("cannot read ") + path + ": " + strerror(err));
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    if (used > m_maxBytes)
        return Fail("LoadXmlFile", ZOT_XML_ERR_TOO_LARGE, error,
                    std::string(path) + ": document larger than " + std::to_string(m_maxBytes) + " bytes");
    return Parse("LoadXmlFile", data.data(), used, file, error);
}

int ZOT_XmlParser::LoadXmlText(const char* data, size_t length, ZOT_XmlFile* file, uint32_t* error) {
    m_errorText.clear();
    if (!data || !file) return Fail("LoadXmlText", EINVAL, error, "invalid argument");
    file->Reset();
    if (length > m_maxBytes)
        return Fail("LoadXmlText", ZOT_XML_ERR_TOO_LARGE, error,
                    "document larger than " + std::to_string(m_maxBytes) + " bytes");
    return Parse("LoadXmlText", data, length, file, error);
}

// Expects a file object already emptied and a length within the limit, which both loaders see to.
// Returns before the copy loop therefore need no Reset, but a failure inside it must drop the
// elements attached so far.
int ZOT_XmlParser::Parse(const char* method, const char* data, size_t length, ZOT_XmlFile* file,
                         uint32_t* error) {
    if (CountStartTags(data, length, m_maxElements) > m_maxElements)
        return Fail(method, ZOT_XML_ERR_TOO_MANY, error,
                    "more than " + std::to_string(m_maxElements) + " elements");
    pugi::xml_document doc;
    // Whitespace-only text of an element without child elements is a value (a name of one blank).
    unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single;
    // load_buffer works on its own copy, so data stays unmodified for the line counting below.
    // Naming the encoding turns off detection, which keeps pugixml's offsets equal to offsets in
    // data.
    pugi::xml_parse_result result = doc.load_buffer(data, length, options, pugi::encoding_utf8);
    // Tested before the general failure, since this status also makes result false and would be
    // reported as a syntax error.
    if (result.status == pugi::status_no_document_element)
        return Fail(method, ZOT_XML_ERR_NO_ROOT, error, "the document holds no element");
    if (!result)
        return Fail(method, ZOT_XML_ERR_SYNTAX, error,
                    "line " + std::to_string(LineOf(data, length, result.offset)) + ": " +
                        result.description());

    // Copy the element tree without recursion; depth and count are checked before anything grows.
    struct Pending {
        pugi::xml_node node;
        ZOT_XmlElement* parent;
        uint32_t depth;
    };
    // Last in, first out gives document order when siblings are pushed in reverse. Each parent is
    // already attached to the file's tree when its children are pushed, so the raw pointer stays
    // valid.
    std::vector<Pending> stack;
    for (pugi::xml_node child = doc.last_child(); child; child = child.previous_sibling())
        if (child.type() == pugi::node_element) stack.push_back({child, file, 1});
    if (stack.empty()) {
        file->Reset();
        return Fail(method, ZOT_XML_ERR_NO_ROOT, error, "the document holds no element");
    }
    uint32_t elements = 0;
    // Elements come in document order, so lines are counted on from the previous element.
    size_t lineOffset = 0;
    uint32_t line = 1;
    while (!stack.empty()) {
        Pending cur = stack.back();
        stack.pop_back();
        ptrdiff_t offset = cur.node.offset_debug();
        if (offset >= 0 && static_cast<size_t>(offset) >= lineOffset) {
            line += static_cast<uint32_t>(
                std::count(data + lineOffset, data + std::min(static_cast<size_t>(offset), length), '\n'));
            lineOffset = std::min(static_cast<size_t>(offset), length);
        }
        // Top-level elements have depth 1, so a limit of 64 accepts level 64 and refuses level 65.
        if (cur.depth > m_maxDepth) {
            file->Reset();
            return Fail(method, ZOT_XML_ERR_TOO_DEEP, error,
                        "line " + std::to_string(line) + ": elements nested deeper than " +
                            std::to_string(m_maxDepth) + " levels");
        }
        if (++elements > m_maxElements) {
            file->Reset();
            return Fail(method, ZOT_XML_ERR_TOO_MANY, error,
                        "more than " + std::to_string(m_maxElements) + " elements");
        }
        // Earlier siblings are already attached to the parent, so a hit here is a repeat. This
        // covers top-level elements too, whose parent is the file.
        if (!m_allowDuplicates && cur.parent->GetElement(cur.node.name(), nullptr)) {
            file->Reset();
            return Fail(method, ZOT_XML_ERR_DUPLICATE, error,
                        "line " + std::to_string(line) + ": repeated element '" + cur.node.name() + "'");
        }
        auto element = std::make_unique<ZOT_XmlElement>();
        element->SetName(cur.node.name());
        element->SetLine(line);
        // Text on both sides of a child element is joined: "<a>x<b/>y</a>" gives a the value "xy".
        std::string value;
        for (pugi::xml_node child = cur.node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) value += child.value();
        element->SetValue(value.c_str());
        // pugixml accepts repeated attributes, so they are caught here, by AddField refusing a
        // name already present.
        for (pugi::xml_attribute attr = cur.node.first_attribute(); attr; attr = attr.next_attribute())
            if (!element->GetProperties()->AddField(attr.name(), attr.value(), 1)) {
                file->Reset();
                return Fail(method, ZOT_XML_ERR_SYNTAX, error,
                            "line " + std::to_string(line) + ": repeated attribute '" + attr.name() + "'");
            }
        // The unique_ptr keeps ownership until AddElement succeeds, so a failure frees the
        // element. Releasing it afterwards leaves the parent as sole owner, and raw serves as the
        // parent of the children pushed next.
        ZOT_XmlElement* raw = element.get();
        if (!cur.parent->AddElement(raw)) {
            file->Reset();
            return Fail(method, ENOMEM, error, "out of memory");
        }
        element.release();
        // Children are pushed last-first so that they are added in document order.
        for (pugi::xml_node child = cur.node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element) stack.push_back({child, raw, cur.depth + 1});
    }
    return 1;
}
