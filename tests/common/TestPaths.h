// TestPaths: where a test program finds the source tree, its module's data and the program it runs.
// The build writes the values into one small generated source of each test program, so that the
// other test sources compile to the same objects in every clone and the compiler cache can share them.
// Every test source sees this header first (precompiled header or -include).
#pragma once

namespace test_paths {

extern const char* const kSourceDir;  // the repository
extern const char* const kTestDataDir; // tests/<module>/data
extern const char* const kProgram;     // the program a module's tests start, or ""
extern const char* const kServerProgram; // the built server, for suites that start it beside kProgram, or ""
extern const char* const kGuiShotsDir; // <build>/gui-shots: pictures of the dialogs

} // namespace test_paths

#define TROV_SOURCE_DIR (::test_paths::kSourceDir)
#define TROV_TEST_DATA_DIR (::test_paths::kTestDataDir)
#define TROVIX_PROGRAM (::test_paths::kProgram)
#define TROVSRS_PROGRAM (::test_paths::kServerProgram)
#define TROV_GUI_SHOTS_DIR (::test_paths::kGuiShotsDir)
