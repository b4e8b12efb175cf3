// ZOT_Event: creation and release of the platform event.
#include "libkor/threads/ZOT_Event.h"

#include "libkor/log/ZOT_Report.h"

// Delegates so that a failed creation and a null pointer passed in end alike: logged, marked
// invalid, with m_platform null for later calls to test.
ZOT_Event::ZOT_Event(int manualReset, int initialState)
    : ZOT_Event(ZOT_CreateEvent(manualReset, initialState)) {}

ZOT_Event::ZOT_Event(ZOT_VirtualEvent* platform) : m_platform(platform) {
    if (!m_platform) {
        ZOT_REPORT(5, "Cannot create ZOT_VirtualEvent");
        SetValid(0);
    }
}

ZOT_Event::~ZOT_Event() {
    if (m_platform) m_platform->Destroy();
}
