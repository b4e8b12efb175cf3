// The build's date, for the banner: kept in a file of its own, so that a build on a new day compiles
// this file again and nothing else.
#include "trovix/ZOT_SearchTool.h"

const char* const ZOT_SearchTool::kBuildDate = __DATE__;
