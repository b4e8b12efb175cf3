#include "libqel/network/ZOT_NetShareList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <memory>
#include <new>

int ZOT_NetShareList::AddShare(ZOT_NetShareInfo* share) {
    if (!share || !share->GetShareName()[0]) return 0;
    uint32_t id = 0;
    if (!AddItemToTail(share, share->GetShareName(), &id)) return 0;
    share->SetShareId(id);
    return 1;
}

int ZOT_NetShareList::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    return SerializeRecords(obj, [&](const ZOT_NetShareInfo& share, ZOT_ConfigObj* child) {
        return share.Serialize(child, secretForm, keyText);
    });
}

int ZOT_NetShareList::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    ZOT_NetShareList previous;
    if (!MoveRecordsTo(previous)) return 0;
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_NetShareInfo> {
            uint32_t id = ZOT_NO_ID;
            child->GetField("ShareId", &id);
            ZOT_NetShareInfo* old = nullptr;
            auto share = std::unique_ptr<ZOT_NetShareInfo>(previous.GetShare(id, &old)
                                                               ? new (std::nothrow) ZOT_NetShareInfo(*old)
                                                               : new (std::nothrow) ZOT_NetShareInfo());
            if (!share || !share->Deserialize(child, keyText) || !ZOT_IsValidId(share->GetShareId()) ||
                GetListItem(share->GetShareId()))
                return nullptr;
            key = {share->GetShareName()[0] ? share->GetShareName() : nullptr, share->GetShareId()};
            return share;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_NetShareList::Deserialize: invalid network share - %s", child->GetName());
        });
}
