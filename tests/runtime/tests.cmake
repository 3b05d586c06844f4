# The runtime's own tests: rings and errors, text functions, commands and files, associative arrays.
tazra_gtest(runtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_core.cpp ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_shell.cpp ${CMAKE_CURRENT_LIST_DIR}/test_assoc.cpp
  LIBS runtime)
