/* test_bind.cpp - finding and binding the GTK 2 stack: the real libraries
 * in this process, and in child processes (kov_driver) the loader steered
 * with LD_LIBRARY_PATH to fake libraries: numbered files that lack their
 * probe, libraries that are missing or lack one function, the optional GL
 * libraries, and the application's own functions.
 */
#include "app/app.h"
#include "kov_test.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

namespace {

// run_program hands this to execv, which does not search PATH, so it has to be a path and not a
// bare name.
const char *const driver = TAZRA_BINARY_DIR "/kov_driver";

/* Which library each list is bound through. */
const char *key_of_list(int list)
{
    switch (list) {
    case KOV_GTK:
    case KOV_APP_GTK:
        return "gtk";
    case KOV_GDK:
    case KOV_APP_GDK:
        return "gdk";
    case KOV_GOBJECT:
        return "gobject";
    case KOV_GLIB:
        return "glib";
    case KOV_PANGO:
        return "pango";
    case KOV_ATK:
        return "atk";
    }
    // The probes and the three GL lists have no key here. Callers must test for null before they
    // use the result as a name.
    return nullptr;
}

void *slot_value(const kov_symbol &row)
{
    // The slot holds a function pointer of some other type. Copying its bytes avoids reading it
    // through a void pointer lvalue; an unbound slot comes out as null.
    void *address = nullptr;
    memcpy(&address, row.slot, sizeof address);
    return address;
}

/* The file behind a library name as the loader resolves it here. */
std::string real_file(const char *name, const char *symbol)
{
    // Goes from the name to a loaded library, from a symbol in it to the file that defines it, and
    // then through all symbolic links to an absolute path. The tests need that path to link the
    // real library under another number. Any failure gives "", which the callers assert against.
    void *handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    Dl_info info{};
    if (!handle || !dladdr(dlsym(handle, symbol), &info) || !info.dli_fname)
        return "";
    char resolved[4096];
    return realpath(info.dli_fname, resolved) ? resolved : "";
}

/* A directory of library names for LD_LIBRARY_PATH, removed afterwards. */
struct lib_dir {
    std::string path;
    lib_dir()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kov-libs.XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~lib_dir()
    {
        // rmdir removes only an empty directory, so the entries go first. They are symbolic links,
        // and unlink removes the link, not the library it points to.
        if (DIR *d = opendir(path.c_str())) {
            while (dirent *e = readdir(d)) {
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    unlink((path + "/" + e->d_name).c_str());
            }
            closedir(d);
        }
        rmdir(path.c_str());
    }
    /* name -> file */
    void link(const std::string &name, const std::string &file) const
    {
        // ASSERT_EQ needs a function that returns void, and it leaves only this function: a failed
        // link marks the test as failed, but the caller goes on.
        ASSERT_EQ(symlink(file.c_str(), (path + "/" + name).c_str()), 0) << name;
    }
    /* prefix + 0 .. prefix + (count - 1) -> file */
    void link_numbers(const std::string &prefix, int count, const std::string &file) const
    {
        for (int n = 0; n < count; ++n)
            link(prefix + std::to_string(n), file);
    }
    std::string env() const
    {
        // The loader reads this variable when a program starts, so it works on a newly executed
        // driver and not on this process. Names found in the directory hide the system's
        // libraries; a name that is not there is still looked up in the usual places.
        return "LD_LIBRARY_PATH=" + path;
    }
};

child_result run_driver(const lib_dir &dir, const std::vector<std::string> &args,
                     std::vector<std::string> env = {})
{
    // The first argument is the program itself. env is taken by value, so the directory's entry
    // can be added without touching the caller's list.
    std::vector<std::string> argv{driver};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back(dir.env());
    return run_program(argv, env);
}

/* A gtkrc file that sets toolkit settings, for GTK2_RC_FILES. */
struct rc_file {
    std::string path;
    explicit rc_file(const std::string &text)
    {
        char name[] = "/tmp/kov-gtkrc.XXXXXX";
        // mkstemp creates and opens the file and fills in its name, so path may be taken from the
        // array only after this call.
        int fd = mkstemp(name);
        path = name;
        if (fd >= 0) {
            ssize_t written = write(fd, text.data(), text.size());
            (void)written;
            // Closed before the driver starts, which opens the file by its name. The object must
            // outlive that run, as the destructor deletes the file.
            close(fd);
        }
    }
    ~rc_file()
    {
        unlink(path.c_str());
    }
    std::string env() const
    {
        return "GTK2_RC_FILES=" + path;
    }
};

// Tests on this fixture look at the toolkit bound in this very process. Those of BindingProcess
// don't use it: they judge a driver process by its exit status and output, since a failed binding
// would end the test program too.
class Binding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the first test of the suite, so its tests share one bound toolkit and
        // the state that earlier ones left.
        app_start_toolkit();
    }
};

} // namespace

/* ---- the real stack, in this process ---------------------------------------- */

TEST_F(Binding, RealStackFillsEverySlotWithItsOwnSymbol)
{
    // One handle for each key. Opening a library that is already loaded gives the same copy, which
    // is why the addresses found here can be compared with those in the slots.
    std::map<std::string, void *> handles;
    int checked = 0;
    for (int i = 0; i < kov_symbol_count; ++i) {
        const kov_symbol &row = kov_symbols[i];
        const char *key = key_of_list(row.list);
        if (!key)
            continue;
        if (!handles.count(key))
            handles[key] = dlopen(std::string(kov_library_name(key)).c_str(), RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(handles[key], nullptr) << key;
        EXPECT_EQ(slot_value(row), dlsym(handles[key], row.name)) << row.name;
        // Needed beside the comparison above: if the symbol were missing, an empty slot and a
        // failed dlsym would both be null and count as equal.
        EXPECT_NE(slot_value(row), nullptr) << row.name;
        ++checked;
    }
    // Without this the test would pass on an empty table or one whose rows were all skipped.
    EXPECT_GT(checked, 0);

    /* the probes of the six required libraries */
    for (int lib = KOV_LIB_GTK; lib <= KOV_LIB_ATK; ++lib) {
        // The probe is the symbol by which the search accepts a library. Its slot belongs to the
        // library record, so it is checked here and not in the loop over the symbol rows, which
        // skips the probe list.
        const kov_library &record = kov_libraries[lib];
        void *handle = dlopen(std::string(kov_library_name(record.key)).c_str(), RTLD_LAZY | RTLD_LOCAL);
        void *address = nullptr;
        memcpy(&address, record.probe_slot, sizeof address);
        EXPECT_NE(address, nullptr) << record.probe;
        EXPECT_EQ(address, dlsym(handle, record.probe)) << record.probe;
    }
}

TEST_F(Binding, WithoutGlLibrariesTheGlSlotsStayEmptyAndTheCanvasIsNone)
{
    EXPECT_STREQ(kov_canvas, "NONE");
    for (int i = 0; i < kov_symbol_count; ++i) {
        const kov_symbol &row = kov_symbols[i];
        if (row.list == KOV_GLAREA || row.list == KOV_GLEXT || row.list == KOV_GL) {
            EXPECT_EQ(slot_value(row), nullptr) << row.name;
        }
    }
    // The same fact seen through the member that drawing code would call. Calling an empty slot
    // jumps to address null, so GL functions may be used only after a canvas option has bound
    // them.
    EXPECT_EQ(kov_fn.glBegin, nullptr);
}

TEST_F(Binding, SymbolListHoldsEachLibrarysFunctions)
{
    // Number of rows for each list in the symbol table. Adding or removing a function changes a
    // number here, and also the texts such as "180/180" or "0/7" that the process tests compare
    // with the driver's output.
    const std::pair<int, int> lists[] = {
        {KOV_PROBE, 9}, {KOV_GTK, 180}, {KOV_GDK, 48},   {KOV_GOBJECT, 5}, {KOV_GLIB, 11}, {KOV_PANGO, 17}, {KOV_ATK, 1},
        {KOV_GLAREA, 2}, {KOV_GLEXT, 7}, {KOV_GL, 11}, {KOV_APP_GTK, 8}, {KOV_APP_GDK, 1},
    };
    for (auto [list, expected] : lists) {
        int rows = 0;
        for (int i = 0; i < kov_symbol_count; ++i)
            rows += kov_symbols[i].list == list;
        EXPECT_EQ(rows, expected) << "list " << list;
    }
    /* the application binds gtk_widget_show_all again, into the same slot */
    int show_all_rows = 0;
    for (int i = 0; i < kov_symbol_count; ++i) {
        if (strcmp(kov_symbols[i].name, "gtk_widget_show_all") == 0) {
            ++show_all_rows;
            // Both rows must name the same member of kov_fn; the later binding then overwrites the
            // earlier one and callers need not know of two.
            EXPECT_EQ(kov_symbols[i].slot, reinterpret_cast<void *>(&kov_fn.gtk_widget_show_all));
        }
    }
    EXPECT_EQ(show_all_rows, 2);
}

TEST_F(Binding, LibraryNameTakesTheEightKeysExactly)
{
    // The comparison minds case and trailing blanks, so "GTK" and "gtk " are unknown. The two
    // optional keys, glarea and glext, are tried in the GL library test below.
    const struct {
        const char *key;
        const char *prefix; /* null: the result is "Unknown" */
    } cases[] = {
        {"gtk", "libgtk-x11-2.0.so."}, {"gdk", "libgdk-x11-2.0.so."},  {"glib", "libglib-2.0.so."},
        {"gobject", "libgobject-2.0.so."}, {"pango", "libpango-1.0.so."}, {"atk", "libatk-1.0.so."}, {"Gtk", nullptr},
        {"GTK", nullptr},                {"", nullptr},                  {"opengl", nullptr},
        {"gtk ", nullptr},
    };
    for (const auto &c : cases) {
        // Cleared in each round, so that the value 1 checked below must come from this search and
        // not from an earlier one.
        rt_trap = 0;
        std::string path = kov_library_name(c.key);
        if (!c.prefix) {
            EXPECT_EQ(path, "Unknown") << c.key;
            continue;
        }
        // Only the prefix is compared, because the number behind it is whichever file the search
        // accepted on this machine.
        EXPECT_TRUE(std::string_view(path).starts_with(c.prefix)) << c.key << " gave " << path;
        EXPECT_NE(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL), nullptr) << path;
        EXPECT_EQ(rt_trap, 1) << "the search leaves the trap set";
        EXPECT_EQ(rt_unchecked, 1) << "checks are off again afterwards";
    }
}

/* ---- kov_bind_all in a process of its own -------------------------------------- */

TEST(BindingProcess, BindAllLeavesChecksOffTheTrapClearAndTheStartValues)
{
    // Left empty on purpose: the driver then finds the real libraries.
    lib_dir dir;
    child_result end = run_driver(dir, {"bind"});
    ASSERT_EQ(end.status, 0) << end.out << end.err;
    // A map that is not const, since the checks use operator[]. A name the driver did not print
    // reads as "", so its check fails instead of stopping the test.
    auto state = driver_state(end.out);
    for (const char *list : {"GTK", "GDK", "GOBJECT", "GLIB", "PANGO", "ATK"}) {
        std::string value = state[list];
        // The value reads "bound/rows", such as "180/180". Comparing the two halves keeps this
        // test independent of how many functions a list has.
        size_t slash = value.find('/');
        ASSERT_NE(slash, std::string::npos) << list;
        EXPECT_EQ(value.substr(0, slash), value.substr(slash + 1)) << list << " all bound";
    }
    EXPECT_EQ(state["canvas"], "NONE");
    EXPECT_EQ(state["trap"], "0");
    EXPECT_EQ(state["unchecked"], "1");
    EXPECT_EQ(state["error"], "0");
    // These are the values after binding alone. The application's start changes some of them:
    // base_dpi is 96 here but 78 in the test of the start further down.
    EXPECT_EQ(state["timer"], "-1");
    EXPECT_EQ(state["base_dpi"], "96");
    EXPECT_EQ(state["dpi_scale"], "1");
    EXPECT_EQ(state["segv"], "handled");
    EXPECT_EQ(end.err, "") << "no toolkit warning";
}

TEST(BindingProcess, FontScaleComesFromTheDefaultFontInWholePoints)
{
    // The scale is the size in whole points divided by 10: 13 gives 1.3, while 10.5 is cut to 10
    // and gives 1. The scales are texts because the driver prints them with %.6g.
    const struct {
        const char *font;
        const char *scale;
    } cases[] = {
        {"Sans 10", "1"}, {"Sans 9", "0.9"}, {"Sans 13", "1.3"}, {"Sans 10.5", "1"},
        {"Serif Bold 24", "2.4"},
        {"Sans", "1"}, /* no size: the toolkit's own 10 points, never a zero scale */
    };
    for (const auto &c : cases) {
        // Becomes a line such as gtk-font-name = "Sans 13"; the quotes belong to the syntax of the
        // file.
        rc_file rc(std::string("gtk-font-name = \"") + c.font + "\"\n");
        lib_dir dir;
        child_result end = run_driver(dir, {"bind"}, {rc.env()});
        ASSERT_EQ(end.status, 0) << c.font << end.err;
        EXPECT_EQ(driver_state(end.out)["font_scale"], c.scale) << c.font;
    }
}

TEST(BindingProcess, ANumberedFileWithoutTheProbeIsSkipped)
{
    // Resolved here, where the name still means the real library. In the driver the same name
    // leads to the fake linked below.
    std::string gtk = real_file("libgtk-x11-2.0.so.0", "gtk_init");
    ASSERT_NE(gtk, "");
    lib_dir dir;
    dir.link("libgtk-x11-2.0.so.0", KOV_FAKE_EMPTY);
    dir.link("libgtk-x11-2.0.so.1", gtk);

    // The search must pass over number 0, which opens but has no probe, and report the name with
    // number 1.
    child_result found = run_driver(dir, {"library", "gtk"});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "libgtk-x11-2.0.so.1\n");

    child_result bound = run_driver(dir, {"bind"});
    ASSERT_EQ(bound.status, 0) << bound.out << bound.err;
    EXPECT_EQ(driver_state(bound.out)["GTK"], "180/180");
}

TEST(BindingProcess, FiftyAttemptsThenTheLibraryIsGivenUp)
{
    std::string gtk = real_file("libgtk-x11-2.0.so.0", "gtk_init");
    ASSERT_NE(gtk, "");
    lib_dir dir;
    // Fills the numbers 0 to 49. With a 51st attempt the driver would reach the real library below
    // and print its name, so the test fails if the limit grows.
    dir.link_numbers("libgtk-x11-2.0.so.", 50, KOV_FAKE_EMPTY);
    dir.link("libgtk-x11-2.0.so.50", gtk); /* number 50 is never tried */

    child_result end = run_driver(dir, {"library", "gtk"});
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.out, "Gtk library not found!\n");
}

TEST(BindingProcess, AMissingRequiredLibraryEndsWithItsMessage)
{
    /* Libraries searched before the missing one are fakes that carry their
     * probe, so that no real library drags a shadowed one in. */
    const struct {
        const char *prefix;
        const char *message;
    } order[] = {
        {"libgtk-x11-2.0.so.", "Gtk library not found!\n"},
        {"libgdk-x11-2.0.so.", "Gdk library not found!\n"},
        {"libglib-2.0.so.", "Glib library not found!\n"},
        {"libgobject-2.0.so.", "Gobject library not found!\n"},
        {"libpango-1.0.so.", "Pango library not found!\n"},
        {"libatk-1.0.so.", "Atk library not found!\n"},
    };
    // Each round breaks one library. For missing = 2, GTK and GDK are fakes with probes and every
    // number tried for GLib is an empty library, so the search must end there with GLib's message.
    for (size_t missing = 0; missing < std::size(order); ++missing) {
        lib_dir dir;
        for (size_t before = 0; before < missing; ++before)
            dir.link(std::string(order[before].prefix) + "0", KOV_FAKE_PROBES);
        // All fifty numbers must be taken. At a gap the loader would go on to the system's
        // directories and could find the real library after all.
        dir.link_numbers(order[missing].prefix, 50, KOV_FAKE_EMPTY);
        child_result end = run_driver(dir, {"bind"});
        EXPECT_EQ(end.status, 1) << order[missing].prefix;
        // Compared in full, so the message of an earlier library would fail the test. This also
        // pins the order of the search.
        EXPECT_EQ(end.out, order[missing].message);
    }
}

TEST(BindingProcess, ALibraryLackingOneFunctionStopsStartUp)
{
    lib_dir dir;
    // This fake gets through the search but lacks gtk_notebook_new, so the failure comes later,
    // when the functions are bound.
    dir.link("libgtk-x11-2.0.so.0", KOV_FAKE_GTK_LACKING);
    child_result end = run_driver(dir, {"bind"});
    EXPECT_EQ(end.status, 1);
    std::string expected_start = "Symbol not found in library " + dir.path + "/libgtk-x11-2.0.so.0";
    EXPECT_TRUE(std::string_view(end.out).starts_with(expected_start)) << end.out;
    EXPECT_NE(end.out.find("undefined symbol: gtk_notebook_new"), std::string::npos) << end.out;
    // The driver prints "---" only after its step has returned, so its absence shows that the
    // process ended inside kov_bind_all.
    EXPECT_EQ(end.out.find("---"), std::string::npos) << "start-up went on";
    EXPECT_EQ(std::count(end.out.begin(), end.out.end(), '\n'), 1) << end.out;
}

TEST(BindingProcess, GlLibrariesAreSearchedForACanvasOptionPickTheCanvasAndNeedOpenGl)
{
    // A std::string, so that the comparison with c.canvas below looks at the characters; two plain
    // pointers would be compared by address.
    const std::string none = "NONE";
    // With both libraries present GtkGLExt wins. OpenGL matters only once one of them was found:
    // "neither" has no OpenGL either and still starts.
    const struct {
        const char *name;
        bool glarea, glext, opengl;
        const char *canvas; /* null: start-up ends with the OpenGL message */
    } cases[] = {
        {"neither", false, false, false, "NONE"},
        {"GtkGLArea", true, false, true, "GLAREA"},
        {"GtkGLExt", false, true, true, "GLEXT"},
        {"both", true, true, true, "GLEXT"},
        {"GtkGLExt without OpenGL", false, true, false, nullptr},
        {"GtkGLArea without OpenGL", true, false, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lib_dir dir;
        // An absent library is played by fifty empty ones, so that a copy installed on the machine
        // cannot slip in.
        if (c.glarea)
            dir.link("libgtkgl-2.0.so.0", KOV_FAKE_GL);
        else
            dir.link_numbers("libgtkgl-2.0.so.", 50, KOV_FAKE_EMPTY);
        if (c.glext)
            dir.link("libgtkglext-x11-1.0.so.0", KOV_FAKE_GL);
        else
            dir.link_numbers("libgtkglext-x11-1.0.so.", 50, KOV_FAKE_EMPTY);
        // When OpenGL is to be present nothing is linked, and the driver uses the system's own
        // libGL. The cases that expect "11/11" therefore need one installed.
        if (!c.opengl)
            dir.link_numbers("libGL.so.", 50, KOV_FAKE_EMPTY);

        /* binding alone leaves them alone, whatever is installed */
        child_result bound = run_driver(dir, {"bind"});
        ASSERT_EQ(bound.status, 0) << bound.err;
        auto before = driver_state(bound.out);
        EXPECT_EQ(before["canvas"], "NONE");
        EXPECT_EQ(before["GLAREA"], "0/2");
        EXPECT_EQ(before["GLEXT"], "0/7");
        EXPECT_EQ(before["GL"], "0/11");

        /* a canvas option that asks for GL searches them */
        child_result end = run_driver(dir, {"option", "CANVAS GL"});
        EXPECT_EQ(end.status, c.canvas ? 0 : 1) << end.err; /* no OpenGL: the start failed */
        // The process ended before it printed a state, so there is nothing more to check for this
        // case.
        if (!c.canvas) {
            EXPECT_EQ(end.out, "OpenGL canvas requested but no OpenGL library found! Exiting...\n");
            continue;
        }
        auto state = driver_state(end.out);
        EXPECT_EQ(state["canvas"], c.canvas);
        EXPECT_EQ(state["gl_canvas"], c.canvas == none ? "0" : "1");
        EXPECT_EQ(state["GLAREA"], c.glarea ? "2/2" : "0/2");
        EXPECT_EQ(state["GLEXT"], c.glext ? "7/7" : "0/7");
        EXPECT_EQ(state["GL"], c.glarea || c.glext ? "11/11" : "0/11") << "OpenGL only with a GL library";
        EXPECT_EQ(state["GTK"], "180/180");

        // Asked in fresh processes. A missing optional library is answered with "notfound",
        // whereas a missing required one ends with its own message.
        child_result glarea = run_driver(dir, {"library", "glarea"});
        child_result glext = run_driver(dir, {"library", "glext"});
        EXPECT_EQ(glarea.out, c.glarea ? "libgtkgl-2.0.so.0\n" : "notfound\n");
        EXPECT_EQ(glext.out, c.glext ? "libgtkglext-x11-1.0.so.0\n" : "notfound\n");
    }
}

TEST(BindingProcess, CanvasOptionUsesAGlLibraryFoundWhenAskedFor)
{
    // canvas and gl_canvas are separate answers: the first names the GL library that was found,
    // the second says whether GL is used. With "CANVAS GLEXT" and only GtkGLArea installed, the
    // search still leaves "GLAREA", but the canvas falls back and gl_canvas is 0.
    const struct {
        const char *line;
        bool glarea_installed;
        const char *out;
        const char *canvas;
        const char *gl_canvas;
    } cases[] = {
        {"CANVAS GL", true, "", "GLAREA", "1"},
        {"CANVAS GLAREA", true, "", "GLAREA", "1"},
        {"CANVAS GLEXT", true,
         "WARNING: GtkGlExt library specified but not found on system! Falling back to default GTK canvas.\n",
         "GLAREA", "0"},
        {"CANVAS GTK", true, "", "NONE", "0"}, /* GTK's own canvas searches no GL library */
        {"CANVAS GL", false,
         "WARNING: GtkGlArea/GtkGlExt library not found! Falling back to default GTK canvas.\n", "NONE", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        lib_dir dir;
        if (c.glarea_installed)
            dir.link("libgtkgl-2.0.so.0", KOV_FAKE_GL);
        else
            dir.link_numbers("libgtkgl-2.0.so.", 50, KOV_FAKE_EMPTY);
        // GtkGLExt is absent in every case, so only GtkGLArea varies.
        dir.link_numbers("libgtkglext-x11-1.0.so.", 50, KOV_FAKE_EMPTY);
        child_result end = run_driver(dir, {"option", c.line});
        // Falling back is no failure: the driver warns, goes on and prints its state.
        ASSERT_EQ(end.status, 0) << end.err;
        // What stands before the "---" line is what the toolkit itself printed, here the warning
        // or nothing.
        EXPECT_EQ(end.out.substr(0, end.out.find("---\n")), c.out);
        auto state = driver_state(end.out);
        EXPECT_EQ(state["canvas"], c.canvas);
        EXPECT_EQ(state["gl_canvas"], c.gl_canvas);
    }
}

/* ---- the application's start: bind, its own functions, the two options ----------------- */

TEST_F(Binding, ApplicationStartBindsItsOwnFunctionsAndAppliesTheOptions)
{
    // The driver does the start, but the test uses the fixture all the same: the expected scale is
    // worked out below with the toolkit bound in this process.
    lib_dir dir;
    child_result end = run_driver(dir, {"start"});
    ASSERT_EQ(end.status, 0) << end.err;
    auto state = driver_state(end.out);
    EXPECT_EQ(state["APP_GTK"], "8/8");
    EXPECT_EQ(state["APP_GDK"], "1/1");
    EXPECT_EQ(state["base_dpi"], "78");
    /* the child shares this process's X server, so the same resolution */
    gint xft = 0;
    kov_fn.g_object_get(kov_fn.gtk_settings_get_default(), "gtk-xft-dpi", &xft, nullptr);
    // The setting holds the resolution times 1024, and the division is in whole numbers: 98304
    // gives 96, while an unset -1 gives 0 and so falls back to 96.
    double dpi = xft / 1024 > 0 ? xft / 1024 : 96;
    char scale[32];
    // Uses the driver's own format, as the two are compared as text: 96 / 78 becomes "1.23077".
    snprintf(scale, sizeof scale, "%.6g", dpi / 78);
    EXPECT_EQ(state["dpi_scale"], scale);
    EXPECT_NE(state["dpi_scale"], "1") << "the resolution option took effect";
    EXPECT_EQ(end.out.substr(0, end.out.find("---\n")), "") << "nothing printed";
    EXPECT_EQ(end.err, "") << "no toolkit warning";
}

TEST(BindingProcess, AMissingFunctionOfTheApplicationsSevenEndsWithCode4)
{
    // The first fake has the toolkit's functions but not the application's, so binding succeeds
    // and the application's part fails. The second adds the application's GTK functions, which
    // moves the failure on to the one from GDK.
    const struct {
        const char *gtk;
        const char *gdk; /* null: the real one */
        const char *missing;
    } cases[] = {
        {KOV_FAKE_GTK, nullptr, "gtk_label_set_markup"},
        {KOV_FAKE_GTK_APP, KOV_FAKE_GDK, "gdk_color_to_string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        lib_dir dir;
        dir.link("libgtk-x11-2.0.so.0", c.gtk);
        if (c.gdk)
            dir.link("libgdk-x11-2.0.so.0", c.gdk);
        child_result end = run_driver(dir, {"start"});
        /* reported as the runtime reports an error, although checks are off
         * and the library search left the trap set */
        EXPECT_EQ(end.status, 4);
        // Reported on standard error with code 4, unlike a function missing from the toolkit's own
        // lists, which is printed on standard output and ends with code 1.
        EXPECT_NE(end.err.find("Symbol not found in library "), std::string::npos) << end.err;
        EXPECT_NE(end.err.find(std::string("undefined symbol: ") + c.missing), std::string::npos) << end.err;
        EXPECT_EQ(end.out.find("---"), std::string::npos) << "start-up went on";
    }
}
