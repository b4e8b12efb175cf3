// QEL_Product: product identity — names, default ports, server flag and limits by product id.
#pragma once

#include <cstdint>

// Version text of this release; stored in configurations and compared after loading them.
inline constexpr const char* QEL_PRODUCT_VERSION = "18.4.12";

// Product ids this platform knows. The search server accepts 129 and 142; the command-line
// utility also runs as 128; 126 and 127 are the desktop editions (with default event sounds).
enum : uint32_t {
    QEL_PRODUCT_DESKTOP = 126,
    QEL_PRODUCT_DESKTOP_PRO = 127,
    QEL_PRODUCT_TOOL = 128,
    QEL_PRODUCT_SERVER = 129,
    QEL_PRODUCT_SERVER_ENTERPRISE = 142,
};

// Display name ("Trovix Server"); "Unknown Product" for an id not in the table.
const char* QEL_GetProductName(uint32_t productId);
// Short name used in file names ("trovsrs"); "trovix" for an unknown id.
const char* QEL_GetProductSName(uint32_t productId);
// Family name shared by the editions ("Trovix"), also for unknown ids.
const char* QEL_GetFamilyName(uint32_t productId);
// Family name with the edition ("Trovix Server").
const char* QEL_GetFamilyNameEx(uint32_t productId);
// 1 for the server editions.
int QEL_IsServer(uint32_t productId);
// Default TCP port of the remote-call server and of the web interface; the server edition's for
// an unknown id.
uint16_t QEL_GetControlPort(uint32_t productId);
uint16_t QEL_GetWebAccessPort(uint32_t productId);
// Upper bound of directory scan and file search threads a command may ask for.
uint32_t QEL_GetMaxProcThreads(uint32_t productId);
// Display name of one permission bit of a server user; "" for a bit that guards nothing.
const char* QEL_GetUserPermissionName(uint32_t bit);
