# The GTK 2 layer: real widgets under a private X server, and child
# processes whose dynamic loader is steered to fake libraries.
set(KOV_TESTS ${CMAKE_CURRENT_LIST_DIR})

# Fake toolkit libraries (see fake_lib.cpp): which symbol lists each exports.
function(kov_fake_library name)
  add_library(${name} MODULE ${KOV_TESTS}/fake_lib.cpp)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()
kov_fake_library(kov_fake_empty)
kov_fake_library(kov_fake_probes KOV_FAKE_PROBES=1)
kov_fake_library(kov_fake_gl KOV_FAKE_PROBES=1 KOV_FAKE_GL=1)
kov_fake_library(kov_fake_gtk KOV_FAKE_PROBES=1 KOV_FAKE_GTK=1)
kov_fake_library(kov_fake_gtk_app KOV_FAKE_PROBES=1 KOV_FAKE_GTK=1 KOV_FAKE_APP=1)
kov_fake_library(kov_fake_gtk_lacking KOV_FAKE_PROBES=1 KOV_FAKE_GTK=1
                 gtk_notebook_new=kov_fake_renamed_gtk_notebook_new)
kov_fake_library(kov_fake_gdk KOV_FAKE_PROBES=1 KOV_FAKE_GDK=1)

# One start-up step per process, for the binding tests.
add_executable(kov_driver ${KOV_TESTS}/kov_driver.cpp)
target_link_libraries(kov_driver PRIVATE app)

tazra_gtest(toolkit_bind_tests
  SOURCES ${KOV_TESTS}/test_bind.cpp
  LIBS app XVFB)
target_include_directories(toolkit_bind_tests PRIVATE ${KOV_TESTS})
foreach(fake empty probes gl gtk gtk_app gtk_lacking gdk)
  string(TOUPPER ${fake} upper)
  target_compile_definitions(toolkit_bind_tests PRIVATE
    KOV_FAKE_${upper}="$<TARGET_FILE:kov_fake_${fake}>")
  add_dependencies(toolkit_bind_tests kov_fake_${fake})
endforeach()
add_dependencies(toolkit_bind_tests kov_driver)

foreach(area options widgets events fit)
  tazra_gtest(toolkit_${area}_tests SOURCES ${KOV_TESTS}/test_${area}.cpp LIBS toolkit XVFB)
  target_include_directories(toolkit_${area}_tests PRIVATE ${KOV_TESTS})
endforeach()
set_tests_properties(toolkit_bind_tests toolkit_options_tests toolkit_widgets_tests toolkit_events_tests toolkit_fit_tests
  PROPERTIES TIMEOUT 300)

# The real program's start, as far as the toolkit goes.
add_test(NAME toolkit_tazra_console
  COMMAND ${TAZRA_WITH_XVFB} bash ${KOV_TESTS}/test_tazra_console.sh
          ${PROJECT_SOURCE_DIR} $<TARGET_FILE:tazra> $<TARGET_FILE:kov_fake_empty>)
