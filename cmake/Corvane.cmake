include(GoogleTest)

# corvane_library(<name> [DIR <folder>] [RECURSE] [SHARED] [EXCLUDE <regex>] [LIBS ...])
# A library of every .cpp in the folder; new files join without editing a list. Static unless
# SHARED: a layer that keeps process-wide state is shared, so that every module of a process
# (the host program, the framework, the engine module) sees the one copy.
function(corvane_library name)
  cmake_parse_arguments(A "RECURSE;SHARED" "DIR;EXCLUDE" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  endif()
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(srcs)
    if(A_SHARED)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()

# corvane_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest program; each test case becomes a CTest test carrying the labels
# ("gui" for tests that need a display: they run on the one there is, or on an Xvfb of their own).
function(corvane_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  set(extra)
  if("gui" IN_LIST A_LABELS)
    # Without a display the program gets an X server of its own; on a shared one the display
    # tests take turns, since some of them read the screen's pixels.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/with-display)
    set(extra RESOURCE_LOCK display)
  else()
    # The others run as on a build machine, even under xvfb-run: no window of theirs reaches a
    # screen that display tests read, and no box of theirs waits there for an answer.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;-u;DISPLAY;-u;WAYLAND_DISPLAY")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300 ${extra}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# corvane_gtest_dir(<name> [LIBS ...] [LABELS ...]): a test program of every .cpp in the current folder.
function(corvane_gtest_dir name)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  corvane_gtest(${name} SOURCES ${srcs} LIBS ${A_LIBS} LABELS ${A_LABELS})
endfunction()
