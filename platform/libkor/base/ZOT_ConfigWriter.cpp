/*
 * Writes a configuration tree as bytes in one pass. Each node goes out as its kind, a u32 name
 * length and the name; a text field adds a length and its text, an object a child count and its
 * children. That count is unknown when an object begins, so a zero holds its place until
 * EndObject, or Finish for the root, patches it. Depth, node total and a broken flag are gathered
 * on the way and judged only by Finish, as the calls before it return nothing.
 */
#include "libkor/base/ZOT_ConfigWriter.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Levels of objects in tree, itself included.
uint32_t DepthOf(const ZOT_ConfigObj& tree) {
    uint32_t deepest = 0;
    for (const ZOT_Field* field = tree.GetHead(); field; field = field->GetNext())
        if (field->IsConfigObj()) {
            const uint32_t depth = DepthOf(*static_cast<const ZOT_ConfigObj*>(field));
            if (depth > deepest) deepest = depth;
        }
    // Plain fields add no level: an object holding only fields gives 1, and one holding such an
    // object gives 2.
    return deepest + 1;
}

} // namespace

// The vector may already hold bytes. Their number is kept so that Finish measures this tree alone.
ZOT_ConfigWriter::ZOT_ConfigWriter(std::vector<uint8_t>* out, std::string_view rootName)
    : m_out(out), m_start(out->size()) {
    PutNode(ZOT_ConfigCodec::KIND_OBJECT, rootName);
    // Notes the place of the count just before PutU32 fills it. An offset stays valid when the
    // vector grows and moves its storage; a pointer would not.
    m_open.push_back(Open{m_out->size(), 0});
    PutU32(0);
}

void ZOT_ConfigWriter::PutU32(uint32_t value) {
    const size_t at = m_out->size();
    m_out->resize(at + 4);
    ZOT_PutU32(m_out->data() + at, value);
}

void ZOT_ConfigWriter::PutBytes(std::string_view bytes) {
    // The cast below would shorten such a length, so the output is marked broken and Finish
    // returns 0.
    if (bytes.size() > UINT32_MAX) m_broken = true;
    PutU32(static_cast<uint32_t>(bytes.size()));
    m_out->insert(m_out->end(), bytes.begin(), bytes.end());
}

void ZOT_ConfigWriter::PutNode(uint8_t kind, std::string_view name) {
    m_out->push_back(kind);
    PutBytes(name);
}

void ZOT_ConfigWriter::CountChild() {
    if (!m_open.empty()) ++m_open.back().children;
    ++m_nodes;
}

void ZOT_ConfigWriter::BeginObject(std::string_view name) {
    // Has to come before the push below, or the object would be counted as its own child rather
    // than its parent's.
    CountChild();
    PutNode(ZOT_ConfigCodec::KIND_OBJECT, name);
    m_open.push_back(Open{m_out->size(), 0});
    PutU32(0);
    if (m_open.size() > m_maxDepth) m_maxDepth = static_cast<uint32_t>(m_open.size());
}

void ZOT_ConfigWriter::EndObject() {
    // The root is ended by Finish only.
    if (m_open.size() < 2) {
        m_broken = true;
        return;
    }
    ZOT_PutU32(m_out->data() + m_open.back().countAt, m_open.back().children);
    m_open.pop_back();
}

void ZOT_ConfigWriter::AddField(std::string_view name, std::string_view text) {
    CountChild();
    PutNode(ZOT_ConfigCodec::KIND_TEXT, name);
    PutBytes(text);
}

void ZOT_ConfigWriter::AddField(std::string_view name, int32_t value) {
    char text[16];
    const int length = snprintf(text, sizeof(text), "%" PRId32, value);
    AddField(name, std::string_view(text, static_cast<size_t>(length)));
}

void ZOT_ConfigWriter::AddField(std::string_view name, uint32_t value) {
    char text[16];
    const int length = snprintf(text, sizeof(text), "%" PRIu32, value);
    AddField(name, std::string_view(text, static_cast<size_t>(length)));
}

void ZOT_ConfigWriter::AddField(std::string_view name, uint64_t value) {
    char text[24];
    const int length = snprintf(text, sizeof(text), "%" PRIu64, value);
    AddField(name, std::string_view(text, static_cast<size_t>(length)));
}

void ZOT_ConfigWriter::AddTree(const ZOT_ConfigObj& tree) {
    CountChild();
    // CountChild has already counted the tree's own root, hence the 1 taken off: a root with four
    // text fields adds 1 + 4 = 5 nodes.
    m_nodes += tree.GetTotalFieldCount() - 1;
    // With only the root open, a tree two levels deep reaches level 1 + 2 = 3.
    const uint32_t depth = static_cast<uint32_t>(m_open.size()) + DepthOf(tree);
    if (depth > m_maxDepth) m_maxDepth = depth;
    // The whole is checked by Finish; here only what a u32 length can say.
    ZOT_CodecLimits unbounded;
    unbounded.maxDepth = UINT32_MAX;
    unbounded.maxNodes = UINT64_MAX;
    unbounded.maxBytes = UINT32_MAX;
    unbounded.bytesPerNode = 0;
    if (!ZOT_ConfigCodec::Encode(tree, *m_out, unbounded)) m_broken = true;
}

int ZOT_ConfigWriter::Finish(const ZOT_CodecLimits& limits) {
    // An object left open makes the size more than 1. Once the root has been popped below it is 0,
    // so a second call returns 0 too.
    if (m_open.size() != 1 || m_broken) return 0;
    ZOT_PutU32(m_out->data() + m_open.back().countAt, m_open.back().children);
    m_open.pop_back();
    const uint64_t size = m_out->size() - m_start;
    return m_maxDepth <= limits.maxDepth && m_nodes <= limits.maxNodes && size <= limits.maxBytes &&
                   m_nodes <= ZOT_ConfigCodec::GetNodeBudget(size, limits)
               ? 1
               : 0;
}
