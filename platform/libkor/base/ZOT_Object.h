// ZOT_Object: root of every class; a valid flag and the virtual Destroy.
#pragma once

#include <cstdint>

class ZOT_Object {
public:
    ZOT_Object() = default;
    ZOT_Object(const ZOT_Object&) = default;
    ZOT_Object& operator=(const ZOT_Object&) = default;
    virtual ~ZOT_Object() = default;

    // Deletes the object; only for objects created with new.
    virtual void Destroy() { delete this; }

    // 1 when construction succeeded; a heap object counts as created only then.
    [[nodiscard]] uint32_t IsValid() const { return m_valid; }
    void SetValid(uint32_t valid) { m_valid = valid; }

protected:
    uint32_t m_valid = 1;
};

// True when the pointer names a created object (not null, valid flag 1).
template <class T> inline bool ZOT_IsCreated(const T* object) {
    return object && object->IsValid() == 1;
}
