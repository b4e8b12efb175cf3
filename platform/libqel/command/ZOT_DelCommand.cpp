/*
 * Constructs and copies the delete command: copy construction ends in the assignment, whose
 * CopyFrom marks the command invalid when a deep copy fails.
 */
#include "libqel/command/ZOT_DelCommand.h"

ZOT_DelCommand::ZOT_DelCommand(QEL_ConfigUser* userOptions) : ZOT_FileCommand(userOptions) {}

ZOT_DelCommand::~ZOT_DelCommand() = default;

ZOT_DelCommand::ZOT_DelCommand(ZOT_DelCommand& other) : ZOT_FileCommand(other.GetUserOptions()) {
    *this = other;
}

ZOT_DelCommand& ZOT_DelCommand::operator=(const ZOT_DelCommand& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}
