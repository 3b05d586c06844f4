# tazra-render as a script runs it, with the real ImageMagick: every option
# and error exit, what stands at the output path, stop signals, texts that
# cannot become the logo, batches in parallel, sheets and icon sets, and the
# fonts the logo is drawn in, every effect whole and clean; and that the
# documents say what it does.
# sig_default starts a command with the stop signals at their defaults, as
# a terminal does.
add_executable(sig_default ${PROJECT_SOURCE_DIR}/tests/lib/sig_default.cpp)
# The main ones run again under the tests' font configurations (see
# tests/CMakeLists.txt).
foreach(area options outputs texts glyphs batch batch_load groups sheet icons effects formats pages recipe)
  set(command bash ${CMAKE_CURRENT_LIST_DIR}/test_${area}.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>)
  add_test(NAME tazra_render_${area} COMMAND ${command})
  if(area MATCHES "^(options|outputs|texts|glyphs|batch|sheet|recipe)$")
    tazra_font_runs(tazra_render_${area} ${command})
  endif()
endforeach()
# a batch in a runtime directory too small for many logos at once (a tmpfs
# in a mount namespace of its own: skipped where none can be mounted)
add_test(NAME tazra_render_batch_room
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_batch_load.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>
                 room)
set_tests_properties(tazra_render_batch_room PROPERTIES SKIP_RETURN_CODE 77)
# tazra-render in each language of the catalogues, in locales of its own
add_test(NAME tazra_render_languages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_languages.sh $<TARGET_FILE:tazra-render> ${PROJECT_SOURCE_DIR})
set_tests_properties(tazra_render_languages PROPERTIES SKIP_RETURN_CODE 77)
# the font cache: what may stand at its path, its bound, its key, one write
add_test(NAME tazra_render_font_cache
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_font_cache.sh $<TARGET_FILE:tazra-render>)
set(command bash ${CMAKE_CURRENT_LIST_DIR}/test_fonts.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:tazra-render>)
add_test(NAME tazra_render_fonts COMMAND ${command})
tazra_font_runs(tazra_render_fonts ${command})
# the commands --print-commands prints, pasted into sh, make the same logo:
# a table of settings, and output names that ImageMagick reads as more than
# a name; a pasted script stopped or failing leaves nothing
add_test(NAME tazra_render_print_commands
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_print_commands.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>)
add_test(NAME tazra_render_print_commands_names
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_print_commands.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>
                 names)
add_test(NAME tazra_render_print_commands_stops
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_print_commands.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>
                 stops)
# the manual pages state the defaults and ranges as --help prints them
add_test(NAME tazra_render_manual
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_manual.sh $<TARGET_FILE:tazra-render>
                 ${PROJECT_BINARY_DIR}/man/tazra-render.1 ${PROJECT_BINARY_DIR}/man/tazra.1)
# the examples of the README and the manual pages run as written (the
# window's on a private X server)
add_test(NAME docs_examples
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/test_examples.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
# the README names the packages of scripts/packages and no others (see the
# script's head: what a README writer must keep)
add_test(NAME readme_packages COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_readme_packages.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(tazra_render_manual readme_packages docs_examples PROPERTIES LABELS docs)
# what a run leaves when it is stopped, killed or cut off: slow_fsync holds
# it at the moment it flushes its output (LD_PRELOAD); a full work
# directory as a test of its own, which skips where no tmpfs can be mounted
add_library(tazra_slow_fsync MODULE ${PROJECT_SOURCE_DIR}/tests/lib/slow_fsync.cpp)
target_link_libraries(tazra_slow_fsync PRIVATE ${CMAKE_DL_LIBS})
# the stops, in-place writes stopped half-way and replacements killed before
# their rename (slow_fsync), and batches killed while they write among them
add_test(NAME tazra_render_stops
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_stops.sh $<TARGET_FILE:tazra-render> $<TARGET_FILE:sig_default>
                 $<TARGET_FILE:tazra_slow_fsync>)
set_tests_properties(tazra_render_stops PROPERTIES TIMEOUT 300)
add_test(NAME tazra_render_lifetimes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_lifetimes.sh $<TARGET_FILE:tazra-render>
                 $<TARGET_FILE:tazra_slow_fsync>)
add_test(NAME tazra_render_lifetimes_full
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_lifetimes.sh $<TARGET_FILE:tazra-render>
                 $<TARGET_FILE:tazra_slow_fsync> full)
set_tests_properties(tazra_render_lifetimes tazra_render_lifetimes_full PROPERTIES TIMEOUT 300)
