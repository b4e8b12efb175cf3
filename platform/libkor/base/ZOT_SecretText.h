// ZOT_SecretText, ZOT_SecretString: a password or key held for one step, wiped when it goes out of scope.
#pragma once

#include "libkor/base/ZOT_WipeSecret.h"

#include <cstddef>
#include <string>

template <size_t Capacity = 260>
struct ZOT_SecretText {
    ZOT_SecretText() = default;
    ZOT_SecretText(const ZOT_SecretText&) = delete;
    ZOT_SecretText& operator=(const ZOT_SecretText&) = delete;
    ~ZOT_SecretText() { ZOT_WipeSecret(text, sizeof(text)); }
    char text[Capacity] = {};
};

struct ZOT_SecretString {
    ZOT_SecretString() = default;
    ZOT_SecretString(const ZOT_SecretString&) = delete;
    ZOT_SecretString& operator=(const ZOT_SecretString&) = delete;
    ~ZOT_SecretString() { ZOT_WipeSecret(value.data(), value.size()); }
    std::string value;
};
