/* test_events.cpp - default signals, the one timer, kov_sync and the main
 * loop on the real toolkit. Signals are raised the way the toolkit raises
 * them where the layer offers a way (changing a value, focusing, showing)
 * and by emitting them by name otherwise.
 */
#include "kov_test.h"

#include <csignal>
#include <functional>

namespace {

// Counts the runs of count_call. Every check of it follows a reset, because making, preparing or
// focusing a widget may already run the handler.
int calls = 0;
int count_call(void)
{
    ++calls;
    return 1;
}

// Fixture that turns toolkit complaints into test failures: SetUp notes the running count,
// TearDown compares it and prints the last complaint. A test therefore need not check for
// complaints itself.
class Events : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kov_test_bind();
        tk_watch_log();
    }
    void SetUp() override
    {
        kov_widget_show = 1;
        calls = 0;
        complaints = tk_complaints();
    }
    void TearDown() override
    {
        EXPECT_EQ(tk_complaints(), complaints) << tk_last_complaint();
        // A tick that returns 1 keeps its source alive, so a test may end with its timer still
        // running. Removing it and storing -1 gives the next test the state that
        // ASecondTimerReplacesTheFirst asserts at its start.
        if (kov_timer_id != -1) {
            kov_fn.g_source_remove(guint(kov_timer_id));
            kov_timer_id = -1;
        }
        // Runs after the timer is removed, so that draining the leftover events no longer ticks
        // it.
        kov_sync();
    }
    int complaints = 0;
};

// Only for signals without further arguments or a return value. The emission takes variable
// arguments, so "response" and "button-press-event" are raised by direct calls that pass theirs.
void emit(kov_widget w, const char *signal)
{
    tk_g_signal_emit_by_name_fn()(kov_as<void>(w), signal);
}

/* Runs the toolkit's loop until `done` or a generous number of rounds. */
void iterate_until(const std::function<bool()> &done)
{
    // The condition is tested before each round, so one that already holds runs none. Each round
    // may block until a source is ready, so waiting for a timer does not use up the rounds.
    // Reaching the limit is silent, which is why callers check their counters afterwards.
    for (int i = 0; i < 100000 && !done(); ++i)
        kov_fn.g_main_context_iteration(nullptr, KOV_TRUE);
}

} // namespace

TEST_F(Events, EachKindConnectsItsDefaultSignal)
{
    // The combo case needs a window with a second focusable widget: its prepare step moves the
    // focus to the sibling, so that fire can move it into the combo again.
    kov_widget window = kov_window("events", 300, 300);
    kov_widget sibling = kov_entry("focus goes here first", 50, 20);
    kov_place(window, sibling, 0, 0);

    const struct {
        const char *kind;
        std::function<kov_widget()> make;
        std::function<void(kov_widget)> prepare; /* not counted */
        std::function<void(kov_widget)> fire;    /* raises the signal once */
        std::function<void(kov_widget)> decoy;   /* a nearby signal that must not count */
        bool stops = false; /* an event signal: a handler returning 1 ends its emission */
    } cases[] = {
        {"window: show", [] { return kov_window("w", 10, 10); },
         [](kov_widget w) { kov_fn.gtk_widget_hide(kov_as<GtkWidget>(w)); }, kov_show, nullptr},
        {"button: clicked", [] { return kov_button("b", 10, 10); }, nullptr,
         [](kov_widget w) { emit(w, "clicked"); }, [](kov_widget w) { emit(w, "pressed"); }},
        {"check: clicked", [] { return kov_check("c", 10, 10); }, nullptr,
         [](kov_widget w) { kov_set_value(w, !kov_get_value(w)); }, [](kov_widget w) { emit(w, "enter"); }},
        {"entry: activate", [] { return kov_entry("e", 10, 10); }, nullptr,
         [](kov_widget w) { emit(w, "activate"); }, [](kov_widget w) { kov_set_text(w, "changed"); }},
        {"combo: set-focus-child",
         [&] {
             // Two entries are needed because the decoy switches the value between 0 and 1.
             kov_widget combo = kov_combo("atop", 60, 20);
             kov_set_text(combo, "xor");
             kov_place(window, combo, 0, 40);
             return combo;
         },
         [&](kov_widget) { kov_fn.gtk_widget_grab_focus(kov_as<GtkWidget>(sibling)); },
         [](kov_widget w) { kov_fn.gtk_widget_grab_focus(kov_as<GtkWidget>(w)); },
         [](kov_widget w) { kov_set_value(w, kov_get_value(w) == 0 ? 1 : 0); } /* "changed" */},
        {"list: changed of the selection",
         [] {
             // Two rows let fire alternate between 0 and 1, so that each call really changes the
             // selection.
             kov_widget list = kov_list(50, 50);
             kov_set_text(list, "one");
             kov_set_text(list, "two");
             return list;
         },
         nullptr, [](kov_widget w) { kov_set_value(w, kov_get_value(w) == 0 ? 1 : 0); }, nullptr},
        {"spin: value-changed", [] { return kov_spin(10, 10, 0, 1000, 1); }, nullptr,
         [](kov_widget w) { kov_set_value(w, kov_get_value(w) + 1); }, nullptr},
        {"msgdialog: response", [] { return kov_msgdialog("m", 10, 10, 0, 1); }, nullptr,
         [](kov_widget w) { tk_g_signal_emit_by_name_fn()(kov_as<void>(w), "response", -5); },
         [](kov_widget w) { kov_set_text(w, "changed"); }},
        {"image: button-press-event", [] { return kov_image(TAZRA_SOURCE_DIR "/data/logo.png", 10, 10); },
         nullptr,
         [](kov_widget w) {
             void *event = tk_gdk_event_new_fn()(4); /* GDK_BUTTON_PRESS */
             // The signal returns a gboolean, so the emission needs a place to store it after the
             // event argument.
             gboolean handled = 0;
             tk_g_signal_emit_by_name_fn()(kov_as<void>(w), "button-press-event", event, &handled);
             tk_gdk_event_free_fn()(event);
         },
         nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        kov_widget w = c.make();
        // Connected before the decoy runs, otherwise a count of 0 would prove nothing.
        kov_on_event(w, count_call);
        calls = 0;
        if (c.decoy) {
            c.decoy(w);
            EXPECT_EQ(calls, 0) << "connected to the wrong signal";
        }
        // The first pass has one connection and expects 1 call, the second has two and expects 2.
        // Where the handler's 1 stops the emission, both passes expect 1.
        for (int connections = 1; connections <= 2; ++connections) {
            // Repeated in each pass because fire changes the state it depends on: a window already
            // shown emits no further "show".
            if (c.prepare)
                c.prepare(w);
            // Reset after prepare, since taking the focus away from the combo can itself emit
            // "set-focus-child".
            calls = 0;
            c.fire(w);
            EXPECT_EQ(calls, c.stops ? 1 : connections) << "each connection runs once";
            kov_on_event(w, count_call);
        }
    }
}

TEST_F(Events, WidgetsWithoutADefaultSignalEndTheProcess)
{
    // The plain button does have a "clicked" signal, so its row shows that the toolkit type alone
    // is not enough for a default signal.
    const struct {
        const char *what;
        std::function<kov_widget()> make;
    } cases[] = {
        {"label", [] { return kov_mark("m", 10, 10); }},
        {"separator", [] { return kov_separator(10); }},
        {"frame", [] { return kov_frame(10, 10); }},
        {"a widget the layer did not make", [] { return kov_handle(kov_fn.gtk_button_new_with_mnemonic("own")); }},
        {"no widget", [] { return kov_widget(0); }},
    };
    for (const auto &c : cases) {
        kov_widget w = c.make();
        // Run in a child because the call is expected to end the process with status 1. The output
        // is compared as a whole, so any further line would fail too.
        child_result end = run_child([&] { kov_on_event(w, count_call); });
        EXPECT_EQ(end.status, 1) << c.what << ": a failed start";
        EXPECT_EQ(end.out, "WARNING: Cannot setup callback for kov_widget!\n") << c.what;
    }
}

/* ---- the timer ---------------------------------------------------------------------- */

namespace {
int ticks_a = 0, ticks_b = 0, ticks_once = 0;
int tick_a(void)
{
    ++ticks_a;
    return 1;
}
int tick_b(void)
{
    ++ticks_b;
    return 1;
}
int tick_once(void)
{
    ++ticks_once;
    return 0;
}
} // namespace

TEST_F(Events, ASecondTimerReplacesTheFirst)
{
    ASSERT_EQ(kov_timer_id, -1);
    ticks_a = ticks_b = 0;
    kov_every(1, tick_a); /* the first removes nothing: the toolkit would complain */
    int first = kov_timer_id;
    EXPECT_NE(first, -1);
    // The longer interval gives a surviving first timer its chance: three ticks take about 30 ms,
    // in which a 1 ms timer would have come due many times.
    kov_every(10, tick_b);
    EXPECT_NE(kov_timer_id, first);
    EXPECT_EQ(tk_g_main_context_find_source_by_id_fn()(nullptr, guint(first)), nullptr) << "removed";
    EXPECT_NE(tk_g_main_context_find_source_by_id_fn()(nullptr, guint(kov_timer_id)), nullptr);
    iterate_until([] { return ticks_b >= 3; });
    EXPECT_EQ(ticks_b, 3);
    EXPECT_EQ(ticks_a, 0) << "the first timer was removed";
}

TEST_F(Events, ATimerThatEndsItselfLeavesNothingToRemove)
{
    ticks_once = ticks_b = 0;
    kov_every(1, tick_once);
    iterate_until([] { return ticks_once >= 1; });
    EXPECT_EQ(ticks_once, 1);
    EXPECT_EQ(kov_timer_id, -1);
    kov_every(1, tick_b); /* removing the ended timer's id would make the toolkit complain */
    iterate_until([] { return ticks_b >= 2; });
    EXPECT_EQ(ticks_once, 1) << "ended for good";
    EXPECT_EQ(ticks_b, 2);
}

/* ---- kov_sync and the main loop --------------------------------------------------------- */

namespace {
int pending_runs = 0;
gboolean run_once(gpointer)
{
    ++pending_runs;
    return 0;
}
/* Each run leaves the next one pending: one dispatch round runs one. */
int chain_runs = 0;
gboolean run_chain(gpointer)
{
    // Runs 1 and 2 each add a successor and run 3 adds none, so a complete chain counts 3.
    if (++chain_runs < 3)
        kov_fn.g_timeout_add(0, run_chain, nullptr);
    return 0;
}
} // namespace

TEST_F(Events, SyncDispatchesEveryPendingEvent)
{
    // Clears what is already pending, so that the counts below come from this test's own sources.
    kov_sync();
    pending_runs = 0;
    ticks_once = 0;
    chain_runs = 0;
    for (int i = 0; i < 3; ++i)
        kov_fn.g_timeout_add(0, run_once, nullptr);
    kov_every(0, tick_once);
    kov_fn.g_timeout_add(0, run_chain, nullptr);
    ASSERT_TRUE(kov_fn.gtk_events_pending());
    kov_sync();
    EXPECT_EQ(pending_runs, 3);
    EXPECT_EQ(ticks_once, 1);
    EXPECT_EQ(chain_runs, 3) << "events that became pending meanwhile too";
    EXPECT_FALSE(kov_fn.gtk_events_pending());

    /* and inside a handler, as Create does */
    kov_widget button = kov_button("Create", 10, 10);
    // Static, so that the handler can use it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static int inner_runs;
    inner_runs = pending_runs = 0;
    kov_on_event(button, [] {
        kov_fn.g_timeout_add(0, run_once, nullptr);
        kov_sync();
        inner_runs = pending_runs;
        return 1;
    });
    emit(button, "clicked");
    EXPECT_EQ(inner_runs, 1) << "dispatched before the handler returned";
}

TEST_F(Events, SyncReturnsAtOnceWhenNothingIsPending)
{
    kov_sync();
    ASSERT_FALSE(kov_fn.gtk_events_pending());
    alarm(30); /* a sync that waited for an event would be killed here */
    kov_sync();
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
    SUCCEED();
}

namespace {
/* Counting stand-ins for the GL slots, which stay empty on a machine
 * without the GL libraries. */
int gl_calls = 0;
void fake_gl_area_swap(GtkGLArea *) { ++gl_calls; }
GdkGLWindow *fake_gl_window(GtkWidget *)
{
    ++gl_calls;
    static int window;
    return reinterpret_cast<GdkGLWindow *>(&window);
}
void fake_gl_drawable_call(GdkGLDrawable *) { ++gl_calls; }
} // namespace

TEST_F(Events, SyncWithAGlCanvasButNoDrawingAreaSkipsTheSwap)
{
    std::string canvas = kov_canvas;
    // Copies the whole table, so one assignment at the end restores all four replaced slots.
    kov_table slots = kov_fn;
    kov_fn.gtk_gl_area_swap_buffers = fake_gl_area_swap;
    kov_fn.gtk_widget_get_gl_window = fake_gl_window;
    kov_fn.gdk_gl_drawable_swap_buffers = fake_gl_drawable_call;
    kov_fn.gdk_gl_drawable_gl_end = fake_gl_drawable_call;
    // GLAREA takes a single swap call. GLEXT takes three: getting the window, swapping its buffers
    // and ending GL drawing.
    const struct {
        const char *canvas;
        int calls; /* with a drawing area: the swap's calls */
    } cases[] = {{"GLAREA", 1}, {"GLEXT", 3}};
    for (const auto &c : cases) {
        rt_assign(&kov_canvas, c.canvas);
        kov_gl_canvas = 1;
        gl_calls = 0;
        kov_sync();
        EXPECT_EQ(gl_calls, 0) << c.canvas << ": no drawing area, no swap";
        /* the stand-ins are the ones a swap calls */
        static int area;
        kov_gl_area = kov_handle(&area);
        // The count is still 0 from the check above, so the total belongs to this call alone.
        kov_sync();
        // Cleared so that the next case again starts without a drawing area.
        kov_gl_area = 0;
        EXPECT_EQ(gl_calls, c.calls) << c.canvas << ": with a drawing area";
    }
    kov_fn = slots;
    kov_gl_canvas = 0;
    rt_assign(&kov_canvas, canvas.c_str());
}

TEST_F(Events, RunEntersTheMainLoop)
{
    ticks_a = 0;
    kov_every(1, [] {
        if (++ticks_a == 3)
            tk_fn<void (*)(void)>("gtk_main_quit")();
        return 1;
    });
    // Returns only because the third tick quits the loop. That tick still returns 1, so the timer
    // stays and TearDown removes it.
    kov_run();
    EXPECT_EQ(ticks_a, 3);
}
