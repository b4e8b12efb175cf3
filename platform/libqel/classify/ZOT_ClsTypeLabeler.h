// ZOT_ClsTypeLabeler: the "file type" of a result — the top-level group of a plug-in class it falls in.
#pragma once

#include "libqel/classify/ZOT_ClsModeEngine.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class ZOT_ClsClass;
class ZOT_ClsClassGroup;
class ZOT_ClsModule;
class ZOT_ClsRecordTask;

// The label of a file is the name of the top-level group that holds the class it belongs to (for
// the default plug-in "Images, Pictures and Graphic Files" and the like), the same name a file
// category rule takes; files of no class are "Other Files". The order key is the group's position
// in the plug-in. Classes that need their rules evaluated get a file task built from the record.
// Not thread-safe; the module is shared read-only.
class ZOT_ClsTypeLabeler : public ZOT_ClsLabeler {
public:
    ZOT_ClsTypeLabeler(std::shared_ptr<const ZOT_ClsModule> module, ZOT_ClsRecordTask* task);

    static const char* GetOtherLabel() { return "Other Files"; }

    // The report the next records come from (owner names of rule classes).
    void SetReportView(ZOT_ClsReportView* view) { m_view = view; }

    int GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out, uint32_t capacity,
                 uint64_t* order) override;

private:
    struct Label {
        const char* name;
        uint64_t order;
    };
    Label LabelOf(const ZOT_ClsClass* cls);

    std::shared_ptr<const ZOT_ClsModule> m_module;
    ZOT_ClsRecordTask* m_task;
    ZOT_ClsReportView* m_view = nullptr;
    std::unordered_map<const ZOT_ClsClass*, Label> m_labels;
    // Position of each top-level group in the plug-in, read once: a plug-in may hold tens of thousands.
    std::unordered_map<const ZOT_ClsClassGroup*, uint64_t> m_topPositions;
};
