/*
 * Common part of the web interface's background tasks: validity, ownership and default answers for
 * a page without buttons.
 */
#include "trovsrs/web/ZOT_WebTask.h"

#include "libkor/system/ZOT_Digest.h"

ZOT_WebTask::ZOT_WebTask(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                         ZOT_SearchServices* controller, uint32_t type)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_controller(controller), m_type(type) {
    // params may be null; the other three pointers are required.
    SetValid(config && userConfig && controller ? 1 : 0);
}

ZOT_WebTask::~ZOT_WebTask() {
    StopThread("ZOT_WebTask::~ZOT_WebTask");
}

uint32_t ZOT_WebTask::GetButtonCount(tagZOT_HTTP_WEB_DATA*) {
    return 0;
}

int ZOT_WebTask::GetButton(tagZOT_HTTP_WEB_DATA*, uint32_t, char*, char*) {
    return 0;
}

// A task without an owner belongs to no session, not even to an empty id.
bool ZOT_WebTask::IsOwnedBy(const char* sessionId) const {
    return sessionId && !m_owner.empty() && ZOT_ConstantTimeEquals(m_owner.c_str(), sessionId);
}
