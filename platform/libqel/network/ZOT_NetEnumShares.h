// ZOT_NetEnumShares: the shares of one enumerated host, owned by the list.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/network/ZOT_NetEnumShare.h"

// Items: data = the share (owned), name = its path, id = its position from 0 when it was added.
class ZOT_NetEnumShares : public QEL_OwnedList<ZOT_NetEnumShare> {
public:
    ZOT_NetEnumShares() = default;
};
