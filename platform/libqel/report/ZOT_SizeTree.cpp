/*
 * Keeps a directory as a singly linked list of entries, where an entry may own a deeper tree, so
 * that nested lists form the whole hierarchy. AddItem joins the levels both ways: the entry points
 * down to the subtree and the subtree's parent pointer points back up. Deletion, item totals and
 * the searches by path or id follow the links down; action counting and the building of full names
 * and ids follow the parents up.
 */
#include "libqel/report/ZOT_SizeTree.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

ZOT_SizeTree::~ZOT_SizeTree() {
    tagZOT_SIZE_LIST_ITEM* item = m_items.first;
    while (item) {
        // The link is read before FreeItem deletes the node that holds it.
        tagZOT_SIZE_LIST_ITEM* next = item->next;
        FreeItem(item);
        item = next;
    }
}

void ZOT_SizeTree::FreeItem(tagZOT_SIZE_LIST_ITEM* item) {
    // Deleting a subtree runs its destructor, so the recursion goes as deep as the directories
    // nest.
    delete item->subtree;
    delete[] item->name;
    delete item;
}

// An existing entry of the same name is not looked for: a second one is appended, and GetItem goes
// on finding the first.
tagZOT_SIZE_LIST_ITEM* ZOT_SizeTree::AddItem(const char* name, ZOT_SizeTree* subtree) {
    auto* item = name ? new (std::nothrow) tagZOT_SIZE_LIST_ITEM{nullptr, subtree, nullptr} : nullptr;
    const size_t length = name ? strlen(name) : 0;
    if (item) item->name = new (std::nothrow) char[length + 1];
    if (!item || !item->name) {
        delete item;
        delete subtree;
        return nullptr;
    }
    memcpy(item->name, name, length + 1);
    // The parent is set only once nothing can fail any more, so a linked subtree always has its
    // entry in the list.
    if (subtree) subtree->SetParentTree(this);
    if (m_items.last)
        m_items.last->next = item;
    else
        m_items.first = item;
    m_items.last = item;
    ++m_items.count;
    return item;
}

int ZOT_SizeTree::GetItem(const char* name, tagZOT_SIZE_LIST_ITEM** item) const {
    if (!name) return 0;
    for (tagZOT_SIZE_LIST_ITEM* it = m_items.first; it; it = it->next) {
        // The first characters first: most names differ there.
        if (it->name[0] != name[0] || strcmp(it->name, name) != 0) continue;
        if (item) *item = it;
        return 1;
    }
    return 0;
}

int ZOT_SizeTree::DeleteItem(const char* name) {
    if (!name) return 0;
    // Trails one entry behind, since the list has no back links; null means that the match is the
    // head.
    tagZOT_SIZE_LIST_ITEM* previous = nullptr;
    for (tagZOT_SIZE_LIST_ITEM* it = m_items.first; it; previous = it, it = it->next) {
        if (strcmp(it->name, name) != 0) continue;
        (previous ? previous->next : m_items.first) = it->next;
        // When the only entry goes, previous is null, so both ends are null again and AddItem
        // starts a new list.
        if (m_items.last == it) m_items.last = previous;
        --m_items.count;
        FreeItem(it);
        return 1;
    }
    return 0;
}

void ZOT_SizeTree::AddActionCount() {
    // Only parents linked by now are reached: actions counted before a subtree is attached are not
    // added to its later ancestors.
    for (ZOT_SizeTree* tree = this; tree; tree = tree->m_parent)
        ++tree->m_actionCount;
}

// An entry with a subtree counts itself and its contents: two files and a directory of three files
// give 3 + 3 = 6.
uint32_t ZOT_SizeTree::CalcTotalItems() const {
    uint32_t total = m_items.count;
    for (const tagZOT_SIZE_LIST_ITEM* it = m_items.first; it; it = it->next)
        if (it->subtree) total += it->subtree->CalcTotalItems();
    return total;
}

namespace {

int SizeTreeDeliver(const std::string& text, char* buffer, uint32_t capacity, uint32_t* length) {
    // The full length is stored before the buffer is looked at, so a call with a null buffer
    // returns 0 but still tells the size needed, without the terminator.
    if (length) *length = static_cast<uint32_t>(text.size());
    if (!buffer || !capacity) return 0;
    // The terminator needs a byte too: "a/bc" fits capacity 5, while capacity 4 gives "a/b" and 0.
    const size_t copied = text.size() < capacity ? text.size() : capacity - 1;
    memcpy(buffer, text.data(), copied);
    buffer[copied] = 0;
    return copied == text.size() ? 1 : 0;
}

} // namespace

int ZOT_SizeTree::BuildFullName(char* buffer, uint32_t capacity, uint32_t* length) const {
    std::vector<const ZOT_SizeTree*> chain;
    for (const ZOT_SizeTree* tree = this; tree; tree = tree->m_parent)
        chain.push_back(tree);
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const char* name = (*it)->m_name ? (*it)->m_name : "";
        // The root gets no separator before it. A root "/" with a child "usr" gives "/usr", a root
        // "data" gives "data/usr", and an unnamed root still gives "/usr".
        if (it != chain.rbegin() && (text.empty() || text.back() != '/')) text += '/';
        text += name;
    }
    return SizeTreeDeliver(text, buffer, capacity, length);
}

int ZOT_SizeTree::BuildFullId(char* buffer, uint32_t capacity, uint32_t* length) const {
    std::vector<uint32_t> ids;
    for (const ZOT_SizeTree* tree = this; tree; tree = tree->m_parent)
        ids.push_back(tree->m_treeId);
    std::string text;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (!text.empty()) text += '.';
        text += std::to_string(*it);
    }
    return SizeTreeDeliver(text, buffer, capacity, length);
}

int ZOT_SizeTree::GetDirectory(const char* path, ZOT_SizeTree** tree) {
    if (!path) return 0;
    ZOT_SizeTree* current = this;
    std::string part;
    // The terminator passes through the body as well, so the last part is looked up by the same
    // code as the parts before a '/'. Empty parts are skipped: "/a//b/" leads where "a/b" does.
    for (const char* p = path;; ++p) {
        if (*p && *p != '/') {
            part += *p;
            continue;
        }
        if (!part.empty()) {
            tagZOT_SIZE_LIST_ITEM* item = nullptr;
            // An entry without a subtree ends the search, even as the last part; *tree is then
            // left as it was.
            if (!current->GetItem(part.c_str(), &item) || !item->subtree) return 0;
            current = item->subtree;
            part.clear();
        }
        if (!*p) break;
    }
    if (tree) *tree = current;
    return 1;
}

int ZOT_SizeTree::GetDirectoryById(uint32_t id, ZOT_SizeTree** tree) {
    if (m_treeId == id) {
        if (tree) *tree = this;
        return 1;
    }
    for (tagZOT_SIZE_LIST_ITEM* it = m_items.first; it; it = it->next)
        if (it->subtree && it->subtree->GetDirectoryById(id, tree)) return 1;
    return 0;
}
