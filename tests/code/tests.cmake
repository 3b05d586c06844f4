# The code's own layout: no call circles between the program's files
# (scripts/call-circles), read from the objects that the programs are built
# of (objects.txt, written at the configure step: none of a removed file).
set(CODE_TESTS ${CMAKE_CURRENT_LIST_DIR})

# Every circle fails the test: calls go downward only.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/code/objects.txt CONTENT
  "$<JOIN:$<TARGET_OBJECTS:runtime>;$<TARGET_OBJECTS:toolkit>;$<TARGET_OBJECTS:pipeline>;$<TARGET_OBJECTS:app>;$<TARGET_OBJECTS:tazra>;$<TARGET_OBJECTS:tazra-render>,\n>\n")
add_test(NAME code_no_call_circles
  COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/call-circles
          --objects ${CMAKE_CURRENT_BINARY_DIR}/code/objects.txt)

# The checker itself, on small objects of its own: it finds a circle, names
# its calls, lets an allowed one pass and fails a new one beside it.
add_test(NAME code_call_circles_checker
  COMMAND bash ${CODE_TESTS}/test_call_circles.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER})

# The translations: each catalogue of po/LINGUAS against the sources' texts.
add_test(NAME code_catalogues COMMAND bash ${CODE_TESTS}/test_catalogues.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(code_catalogues PROPERTIES SKIP_RETURN_CODE 77)
