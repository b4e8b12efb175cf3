# What keeps the three builds of scripts/test cheap: unity sources, precompiled headers, the compiler
# cache and a fast linker. Nothing here changes what a build tests.

# Objects are shared through ccache by clones in different folders (scripts/build sets the base
# folder), so a generated source names the files it includes relative to the source tree, never by
# their absolute path as CMake's own unity builds do.
# The test programs compile each folder's files as one unity source (up to TROV_UNITY_BATCH files).
# The rule for a test file: names of its own at namespace scope (Case, Fixture, kMask, helpers) may
# clash with another file of its folder. A clash fails the build loudly (redefinition, shadowing or
# a wrong overload chosen); the fix is to wrap the file's code after its includes in a namespace
# named after the file (see tests/kor/pdf), or, for a file that cannot be wrapped, to set
# SKIP_UNITY_BUILD_INCLUSION on it. TROV_UNITY_BATCH=0 turns unity sources off.
set(TROV_UNITY_BATCH 32 CACHE STRING "Source files compiled together in one unity source (0: no unity sources)")

# The compiler cache, with the settings that precompiled headers need for the targets that use them.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# The normal build's test programs compile with Clang where it is installed beside GCC: for the test
# code at -O0 GCC spends most of its time generating code, and Clang takes about two thirds of GCC's time
# for all the test programs, the largest share of what a change to a widely included header compiles
# again. The product and its libraries stay on GCC, the product's compiler; the test programs link them
# as they are (both compilers use libstdc++). The cache runs Clang in place of the compiler the build
# names, so the build tree keeps one C++ compiler; GCC's warning options that Clang does not know are
# passed over quietly.
option(TROV_TEST_CLANG "Compile the test programs of a GCC build with Clang when installed" ON)
set(TROV_TEST_CXX "")
if(TROV_TEST_CLANG AND CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(TROV_TEST_CLANG_PROGRAM NAMES clang++-16 clang++)
  if(TROV_TEST_CLANG_PROGRAM)
    set(TROV_TEST_CXX ${TROV_TEST_CLANG_PROGRAM})
  endif()
endif()

# Clang is given its precompiled header by an option the cache makes relative to the source folder
# (CMake's own passes the absolute path behind -Xclang, which the cache leaves alone, so no clone in
# another folder would share an object built with it), and keeps the headers' times out of it (the cache's
# manual asks for that: a header checked out again would otherwise fail the build). Making the header
# keeps CMake's absolute path on purpose: a .pch made in another clone names that clone's headers, which
# Clang checks, so each clone makes its own.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
  list(PREPEND CMAKE_CXX_COMPILE_OPTIONS_CREATE_PCH -Xclang -fno-pch-timestamp)
endif()

# A faster linker where Debian's is installed (scripts/deps installs lld).
option(TROV_FAST_LINKER "Link with mold or lld when installed" ON)
if(TROV_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} TROV_HAVE_LINKER_${linker})
    if(TROV_HAVE_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      break()
    endif()
  endforeach()
endif()

# Writes a file only when its text changes, so that an unchanged unity source is not compiled again.
function(trov_write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# Adds to <target> a generated source <name> holding <content>: the one place for what names a folder
# of the tree or of the build, so that every other object is the same in every clone and the cache shares
# it. The source differs in every clone, so it compiles on its own, without a precompiled header.
function(trov_generated_source target name content)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
  set_source_files_properties(${file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${target} PRIVATE ${file})
endfunction()

# Sets <out> to TRUE when the source uses the build's date or time: the cache cannot give its object
# back on another day (or, for the time, at all).
function(trov_uses_build_time path out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS ${path})
    file(STRINGS ${path} hits REGEX "__DATE__|__TIME__|__TIMESTAMP__")
    if(hits)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Sets <out> to TRUE when a source of the target uses the build's date or time.
function(trov_target_uses_build_time target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  foreach(src ${sources})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
    trov_uses_build_time(${path} dated)
    if(dated)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Replaces the C++ sources of a target by unity sources: the files of one folder, in name order, in
# batches of TROV_UNITY_BATCH. A file with its own compile properties, marked
# SKIP_UNITY_BUILD_INCLUSION (names that clash with another file's), or using the build's date or time
# (so that the rest of its folder does not compile again with it) stays a source of its own.
function(trov_unity target)
  if(TROV_UNITY_BATCH LESS 2)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(kept)
  set(folders)
  foreach(src ${sources})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${target_dir} NORMALIZE OUTPUT_VARIABLE path)
    set(own FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own TRUE)
      endif()
    endforeach()
    trov_uses_build_time(${path} dated)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE in_tree)
    if(own OR dated OR NOT in_tree OR NOT path MATCHES "\\.cpp$")
      list(APPEND kept ${src})
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(files_${key})
    endif()
    list(APPEND files_${key} ${relative})
  endforeach()
  set(unity_dir ${binary_dir}/CMakeFiles/${target}.dir/trov_unity)
  set(unity_sources)
  foreach(key ${folders})
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    if(count LESS 2)
      list(APPEND kept ${CMAKE_SOURCE_DIR}/${files_${key}})
      continue()
    endif()
    set(index 0)
    set(batch 0)
    set(text "")
    foreach(relative ${files_${key}})
      string(APPEND text "#include \"${relative}\"\n")
      math(EXPR index "${index} + 1")
      math(EXPR rest "${index} % ${TROV_UNITY_BATCH}")
      if(rest EQUAL 0 OR index EQUAL count)
        set(unity ${unity_dir}/${key}_${batch}.cpp)
        trov_write_if_changed(${unity} "// Generated: compiled as one source to save the compiler's time.\n${text}")
        list(APPEND unity_sources ${unity})
        math(EXPR batch "${batch} + 1")
        set(text "")
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${unity_sources})
  # GCC takes an included .cpp for a header and warns of the test classes based on fixtures in its
  # anonymous namespace; within one unity source that is what the code means.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  # The unity sources include the files by their path from the source root.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# The test framework and the heavy standard headers are parsed once per build. The compiler
# cache can reuse objects built with a precompiled header only when told to ignore the macros and time
# macros inside it; a program whose sources use the build date or time therefore does without, as
# the cache could otherwise hand it an object with an old date. The programs that link Qt also parse the
# Qt headers (QT_HEADERS) ahead: in their unity sources those were half of the parsing.
function(trov_test_precompiled_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;QT_HEADERS")
  trov_target_uses_build_time(${target} dated)
  if(dated)
    trov_test_compiler(${target})
    return()
  endif()
  # Test programs compiled with the same flags share one precompiled header, made by the first of
  # them. Qt's targets compile with other flags (-fPIC): the GUI programs share one of their own. A
  # header made with other flags is refused loudly (-Winvalid-pch, an error in the normal build).
  get_target_property(libraries ${target} LINK_LIBRARIES)
  set(group plain)
  if(libraries MATCHES "Qt6::")
    set(group qt)
  endif()
  set(headers ${arg_HEADERS})
  if(group STREQUAL "qt")
    list(APPEND headers ${arg_QT_HEADERS})
  endif()
  get_property(donor GLOBAL PROPERTY TROV_TEST_PCH_${group})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY TROV_TEST_PCH_${group} ${target})
  endif()
  # With the headers parsed ahead, GCC 12 inlines std::string differently and reports bounds and
  # sizes inside it that no code reaches (its known false positives of these warnings).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
  # The cache hashes a checksum of what the precompiled header holds instead of the header itself (see
  # TrovPchSum.sh), written beside it by the program that makes it.
  set(maker)
  if(NOT donor)
    set(maker LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/TrovPchSum.sh ${CMAKE_SOURCE_DIR})
  endif()
  trov_test_compiler(${target} ENV CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=true ${maker})
endfunction()

# A test program's compiles go through the cache with the ENV settings, after the LAUNCHER programs, and
# with Clang in place of GCC where TROV_TEST_CXX names it (its precompiled header then made by Clang too,
# without the time stamps the cache's manual warns of).
function(trov_test_compiler target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENV;LAUNCHER")
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  set(env ${arg_ENV})
  if(TROV_TEST_CXX)
    list(APPEND env CCACHE_COMPILER=${TROV_TEST_CXX})
    target_compile_options(${target} PRIVATE -Wno-unknown-warning-option -Xclang -fno-pch-timestamp)
  endif()
  set(launcher)
  if(env)
    set(launcher ${CMAKE_COMMAND} -E env ${env})
  endif()
  set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${launcher} ${arg_LAUNCHER} ${CCACHE_PROGRAM})
endfunction()

# The GUI libraries parse the Qt headers they share once: the first of them makes the precompiled header
# and the others use it (their flags are the same). Each source is still compiled as it is; a header that
# one forgets to include is found by the build of the others and by the sanitizer builds, which compile
# without the GUI. Like the test programs', their compiles go through the cache with the settings that
# precompiled headers need, and a library whose sources use the build date or time does without.
function(trov_gui_precompiled_headers)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "TARGETS;HEADERS")
  set(donor "")
  foreach(target ${arg_TARGETS})
    if(NOT TARGET ${target})
      continue()
    endif()
    trov_target_uses_build_time(${target} dated)
    if(dated)
      continue()
    endif()
    # Nothing reads the <library>_EXPORTS macro CMake defines for a shared library's sources, and GCC
    # refuses a precompiled header made with another library's.
    set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    set(maker)
    if(donor)
      target_precompile_headers(${target} REUSE_FROM ${donor})
    else()
      target_precompile_headers(${target} PRIVATE ${arg_HEADERS})
      set(donor ${target})
      set(maker ${CMAKE_SOURCE_DIR}/cmake/TrovPchSum.sh ${CMAKE_SOURCE_DIR})
    endif()
    if(CCACHE_PROGRAM)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                   CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=true ${maker} ${CCACHE_PROGRAM})
    endif()
  endforeach()
endfunction()
