# Where a test program (or a benchmark that starts built programs) finds the source tree, its data and
# the programs it starts, and where it puts pictures, written into one generated source
# (tests/common/TestPaths.h; see trov_generated_source).
function(trov_test_paths target data_dir program server)
  trov_generated_source(${target} ${target}_TestPaths.cpp "// Generated: see common/TestPaths.h.
#include \"common/TestPaths.h\"

const char* const test_paths::kSourceDir = \"${CMAKE_SOURCE_DIR}\";
const char* const test_paths::kTestDataDir = \"${data_dir}\";
const char* const test_paths::kProgram = \"${program}\";
const char* const test_paths::kServerProgram = \"${server}\";
const char* const test_paths::kGuiShotsDir = \"${CMAKE_BINARY_DIR}/gui-shots\";
")
endfunction()
