# The soak: the real build/tazra under a private Xvfb, 300 Creates clicked
# through its window with every effect, compose method, light arrow, flag
# combination and sizes from 48 x 48 to 800 x 800, a Save after every sixth,
# and clicks and typing during Creates. It takes a few minutes; the label
# "soak" lets a quick run leave it out (ctest -LE soak).
add_test(NAME soak
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/soak.sh ${E2E_ARGS})
# the longest test: started first, so that the others share the rest of
# the cores meanwhile instead of waiting for it at the end
set_tests_properties(soak PROPERTIES TIMEOUT 900 LABELS soak COST 10000)
