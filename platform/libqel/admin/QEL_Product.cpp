/*
 * Answers questions about a product id and about a user permission bit from two constant tables,
 * with no state that changes. Product queries scan the first table by id and read one column of
 * the row found. Names and the server flag have fixed fallbacks for an unknown id, while ports and
 * the thread limit fall back to the server row.
 */
#include "libqel/admin/QEL_Product.h"

#include <cstddef>

namespace {

struct ProductRow {
    uint32_t id;
    const char* name;
    // Not unique: both server rows share "trovsrs", so it cannot be turned back into an id.
    const char* shortName;
    const char* familyEx;
    int server;
    uint16_t controlPort;
    uint16_t webPort;
    uint32_t maxThreads;
};

// One table drives every identity query.
constexpr ProductRow kProducts[] = {
    {QEL_PRODUCT_DESKTOP, "Trovix", "trovix", "Trovix", 0, 9370, 9380, 16},
    {QEL_PRODUCT_DESKTOP_PRO, "Trovix Pro", "trovixpro", "Trovix Pro", 0, 9370, 9380, 32},
    {QEL_PRODUCT_TOOL, "Trovix Command Line", "trovix", "Trovix", 0, 9370, 9380, 64},
    {QEL_PRODUCT_SERVER, "Trovix Server", "trovsrs", "Trovix Server", 1, 9370, 9380, 64},
    {QEL_PRODUCT_SERVER_ENTERPRISE, "Trovix Enterprise Server", "trovsrs", "Trovix Enterprise Server", 1,
     9370, 9380, 128},
};

const ProductRow* Find(uint32_t id) {
    for (const ProductRow& row : kProducts)
        if (row.id == id) return &row;
    return nullptr;
}

// Never yields null, but only because the table holds a QEL_PRODUCT_SERVER row; removing that row
// would make the fallback dereference null. An unknown id thus gets control port 9370 and 64
// threads.
const ProductRow& FindOrServer(uint32_t id) {
    const ProductRow* row = Find(id);
    return row ? *row : *Find(QEL_PRODUCT_SERVER);
}

struct PermissionRow {
    uint32_t bit;
    const char* name;
};

constexpr PermissionRow kPermissions[] = {
    {1, "View Reports"},
    {2, "Manage Report Files"},
    {4, "Delete Reports"},
    {16, "Change Configuration"},
    {32, "Server Setup"},
    {64, "Manage Users"},
    {128, "Add Commands"},
    {256, "Change Commands"},
    {512, "Delete Commands"},
    {1024, "Run Commands"},
    {2048, "Add Periodic Jobs"},
    {4096, "Change Periodic Jobs"},
    {8192, "Delete Periodic Jobs"},
};

} // namespace

const char* QEL_GetProductName(uint32_t productId) {
    const ProductRow* row = Find(productId);
    return row ? row->name : "Unknown Product";
}

const char* QEL_GetProductSName(uint32_t productId) {
    const ProductRow* row = Find(productId);
    return row ? row->shortName : "trovix";
}

const char* QEL_GetFamilyName(uint32_t) {
    return "Trovix";
}

const char* QEL_GetFamilyNameEx(uint32_t productId) {
    const ProductRow* row = Find(productId);
    return row ? row->familyEx : "Trovix";
}

// An unknown id counts as no server, even though its ports and thread limit come from the server
// row.
int QEL_IsServer(uint32_t productId) {
    const ProductRow* row = Find(productId);
    return row ? row->server : 0;
}

uint16_t QEL_GetControlPort(uint32_t productId) {
    return FindOrServer(productId).controlPort;
}

uint16_t QEL_GetWebAccessPort(uint32_t productId) {
    return FindOrServer(productId).webPort;
}

uint32_t QEL_GetMaxProcThreads(uint32_t productId) {
    return FindOrServer(productId).maxThreads;
}

// Compares the whole value, not a mask: 2 gives "Manage Report Files", but 3 (1 and 2 combined)
// gives "", as does 8, which has no row.
const char* QEL_GetUserPermissionName(uint32_t bit) {
    for (const PermissionRow& row : kPermissions)
        if (row.bit == bit) return row.name;
    return "";
}
