// QEL_SearchSerial: strict readers of configuration-object fields for the Deserialize of the search model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZOT_ConfigObj;

// Each reader returns 1 when the field is absent (the out-value keeps its default) or when its value
// reads completely; 0 (logged at level 5, naming the field) when the value is malformed: not a number,
// out of range, or a text longer than capacity - 1 bytes.
int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint32_t* value);
int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, int32_t* value);
int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint64_t* value);
int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, double* value);
int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, char* buffer, uint32_t capacity);

// Writes a double so that it reads back to the same value ("%.17g").
int QEL_WriteField(ZOT_ConfigObj* obj, const char* name, double value);

// Splits a full rule id ("0.2.5") into its ids; 0 for null, empty or malformed text (components are
// unsigned decimal numbers below 0xFFFFFFFF without sign or blanks, separated by single dots).
int QEL_SplitFullId(const char* text, std::vector<uint32_t>* ids);
