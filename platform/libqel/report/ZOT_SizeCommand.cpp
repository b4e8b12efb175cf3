/*
 * Sets both delays from the performance mode, replacing values that SetFileDelay or SetBlockDelay
 * stored earlier.
 */
#include "libqel/report/ZOT_SizeCommand.h"

void ZOT_SizeCommand::SetPerfMode(uint32_t mode) {
    m_perfMode = mode;
    switch (mode) {
    case 1:
        m_fileDelay = 1;
        m_blockDelay = 1;
        break;
    case 2:
        m_fileDelay = 50;
        m_blockDelay = 20;
        break;
    default:
        m_fileDelay = 0;
        m_blockDelay = 0;
        break;
    }
}
