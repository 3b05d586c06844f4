/* fake_lib.cpp - stand-ins for toolkit libraries, for the binding tests.
 *
 * Each build of this file exports, as functions that do nothing and return
 * 0, the symbol names of the lists of the symbol list that its definitions
 * switch on (KOV_FAKE_PROBES, KOV_FAKE_GTK, ...). A definition such as
 * -Dgtk_notebook_new=kov_fake_renamed renames one symbol away, making a
 * library that lacks exactly that function. With no list switched on it is
 * a library that opens but exports none of the toolkit's names.
 */
#include <cstdint>

#define KOV_FAKE_DEFINE(name) \
    extern "C" __attribute__((visibility("default"))) intptr_t name(void) { return 0; }
#define KOV_FAKE_SKIP(name)

#define KOV_FAKE_PICK(on) KOV_FAKE_PICK_(on)
#define KOV_FAKE_PICK_(on) KOV_FAKE_PICK_##on
#define KOV_FAKE_PICK_0 KOV_FAKE_SKIP
#define KOV_FAKE_PICK_1 KOV_FAKE_DEFINE

#ifndef KOV_FAKE_PROBES
#define KOV_FAKE_PROBES 0
#endif
#ifndef KOV_FAKE_GTK
#define KOV_FAKE_GTK 0
#endif
#ifndef KOV_FAKE_GDK
#define KOV_FAKE_GDK 0
#endif
#ifndef KOV_FAKE_GL
#define KOV_FAKE_GL 0
#endif
#ifndef KOV_FAKE_APP
#define KOV_FAKE_APP 0
#endif

#define KOV_ROW_KOV_PROBE(name) KOV_FAKE_PICK(KOV_FAKE_PROBES)(name)
#define KOV_ROW_KOV_GTK(name) KOV_FAKE_PICK(KOV_FAKE_GTK)(name)
#define KOV_ROW_KOV_GDK(name) KOV_FAKE_PICK(KOV_FAKE_GDK)(name)
#define KOV_ROW_KOV_GOBJECT(name)
#define KOV_ROW_KOV_GLIB(name)
#define KOV_ROW_KOV_PANGO(name)
#define KOV_ROW_KOV_ATK(name)
#define KOV_ROW_KOV_GLAREA(name) KOV_FAKE_PICK(KOV_FAKE_GL)(name)
#define KOV_ROW_KOV_GLEXT(name) KOV_FAKE_PICK(KOV_FAKE_GL)(name)
#define KOV_ROW_KOV_GL(name)
#define KOV_ROW_KOV_APP_GTK(name) KOV_FAKE_PICK(KOV_FAKE_APP)(name)
#define KOV_ROW_KOV_APP_GDK(name)

#define KOV_FN(list, ret, name, params) KOV_ROW_##list(name)
#define KOV_ALSO(list, name)
#include "toolkit/kov_symbols.def"

extern "C" {
__attribute__((visibility("default"))) int kov_fake_marker = 1;
}
