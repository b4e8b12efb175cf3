// ZOT_ClnProductConfig: how the client's windows read the product configuration — found where trovix
// finds it, read and never written.
#pragma once

class QEL_Config;
class ZOT_ConfigObj;

// Reads "<name>.cfg" from the folder QEL_Config::FindConfigFile gives ("-config_dir" of options first), or
// the file name itself when it holds a '/'. Without such a file the configuration keeps its defaults; a
// file that does not load is logged (level 4) and leaves them too. The client never writes the product
// configuration: it belongs to the installation. 0 for an empty name or one that does not fit.
int ZOT_ClnLoadProductConfig(QEL_Config* config, const char* name, const ZOT_ConfigObj* options);
