// ZOT_ListItem<T>: one link of a ZOT_List<T> — neighbours, a 32-bit id, the value and an optional name.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <cstring>
#include <new>

// The id of an item added without one, and the answer of lookups that found no id.
inline constexpr uint32_t ZOT_NO_ID = 0xFFFFFFFF;

// True for an id that names something (every id but ZOT_NO_ID).
inline constexpr bool ZOT_IsValidId(uint32_t id) {
    return id != ZOT_NO_ID;
}

template <class T> class ZOT_List;

template <class T> class ZOT_ListItem : public ZOT_Object {
public:
    explicit ZOT_ListItem(T data = T(), uint32_t id = ZOT_NO_ID) : m_id(id), m_data(data) {}
    // Frees the name only; the value belongs to whoever put it in.
    ~ZOT_ListItem() override { delete[] m_name; }
    ZOT_ListItem(const ZOT_ListItem&) = delete;
    ZOT_ListItem& operator=(const ZOT_ListItem&) = delete;

    [[nodiscard]] ZOT_ListItem* GetNext() const { return m_next; }
    [[nodiscard]] ZOT_ListItem* GetPrev() const { return m_prev; }

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }

    [[nodiscard]] T GetData() const { return m_data; }
    T& Data() { return m_data; }
    void SetData(T data) { m_data = data; }

    // Null when the item has no name.
    [[nodiscard]] const char* GetName() const { return m_name; }
    // Replaces the name by a heap copy; 0 for a null or empty text or when memory runs out.
    int SetName(const char* name) {
        if (!name || !*name) return 0;
        return CopyName(name);
    }

private:
    friend class ZOT_List<T>;

    // Any text, the empty one included; null removes the name. 0 when memory runs out (name kept).
    int CopyName(const char* name) {
        char* copy = nullptr;
        if (name) {
            size_t len = strlen(name);
            copy = new (std::nothrow) char[len + 1];
            if (!copy) return 0;
            memcpy(copy, name, len + 1);
        }
        delete[] m_name;
        m_name = copy;
        return 1;
    }

    ZOT_ListItem* m_next = nullptr;
    ZOT_ListItem* m_prev = nullptr;
    uint32_t m_id;
    T m_data;
    char* m_name = nullptr;
};
