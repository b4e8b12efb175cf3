// ZOT_XmlParser: reads an XML document (file or text) into a ZOT_XmlFile tree, within size and depth limits.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ZOT_XmlFile;

// Error codes of the parser (beside errno values for files that cannot be opened or read).
inline constexpr uint32_t ZOT_XML_ERR_SYNTAX = 0x58010001;    // not well-formed
inline constexpr uint32_t ZOT_XML_ERR_TOO_LARGE = 0x58010002; // more bytes than the size limit
inline constexpr uint32_t ZOT_XML_ERR_TOO_DEEP = 0x58010003;  // elements nested deeper than the limit
inline constexpr uint32_t ZOT_XML_ERR_TOO_MANY = 0x58010004;  // more elements than the element limit
inline constexpr uint32_t ZOT_XML_ERR_DUPLICATE = 0x58010005; // repeated sibling while duplicates are off
inline constexpr uint32_t ZOT_XML_ERR_NO_ROOT = 0x58010006;   // no document element

// Documents are limited so that a hostile file cannot exhaust memory or the stack of the code that walks
// the tree: by default 4 MiB, 64 levels of elements and 100,000 elements. Texts come back byte for byte:
// entities and character references are decoded (also &#1; and the like, which exporters of this code
// base write for control characters of file names), bytes that are not UTF-8 pass through unchanged,
// and line ends inside texts are kept as written or referenced.
//
// On failure the file object is left empty, *error (optional) gets the code and GetErrorText() a message
// naming the reason and, for syntax errors, the line; the failure is also logged at level 5.
class ZOT_XmlParser : public ZOT_Object {
public:
    static constexpr uint32_t DEFAULT_MAX_BYTES = 4u << 20;
    static constexpr uint32_t DEFAULT_MAX_DEPTH = 64;
    static constexpr uint32_t DEFAULT_MAX_ELEMENTS = 100000;

    // allowDuplicateElements 0 refuses an element that repeats the name of an earlier sibling.
    // enableBlindDQ is kept for callers that pass it: attribute values are read by the XML rules (either
    // quote, entities decoded) whatever its value.
    explicit ZOT_XmlParser(int allowDuplicateElements = 1, int enableBlindDQ = 1);
    ZOT_XmlParser(const ZOT_XmlParser&) = delete;
    ZOT_XmlParser& operator=(const ZOT_XmlParser&) = delete;

    [[nodiscard]] int GetAllowDuplicateElements() const { return m_allowDuplicates; }
    [[nodiscard]] int GetEnableBlindDQ() const { return m_enableBlindDQ; }
    void SetEnableBlindDQ(int enable) { m_enableBlindDQ = enable; }
    void SetAllowDuplicateElements(int allow) { m_allowDuplicates = allow; }
    void SetLimits(uint32_t maxBytes, uint32_t maxDepth, uint32_t maxElements) {
        m_maxBytes = maxBytes;
        m_maxDepth = maxDepth;
        m_maxElements = maxElements;
    }
    [[nodiscard]] uint32_t GetMaxBytes() const { return m_maxBytes; }
    [[nodiscard]] uint32_t GetMaxDepth() const { return m_maxDepth; }

    int LoadXmlFile(const char* path, ZOT_XmlFile* file, uint32_t* error);
    int LoadXmlText(const char* data, size_t length, ZOT_XmlFile* file, uint32_t* error);

    // Start tags in the text outside comments, CDATA sections, processing instructions and declarations
    // (attribute values of well-formed XML hold no '<'), counting no further than stopAbove + 1. XML
    // parsers build a node for every element before a tree can be checked, so a document of many tiny
    // elements is refused on this count before it is parsed.
    static uint64_t CountStartTags(const char* data, size_t length, uint64_t stopAbove);

    // The reason of the last failure, "" after a success.
    [[nodiscard]] const char* GetErrorText() const { return m_errorText.c_str(); }

private:
    int Fail(const char* method, uint32_t code, uint32_t* error, const std::string& text);
    int Parse(const char* method, const char* data, size_t length, ZOT_XmlFile* file, uint32_t* error);

    int m_allowDuplicates;
    int m_enableBlindDQ;
    uint32_t m_maxBytes = DEFAULT_MAX_BYTES;
    uint32_t m_maxDepth = DEFAULT_MAX_DEPTH;
    uint32_t m_maxElements = DEFAULT_MAX_ELEMENTS;
    std::string m_errorText;
};
