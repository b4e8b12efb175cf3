// QEL_ValueList: copying and serializing the ZOT_List<uint32_t> lists of the model (value, id, name).
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <cstdint>

class ZOT_ConfigObj;

// Copies every item (value, id, name) of source to the tail of target after emptying it; the next id
// goes along. 0 when memory runs out.
int QEL_CopyValueList(ZOT_List<uint32_t>* target, const ZOT_List<uint32_t>& source);
// One child object of obj named listName holding one child per item ("Value", "Id", "Name").
int QEL_SerializeValueList(ZOT_ConfigObj* obj, const char* listName, const ZOT_List<uint32_t>& list);
// Replaces the items by those of the child listName; 1 and the list unchanged when the child is absent.
int QEL_DeserializeValueList(const ZOT_ConfigObj* obj, const char* listName, ZOT_List<uint32_t>* list);
