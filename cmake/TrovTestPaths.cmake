# Where a test program (or a benchmark that starts built programs) finds the source tree, its data and
# the programs it starts, and where it puts pictures, written into one generated source
# (tests/common/TestPaths.h). The build's folders appear nowhere
# else, so the other objects are the same in every clone and the compiler cache shares them; this source,
# which differs in every clone, does without the precompiled header.
function(trov_test_paths target data_dir program server)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_TestPaths.cpp)
  file(GENERATE OUTPUT ${file} CONTENT "// Generated: see common/TestPaths.h.
#include \"common/TestPaths.h\"

const char* const test_paths::kSourceDir = \"${CMAKE_SOURCE_DIR}\";
const char* const test_paths::kTestDataDir = \"${data_dir}\";
const char* const test_paths::kProgram = \"${program}\";
const char* const test_paths::kServerProgram = \"${server}\";
const char* const test_paths::kGuiShotsDir = \"${CMAKE_BINARY_DIR}/gui-shots\";
")
  set_source_files_properties(${file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${file})
endfunction()
