/*
 * Names the top-level group of the plug-in class a file matches. The constructor numbers the
 * top-level groups once; GetLabel asks the module for the class, and LabelOf climbs from there to
 * the root group and remembers the answer, so later files of that class cost one lookup.
 */
#include "libqel/classify/ZOT_ClsTypeLabeler.h"

#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsRecordTask.h"

#include <cstring>

namespace {

// The capacity must be above 0, or capacity - 1 would wrap around; GetLabel checks this before
// calling.
uint32_t CopyLabel(const char* text, char* out, uint32_t capacity) {
    size_t length = strnlen(text, capacity - 1);
    memcpy(out, text, length);
    out[length] = 0;
    return static_cast<uint32_t>(length);
}

} // namespace

ZOT_ClsTypeLabeler::ZOT_ClsTypeLabeler(std::shared_ptr<const ZOT_ClsModule> module, ZOT_ClsRecordTask* task)
    : m_module(std::move(module)), m_task(task) {
    uint64_t position = 0;
    for (auto* item = m_module->GetGroupList()->GetHead(); item; item = item->GetNext(), ++position)
        m_topPositions.emplace(item->GetData(), position);
}

ZOT_ClsTypeLabeler::Label ZOT_ClsTypeLabeler::LabelOf(const ZOT_ClsClass* cls) {
    auto found = m_labels.find(cls);
    if (found != m_labels.end()) return found->second;
    const ZOT_ClsClassGroup* top = cls->GetGroup();
    while (top && top->GetParentGroup())
        top = top->GetParentGroup();
    Label label{GetOtherLabel(), 0xFFFFFFFF};
    // A class without a group, or under a top group with an empty name, keeps "Other Files" and
    // order 0xFFFFFFFF.
    if (top && top->GetGroupName()[0]) {
        label.name = top->GetGroupName();
        const auto position = m_topPositions.find(top);
        if (position != m_topPositions.end()) label.order = position->second;
    }
    m_labels.emplace(cls, label);
    return label;
}

int ZOT_ClsTypeLabeler::GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out,
                                 uint32_t capacity, uint64_t* order) {
    if (!out || !capacity) return 0;
    ZOT_FileTask* task = nullptr;
    // Filling a task is extra work per record, so without rule classes the match gets a null task.
    if (m_task && m_module->GetRuleClassCount()) {
        const char* owner = m_view && record.ownerId ? m_view->GetOwnerName(record.ownerId) : nullptr;
        task = m_task->Fill(record, directory, owner);
    }
    const ZOT_ClsClass* cls = m_module->MatchFile(record.fileName, task);
    Label label = cls ? LabelOf(cls) : Label{GetOtherLabel(), 0xFFFFFFFF};
    CopyLabel(label.name, out, capacity);
    if (order) *order = label.order;
    return 1;
}
