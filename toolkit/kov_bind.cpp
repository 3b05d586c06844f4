/* kov_bind.cpp - finding the GTK 2 stack at run time and filling the
 * function table.
 *
 * Start with kov_bind_all. kov_find_library probes numbered file names
 * ("libgtk-x11-2.0.so.0", ".so.1", ... ".so.49") with the dynamic loader
 * and takes the first that opens and exports the library's probe symbol;
 * kov_bind_list then looks every row of a list of kov_symbols.def up
 * through that library's handle. The optional GL libraries are searched
 * only when a canvas option asks for GL (kov_bind_gl), so that a start-up
 * that never uses them spends nothing on their ~100 failed opens. Handles
 * are never closed: the libraries
 * stay loaded until the process ends. Failures follow the runtime's error
 * sites: inside the checked section a failed open is code 3, a missing
 * symbol code 4, and with rt_trap set they go to the catch target (the next
 * number while searching, the fatal report while binding).
 */
#include "toolkit/kov_internal.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

kov_table kov_fn;

const kov_symbol kov_symbols[] = {
#define KOV_FN(list, ret, name, params) {list, #name, reinterpret_cast<void *>(&kov_fn.name)},
#define KOV_ALSO(list, name) {list, #name, reinterpret_cast<void *>(&kov_fn.name)},
#include "toolkit/kov_symbols.def"
#undef KOV_FN
#undef KOV_ALSO
};
const int kov_symbol_count = sizeof kov_symbols / sizeof kov_symbols[0];

#define KOV_SLOT(name) reinterpret_cast<void *>(&kov_fn.name)

const kov_library kov_libraries[KOV_LIB_COUNT] = {
    {"gtk", "libgtk-x11-2.0.so.",
     {"/opt/local/lib/libgtk-x11-2.0.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libgtk-quartz-2.0.0.dylib"},
     "gtk_init", KOV_SLOT(gtk_init), N_("Gtk library not found!")},
    {"gdk", "libgdk-x11-2.0.so.",
     {"/opt/local/lib/libgdk-x11-2.0.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libgdk-quartz-2.0.0.dylib"},
     "gdk_atom_intern", KOV_SLOT(gdk_atom_intern), N_("Gdk library not found!")},
    {"glib", "libglib-2.0.so.",
     {"/opt/local/lib/libglib-2.0.0.dylib",
      "/Library/Frameworks/Glib.framework/Libraries/libglib-2.0.0.dylib"},
     "g_timeout_add", KOV_SLOT(g_timeout_add), N_("Glib library not found!")},
    {"gobject", "libgobject-2.0.so.",
     {"/opt/local/lib/libgobject-2.0.0.dylib",
      "/Library/Frameworks/Glib.framework/Libraries/libgobject-2.0.0.dylib"},
     "g_object_unref", KOV_SLOT(g_object_unref), N_("Gobject library not found!")},
    {"pango", "libpango-1.0.so.",
     {"/opt/local/lib/libpango-1.0.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libpango-1.0.0.dylib"},
     "pango_font_description_from_string", KOV_SLOT(pango_font_description_from_string),
     N_("Pango library not found!")},
    {"atk", "libatk-1.0.so.",
     {"/opt/local/lib/libatk-1.0.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libatk-1.0.0.dylib"},
     "atk_object_set_name", KOV_SLOT(atk_object_set_name), N_("Atk library not found!")},
    {"glarea", "libgtkgl-2.0.so.",
     {"/opt/local/lib/libgtkgl-2.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libgtkgl-quartz-2.0.dylib"},
     "gtk_gl_area_new", KOV_SLOT(gtk_gl_area_new), nullptr},
    {"glext", "libgtkglext-x11-1.0.so.",
     {"/opt/local/lib/libgtkglext-x11-1.0.dylib",
      "/Library/Frameworks/Gtk.framework/Libraries/libgtkglext-quartz-1.0.dylib"},
     "gtk_gl_init", KOV_SLOT(gtk_gl_init), nullptr},
    {nullptr, "libGL.so.",
     {"/System/Library/Frameworks/OpenGL.framework/Libraries/libGL.dylib", nullptr},
     "glBegin", KOV_SLOT(glBegin),
     N_("OpenGL canvas requested but no OpenGL library found! Exiting...")},
};

#undef KOV_SLOT

namespace {

constexpr int attempts = 50;

/* The GL libraries were searched (kov_bind_gl) since the last binding. */
bool gl_searched = false;

/* Stores a looked-up address in its slot of kov_fn. */
void store(void *slot, void *address)
{
    memcpy(slot, &address, sizeof address);
}

/* The catch target of binding: the code's message on standard output,
 * status 1: the start failed. */
[[noreturn]] void binding_failed(void)
{
    printf("%s\n", rt_err_message(rt_error));
    fflush(stdout);
    exit(1); /* the start failed */
}

/* Binds `list` through `path`, or ends the process. */
void bind_or_fail(const std::string &path, int list)
{
    int code = kov_bind_list(path.c_str(), list);
    if (code == 0)
        return;
    rt_fail(code); /* rt_trap is set: we continue at the catch target */
    binding_failed();
}

} // namespace

const char *kov_find_library(const kov_library *record)
{
    std::string path;
    if (rt_instr(rt_os_name(), "Darwin", 1) > 0) {
        if (!record->darwin[1])
            path = record->darwin[0];
        else if (rt_file_exists(record->darwin[0]))
            path = record->darwin[0];
        else
            path = record->darwin[1];
    }
    rt_trap = 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (path.find("dylib") == std::string::npos)
            path = record->prefix + std::to_string(attempt);
        void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            rt_fail(RT_OPEN_LIBRARY);
            continue;
        }
        void *probe = dlsym(handle, record->probe);
        if (!probe) {
            rt_fail(RT_NO_SYMBOL); /* the handle stays open */
            continue;
        }
        store(record->probe_slot, probe);
        return rt_result(path.c_str());
    }
    if (!record->missing)
        return rt_result("notfound");
    printf("%s\n", _(record->missing));
    fflush(stdout);
    exit(1); /* the start failed */
}

int kov_bind_list(const char *path, int list)
{
    void *handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    for (int i = 0; i < kov_symbol_count; ++i) {
        const kov_symbol &row = kov_symbols[i];
        if (row.list != list)
            continue;
        if (!handle)
            return RT_OPEN_LIBRARY;
        void *address = dlsym(handle, row.name);
        if (!address)
            return RT_NO_SYMBOL;
        store(row.slot, address);
    }
    return 0;
}

void kov_bind_gl(void)
{
    if (gl_searched)
        return;
    gl_searched = true;
    std::string glarea = kov_find_library(&kov_libraries[KOV_LIB_GLAREA]);
    std::string glext = kov_find_library(&kov_libraries[KOV_LIB_GLEXT]);

    rt_error = 0;
    rt_trap = 1;
    if (glarea != "notfound") {
        bind_or_fail(glarea, KOV_GLAREA);
        rt_assign(&kov_canvas, "GLAREA");
    }
    if (glext != "notfound") {
        bind_or_fail(glext, KOV_GLEXT);
        rt_assign(&kov_canvas, "GLEXT");
    }
    if (glarea != "notfound" || glext != "notfound") {
        std::string gl = kov_find_library(&kov_libraries[KOV_LIB_OPENGL]);
        bind_or_fail(gl, KOV_GL);
    }
    rt_trap = 0;
}

void kov_bind_all(void)
{
    rt_enter_checked();

    std::string path[KOV_LIB_GLAREA];
    for (int lib = KOV_LIB_GTK; lib < KOV_LIB_GLAREA; ++lib)
        path[lib] = kov_find_library(&kov_libraries[lib]);

    rt_error = 0;
    rt_assign(&kov_canvas, "NONE");
    gl_searched = false;
    rt_trap = 1;

    bind_or_fail(path[KOV_LIB_GTK], KOV_GTK);
    bind_or_fail(path[KOV_LIB_GDK], KOV_GDK);
    bind_or_fail(path[KOV_LIB_GOBJECT], KOV_GOBJECT);
    bind_or_fail(path[KOV_LIB_GLIB], KOV_GLIB);
    bind_or_fail(path[KOV_LIB_PANGO], KOV_PANGO);
    bind_or_fail(path[KOV_LIB_ATK], KOV_ATK);

    rt_trap = 0;
    rt_leave_checked();

    kov_timer_id = -1;
    kov_base_dpi = 96.0;
    kov_dpi_scale = 1.0;
    kov_fn.gtk_init(nullptr, nullptr);
    kov_font_scale = kov_default_font_scale();
}

const char *kov_library_name(const char *key)
{
    rt_enter_checked();
    std::string path = "Unknown";
    for (int lib = KOV_LIB_GTK; lib < KOV_LIB_OPENGL; ++lib) {
        if (key && strcmp(key, kov_libraries[lib].key) == 0) {
            path = kov_find_library(&kov_libraries[lib]);
            break;
        }
    }
    rt_leave_checked();
    return rt_result(path.c_str());
}

double kov_default_font_scale(void)
{
    gchar *name = nullptr;
    kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
    PangoFontDescription *font = kov_fn.pango_font_description_from_string(name ? name : "");
    gint points = kov_fn.pango_font_description_get_size(font) / 1024;
    kov_fn.pango_font_description_free(font);
    free(name); /* GLib allocates with malloc */
    if (points <= 0)
        points = 10; /* no size given: the toolkit's own default */
    return points / 10.0;
}
