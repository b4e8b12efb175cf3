/*
 * Makes copy commands copyable: the copy constructor takes over the user options, then uses
 * assignment, which leaves the work to CopyFrom.
 */
#include "libqel/command/ZOT_CopyCommand.h"

ZOT_CopyCommand::ZOT_CopyCommand(QEL_ConfigUser* userOptions) : ZOT_FileCommand(userOptions) {}

ZOT_CopyCommand::~ZOT_CopyCommand() = default;

ZOT_CopyCommand::ZOT_CopyCommand(ZOT_CopyCommand& other) : ZOT_FileCommand(other.GetUserOptions()) {
    *this = other;
}

ZOT_CopyCommand& ZOT_CopyCommand::operator=(const ZOT_CopyCommand& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}
