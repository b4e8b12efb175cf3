// ZOT_Queue<T>: first-in first-out queue on a ZOT_List<T> (push at the head, pop from the tail).
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <cstdint>

// No lock (see ZOT_DataQueue for a shared one); values are never deleted.
template <class T> class ZOT_Queue : public ZOT_List<T> {
public:
    ZOT_Queue() = default;

    // 1, or 0 when memory runs out.
    virtual int PushItem(T data) { return this->AddItemToHead(data); }
    // The oldest value; 0 when empty.
    virtual int PopItem(T* outData) {
        if (!this->GetTailItem(outData)) return 0;
        return this->DeleteTailItem();
    }
};
