# The application: the main window, Create, Save and Exit.

# in-process tests
# The real window built in the test program, as start-up builds it, on the
# real GTK under a private X server, with the real ImageMagick. The window
# tests run at two screen resolutions, so that every place and size is seen
# scaled.
foreach(area window create save)
  tazra_gtest(app_${area}_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${area}.cpp LIBS app XVFB)
  target_include_directories(app_${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/toolkit)
  set_tests_properties(app_${area}_tests PROPERTIES TIMEOUT 300)
endforeach()
add_dependencies(app_save_tests tazra-render) # the saved log is replayed
# the font list as a user's fonts make it: again under the tests' font
# configurations (see tests/CMakeLists.txt)
tazra_font_runs(app_window_tests ${TAZRA_WITH_XVFB} $<TARGET_FILE:app_window_tests>)
add_test(NAME app_window_tests_dpi_144 COMMAND ${TAZRA_WITH_XVFB} $<TARGET_FILE:app_window_tests>)
set_tests_properties(app_window_tests_dpi_144 PROPERTIES WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                     ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 144" TIMEOUT 300)
# end of the in-process tests

# end-to-end tests
# The real build/tazra started from the repository's root under a private
# Xvfb, clicked with xdotool, with the probe and x_close (E2E_ARGS, in
# tests/CMakeLists.txt).
# The main ones run again under the tests' font configurations (see
# tests/CMakeLists.txt).
foreach(e2e window create save desktop gallery glyphs)
  set(command ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_${e2e}.sh ${E2E_ARGS})
  add_test(NAME app_e2e_${e2e} COMMAND ${command})
  set_tests_properties(app_e2e_${e2e} PROPERTIES TIMEOUT 120)
  if(e2e MATCHES "^(window|create|save|glyphs)$")
    tazra_font_runs(app_e2e_${e2e} ${command})
  endif()
endforeach()
# the window as a screen reader reads it: Tab's order, and the names over
# the real AT-SPI bus (skips where that bus cannot start)
# (also under icewm)
add_test(NAME app_e2e_a11y COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_a11y.sh ${E2E_ARGS})
add_test(NAME app_e2e_a11y_wm COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_a11y.sh ${E2E_ARGS} wm)
set_tests_properties(app_e2e_a11y app_e2e_a11y_wm PROPERTIES TIMEOUT 180)
# the same names in each language of po/LINGUAS, as its catalogue gives them
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS a11y_languages REGEX "^[a-z]")
foreach(lang ${a11y_languages})
  string(TOUPPER ${lang} country)
  add_test(NAME app_e2e_a11y_${lang} COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_a11y.sh ${E2E_ARGS})
  add_test(NAME app_e2e_a11y_wm_${lang} COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_a11y.sh ${E2E_ARGS} wm)
  set_tests_properties(app_e2e_a11y_${lang} app_e2e_a11y_wm_${lang} PROPERTIES
                       ENVIRONMENT "TAZRA_TEST_LOCALE=${lang}_${country}.UTF-8" TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()
# the Saves that mount a file system for the program (a full disk, HOME
# /root): they skip where the machine refuses a mount namespace
add_test(NAME app_e2e_save_mounts COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_save.sh ${E2E_ARGS} mounts)
set_tests_properties(app_e2e_save_mounts PROPERTIES TIMEOUT 120)
add_test(NAME app_e2e_windows
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_windows.sh ${E2E_ARGS} $<TARGET_FILE:tazra-render>)
set_tests_properties(app_e2e_windows PROPERTIES TIMEOUT 180)
# the outline's row: Create, Save, the log's fields, the replay, a gallery
set(command ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_outline.sh ${E2E_ARGS} $<TARGET_FILE:tazra-render>)
add_test(NAME app_e2e_outline COMMAND ${command})
set_tests_properties(app_e2e_outline PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
tazra_font_runs(app_e2e_outline ${command})
# the start-up state once more on a screen of another resolution
add_test(NAME app_e2e_window_dpi_144
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_window.sh ${E2E_ARGS} layout)
set_tests_properties(app_e2e_window_dpi_144 PROPERTIES ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 144" TIMEOUT 120)
# every text whole at five resolutions (192 on a screen that holds the
# window at that scale); the window on two screens smaller than it; a logo
# larger than the image area
foreach(dpi 78 96 100 144 192)
  add_test(NAME app_e2e_fit_texts_dpi_${dpi}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} texts)
  set(fit_env "TAZRA_XVFB_ARGS=-dpi ${dpi}")
  if(dpi EQUAL 192)
    list(APPEND fit_env "TAZRA_XVFB_SCREEN=2560x1600x24")
  endif()
  set_tests_properties(app_e2e_fit_texts_dpi_${dpi} PROPERTIES ENVIRONMENT "${fit_env}" TIMEOUT 120)
endforeach()
foreach(screen "1366x768 144" "640x480 100")
  separate_arguments(screen)
  list(GET screen 0 size)
  list(GET screen 1 dpi)
  add_test(NAME app_e2e_fit_screen_${size}
           COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} screen)
  set_tests_properties(app_e2e_fit_screen_${size} PROPERTIES
                       ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi ${dpi};TAZRA_XVFB_SCREEN=${size}x24" TIMEOUT 120)
endforeach()
# the same in each language of po/LINGUAS, with its longer labels: every
# text whole at 96 dpi on a 1024x600 screen, and at 144 dpi on a 1366x768
# screen with the window on it
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS tazra_languages REGEX "^[a-z]")
# tazra_language_run(NAME SIZE DPI COMMAND...): the test NAME_<lang>_SIZE
# for each language of po/LINGUAS, its locale made by the test, on a
# screen of SIZE at DPI
function(tazra_language_run name size dpi)
  foreach(lang ${tazra_languages})
    string(TOUPPER ${lang} country)
    add_test(NAME ${name}_${lang}_${size} COMMAND ${ARGN})
    set_tests_properties(${name}_${lang}_${size} PROPERTIES ENVIRONMENT
      "TAZRA_TEST_LOCALE=${lang}_${country}.UTF-8;TAZRA_XVFB_ARGS=-dpi ${dpi};TAZRA_XVFB_SCREEN=${size}x24"
      TIMEOUT 120 SKIP_RETURN_CODE 77)
  endforeach()
endfunction()
tazra_language_run(app_e2e_fit_texts 1024x600 96 ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} texts)
tazra_language_run(app_e2e_fit_screen 1366x768 144 ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} screen)
# the window in each language, next to the C locale
add_test(NAME app_e2e_languages COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_languages.sh ${E2E_ARGS})
set_tests_properties(app_e2e_languages PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
# the texts once more with a temporary directory of 50 more characters, so
# that a failed Save's status line names a longer home
add_test(NAME app_e2e_fit_texts_long_tmpdir
         COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} texts)
set_tests_properties(app_e2e_fit_texts_long_tmpdir PROPERTIES
                     ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 96;TMPDIR=/tmp/a-much-longer-temporary-directory-name-for-the-tests"
                     TIMEOUT 120)
add_test(NAME app_e2e_fit_logo COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} logo)
set_tests_properties(app_e2e_fit_logo PROPERTIES ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 96" TIMEOUT 120)
tazra_font_runs(app_e2e_fit_logo ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_fit.sh ${E2E_ARGS} logo)
# the window under a real window manager with a taskbar (icewm), on two
# small screens
foreach(screen "1024x600 96" "1366x768 144")
  separate_arguments(screen)
  list(GET screen 0 size)
  list(GET screen 1 dpi)
  add_test(NAME app_e2e_wm_${size} COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_wm.sh ${E2E_ARGS})
  set_tests_properties(app_e2e_wm_${size} PROPERTIES
                       ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi ${dpi};TAZRA_XVFB_SCREEN=${size}x24" TIMEOUT 120)
endforeach()
# ... and in each language of po/LINGUAS, with its longer labels
tazra_language_run(app_e2e_wm 1024x600 96 ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_wm.sh ${E2E_ARGS})
tazra_language_run(app_e2e_wm 1366x768 144 ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_wm.sh ${E2E_ARGS})
# a logo's recipe opened with Open… under icewm
set(command ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_open.sh ${E2E_ARGS})
add_test(NAME app_e2e_open_wm COMMAND ${command})
set_tests_properties(app_e2e_open_wm PROPERTIES TIMEOUT 120)
tazra_font_runs(app_e2e_open_wm ${command})
# the effects gallery under icewm on a small screen
add_test(NAME app_e2e_gallery_wm COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_gallery.sh ${E2E_ARGS} wm)
set_tests_properties(app_e2e_gallery_wm PROPERTIES
                     ENVIRONMENT "TAZRA_XVFB_ARGS=-dpi 144;TAZRA_XVFB_SCREEN=1366x768x24" TIMEOUT 120)
# a logo file dropped onto the window from another toolkit's drag source,
# under icewm (a screen wide enough for the source beside the window)
add_test(NAME app_e2e_drop COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_drop.sh ${E2E_ARGS})
set_tests_properties(app_e2e_drop PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                     ENVIRONMENT "TAZRA_XVFB_SCREEN=1920x1080x24")
# the logo dragged out into windows of another toolkit under icewm
add_test(NAME app_e2e_drag COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_drag.sh ${E2E_ARGS})
add_test(NAME app_e2e_drag_full COMMAND ${TAZRA_WITH_XVFB} bash ${CMAKE_CURRENT_LIST_DIR}/e2e_drag.sh ${E2E_ARGS} full)
# (on a screen wide enough for the window with a drop target at each side)
set_tests_properties(app_e2e_drag app_e2e_drag_full PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                     ENVIRONMENT "TAZRA_XVFB_SCREEN=1920x1080x24")
# end of the end-to-end tests
