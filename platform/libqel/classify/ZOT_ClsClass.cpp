/*
 * Holds a class's name on the heap next to its rule list and copies both deeply. The copy
 * constructor gives the rules the other class's user options and leaves the rest to assignment.
 */
#include "libqel/classify/ZOT_ClsClass.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsClassName.h"

ZOT_ClsClass::ZOT_ClsClass(QEL_ConfigUser* userOptions) : m_rules(userOptions) {}

ZOT_ClsClass::~ZOT_ClsClass() {
    delete[] m_className;
}

ZOT_ClsClass::ZOT_ClsClass(const ZOT_ClsClass& other)
    : ZOT_Object(other), m_rules(other.m_rules.GetUserOptions()) {
    *this = other;
}

ZOT_ClsClass& ZOT_ClsClass::operator=(const ZOT_ClsClass& other) {
    if (this == &other) return *this;
    ZOT_Object::operator=(other);
    SetClassName(other.m_className);
    m_classId = other.m_classId;
    m_classType = other.m_classType;
    // Rules that fail to copy mark this class invalid, whereas a failed name is only logged. The
    // group link keeps its value.
    if (!m_rules.SetContent(&other.m_rules)) SetValid(0);
    m_hashed = other.m_hashed;
    return *this;
}

void ZOT_ClsClass::SetClassName(const char* text) {
    size_t length = 0;
    if (!ZOT_ClsReplaceName(m_className, text, &length))
        ZOT_GetReportFunction("ZOT_ClsClass", __LINE__)(5, "Cannot alloc %ld bytes of memory",
                                                        static_cast<long>(length));
}
