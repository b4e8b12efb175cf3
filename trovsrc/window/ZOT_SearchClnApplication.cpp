/*
 * Starts Qt with the command line, which must outlive the application object.
 */
#include "trovsrc/window/ZOT_SearchClnApplication.h"

ZOT_SearchClnApplication::ZOT_SearchClnApplication(int& argc, char** argv) : QApplication(argc, argv) {}
