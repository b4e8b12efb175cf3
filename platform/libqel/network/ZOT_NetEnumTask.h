// ZOT_NetEnumTask: one piece of an enumeration's work — list one host, or discover hosts.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <string>

class ZOT_NetEnumTask : public ZOT_Object {
public:
    enum Kind : uint32_t {
        LIST_HOST = 0, // list the shares of host and read their space
        DISCOVER = 1,  // ask the backend for hosts and queue each new one
    };
    ZOT_NetEnumTask(Kind kind, std::string host) : m_kind(kind), m_host(std::move(host)) {}

    [[nodiscard]] Kind GetKind() const { return m_kind; }
    [[nodiscard]] const std::string& GetHost() const { return m_host; }

private:
    Kind m_kind;
    std::string m_host;
};
