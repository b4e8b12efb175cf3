// QEL_OwnedList<T>: a ZOT_List of heap records that the list owns and deletes.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>

// The records of the administrative model live in lists that own them: the destructor and ClearAll
// delete every record, DeleteRecord unlinks and deletes one. Lookups are those of ZOT_List (from the
// head, first match; by id on the item id, by name exactly on the item name). Never copied.
template <class T> class QEL_OwnedList : public ZOT_List<T*> {
public:
    using Item = typename ZOT_List<T*>::Item;

    explicit QEL_OwnedList(uint32_t firstId = 0) : ZOT_List<T*>(firstId) {}
    ~QEL_OwnedList() override { DeleteRecords(); }
    QEL_OwnedList(const QEL_OwnedList&) = delete;
    QEL_OwnedList& operator=(const QEL_OwnedList&) = delete;

    // Deletes every record and item; the next id returns to the first id. Always 1.
    int ClearAll() {
        DeleteRecords();
        return this->Clear();
    }

    // Unlinks and deletes the first record with the id; 0 when there is none.
    int DeleteRecord(uint32_t id) {
        T* record = nullptr;
        if (!this->DeleteItem(id, &record)) return 0;
        delete record;
        return 1;
    }

    // Unlinks the item and deletes its record; 0 for a null item.
    int DeleteListRecord(Item* item) {
        if (!item) return 0;
        delete item->GetData();
        item->SetData(nullptr);
        return this->DeleteListItem(item);
    }

    // Moves every record with its id and name to the tail of other; this list ends empty (its next
    // id unchanged). 0 when memory runs out (the records not moved stay here).
    int MoveRecordsTo(QEL_OwnedList& other) {
        while (Item* item = this->GetHead()) {
            if (!other.AddItemToTail(item->GetData(), item->GetName(), item->GetId())) return 0;
            item->SetData(nullptr);
            this->DeleteListItem(item);
        }
        return 1;
    }

    // Highest item id + 1 (0 for an empty list or only items without id): the next id after a load.
    [[nodiscard]] uint32_t NextIdAfterRecords() const {
        uint32_t next = 0;
        for (Item* item = this->GetHead(); item; item = item->GetNext())
            if (ZOT_IsValidId(item->GetId()) && item->GetId() >= next) next = item->GetId() + 1;
        return next;
    }

    // One child object per record, in list order, named by the item id (by the position for an item
    // without id) and filled by write(const T&, ZOT_ConfigObj*) → int. 0 at the first failure.
    template <class W> int SerializeRecords(ZOT_ConfigObj* obj, W write) const {
        if (!obj) return 0;
        uint32_t pos = 0;
        for (Item* item = this->GetHead(); item; item = item->GetNext(), ++pos) {
            char name[16];
            snprintf(name, sizeof(name), "%" PRIu32, ZOT_IsValidId(item->GetId()) ? item->GetId() : pos);
            ZOT_ConfigObj* child = obj->AddConfigObj(name);
            if (!child || !item->GetData() || !write(*item->GetData(), child)) return 0;
        }
        return 1;
    }

    // Calls read(const ZOT_ConfigObj* child) → int for every child object of obj, in order; plain
    // fields are skipped. 0 at the first failure (the caller decides what is left).
    template <class R> static int ForEachChild(const ZOT_ConfigObj* obj, R read) {
        if (!obj) return 0;
        for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext())
            if (field->IsConfigObj() && !read(static_cast<const ZOT_ConfigObj*>(field))) return 0;
        return 1;
    }

    // Where a loaded record goes: its item name (null for none) and its item id.
    struct RecordKey {
        const char* name = nullptr;
        uint32_t id = ZOT_NO_ID;
    };

    // Replaces the records with one per child object of obj, in order. read(const ZOT_ConfigObj* child,
    // RecordKey& key) → std::unique_ptr<T> makes, fills and checks a record (null when it cannot) and sets
    // its key; report(const ZOT_ConfigObj* child) tells of a child whose record could not be read or added.
    // At the first failure the list ends empty and 0; otherwise the next id follows the loaded ids.
    template <class Read, class Report> int LoadRecords(const ZOT_ConfigObj* obj, Read read, Report report) {
        if (!obj) return 0;
        ClearAll();
        int ok = ForEachChild(obj, [&](const ZOT_ConfigObj* child) {
            RecordKey key;
            std::unique_ptr<T> record = read(child, key);
            if (!record || !this->AddItemToTail(record.get(), key.name, key.id)) {
                report(child);
                return 0;
            }
            record.release();
            return 1;
        });
        if (!ok) {
            ClearAll();
            return 0;
        }
        this->SetNextItemId(NextIdAfterRecords());
        return 1;
    }

private:
    void DeleteRecords() {
        for (Item* item = this->GetHead(); item; item = item->GetNext()) {
            delete item->GetData();
            item->SetData(nullptr);
        }
    }
};
