// The build's date and time, for About: kept in a file of its own, as it is compiled again on every build
// and no compiler cache can give it back.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

const char* const ZOT_SearchWebSrv::kBuildDate = __DATE__ " " __TIME__;
