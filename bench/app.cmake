# The application's benchmarks, driven by bench/run: a bare GTK 2 window
# made through the toolkit layer (the idle figure's reference) and the X
# stopwatch that times windows, drawing and Create clicks.
add_executable(bench_bare_window ${CMAKE_CURRENT_SOURCE_DIR}/bare_window.cpp)
target_link_libraries(bench_bare_window PRIVATE toolkit)
add_executable(bench_xwatch ${CMAKE_CURRENT_SOURCE_DIR}/xwatch.cpp)
target_link_libraries(bench_xwatch PRIVATE ${CMAKE_DL_LIBS})
# The floor of the start-up and Create figures: the same window made by a
# program linked directly against GTK 2 (bench/direct_window.cpp). It needs the GTK 2
# headers (libgtk2.0-dev, in scripts/packages); without them it is left out
# and bench/run says so.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(GTK2 QUIET IMPORTED_TARGET gtk+-2.0)
endif()
if(GTK2_FOUND)
  add_executable(bench_direct_window ${CMAKE_CURRENT_SOURCE_DIR}/direct_window.cpp)
  target_link_libraries(bench_direct_window PRIVATE PkgConfig::GTK2)
  # GTK 2's own macros (G_CALLBACK, the type checks) cast as C does
  target_compile_options(bench_direct_window PRIVATE -Wno-cast-function-type -Wno-deprecated-declarations)
endif()
