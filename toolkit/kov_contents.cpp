/* kov_contents.cpp - reading and writing what a widget shows, by the kind
 * that its constructor filed in the registry.
 *
 * Each of the four operations looks the widget's kind up and does what the
 * kind calls for; a kind it does not name, or a widget the layer did not
 * make, gets the fallback (the empty text, 0, nothing). Lists keep their
 * rows in the store and their selection in the selection object that
 * kov_list filed. Texts are copied into the result ring.
 */
#include "toolkit/kov_internal.h"

#include <cstdlib>
#include <string_view>

namespace {

bool is(const char *kind, std::string_view name)
{
    return name == kind;
}

GtkTreeSelection *selection_of(kov_widget list)
{
    return kov_as<GtkTreeSelection>(kov_get(kov_container, list));
}

GtkTreeModel *model_of(kov_widget list)
{
    return kov_as<GtkTreeModel>(kov_get(kov_data_widget, list));
}

/* The selected row of a list, if there is one. */
bool selected_row(kov_widget list, GtkTreeIter *row)
{
    return kov_fn.gtk_tree_selection_get_selected(selection_of(list), nullptr, row) != 0;
}

} // namespace

const char *kov_get_text(kov_widget widget)
{
    const char *kind = kov_kind_of(widget);
    if (is(kind, "window"))
        return rt_result(kov_fn.gtk_window_get_title(kov_as<GtkWindow>(widget)));
    if (is(kind, "button") || is(kind, "check"))
        return rt_result(kov_fn.gtk_button_get_label(kov_as<GtkButton>(widget)));
    if (is(kind, "entry"))
        return rt_result(kov_fn.gtk_entry_get_text(kov_as<GtkEntry>(widget)));
    if (is(kind, "mark"))
        return rt_result(kov_fn.gtk_label_get_text(kov_as<GtkLabel>(widget)));
    if (is(kind, "combo"))
        return kov_take_text(kov_fn.gtk_combo_box_get_active_text(kov_as<GtkComboBox>(widget)));
    if (is(kind, "frame"))
        return rt_result(kov_fn.gtk_frame_get_label(kov_as<GtkFrame>(widget)));
    if (is(kind, "list")) {
        GtkTreeIter row{};
        if (!selected_row(widget, &row))
            return rt_result("");
        gchar *text = nullptr;
        kov_fn.gtk_tree_model_get(model_of(widget), &row, 0, &text, -1);
        return kov_take_text(text);
    }
    if (is(kind, "msgdialog")) {
        gchar *text = nullptr;
        kov_fn.g_object_get(kov_as<void>(widget), "text", &text, nullptr);
        return kov_take_text(text);
    }
    return rt_result("");
}

void kov_set_text(kov_widget widget, const char *text)
{
    std::string copy = kov_copy(text);
    const char *t = copy.c_str();
    const char *kind = kov_kind_of(widget);
    if (is(kind, "window")) {
        kov_fn.gtk_window_set_title(kov_as<GtkWindow>(widget), t);
    } else if (is(kind, "button") || is(kind, "check")) {
        kov_fn.gtk_button_set_label(kov_as<GtkButton>(widget), t);
    } else if (is(kind, "entry")) {
        kov_fn.gtk_entry_set_text(kov_as<GtkEntry>(widget), t);
    } else if (is(kind, "mark")) {
        kov_fn.gtk_label_set_text(kov_as<GtkLabel>(widget), t);
        kov_refit_label(widget);
    } else if (is(kind, "combo")) {
        kov_fn.gtk_combo_box_append_text(kov_as<GtkComboBox>(widget), t);
    } else if (is(kind, "frame")) {
        GtkFrame *frame = kov_as<GtkFrame>(widget);
        kov_fn.gtk_frame_set_label(frame, t);
        kov_put(kov_font_widget, widget, kov_handle(kov_fn.gtk_frame_get_label_widget(frame)));
    } else if (is(kind, "list")) {
        GtkListStore *store = kov_as<GtkListStore>(kov_get(kov_data_widget, widget));
        if (copy.empty()) {
            kov_fn.gtk_list_store_clear(store);
        } else {
            GtkTreeIter row{};
            kov_fn.gtk_list_store_append(store, &row);
            kov_fn.gtk_list_store_set(store, &row, 0, t, -1);
        }
    } else if (is(kind, "msgdialog")) {
        kov_fn.g_object_set(kov_as<void>(widget), "text", t, nullptr);
    }
}

int kov_get_value(kov_widget widget)
{
    const char *kind = kov_kind_of(widget);
    if (is(kind, "window"))
        return int(kov_get(kov_fullscreen, widget));
    if (is(kind, "check"))
        return kov_fn.gtk_toggle_button_get_active(kov_as<GtkToggleButton>(widget));
    if (is(kind, "mark"))
        return kov_fn.gtk_label_get_selectable(kov_as<GtkLabel>(widget));
    if (is(kind, "combo"))
        return kov_fn.gtk_combo_box_get_active(kov_as<GtkComboBox>(widget));
    if (is(kind, "list")) {
        GtkTreeIter row{};
        if (!selected_row(widget, &row))
            return -1;
        gchar *path = kov_fn.gtk_tree_model_get_string_from_iter(model_of(widget), &row);
        int index = path ? kov_whole(kov_number(path)) : 0;
        free(path);
        return index;
    }
    if (is(kind, "spin"))
        return kov_fn.gtk_spin_button_get_value_as_int(kov_as<GtkSpinButton>(widget));
    /* A push button has no state: 0, without asking the toolkit. */
    return 0;
}

void kov_set_value(kov_widget widget, int value)
{
    const char *kind = kov_kind_of(widget);
    if (is(kind, "window")) {
        GtkWindow *window = kov_as<GtkWindow>(widget);
        if (value) {
            kov_fn.gtk_window_set_resizable(window, KOV_TRUE);
            kov_fn.gtk_window_fullscreen(window);
            kov_put(kov_fullscreen, widget, 1);
        } else {
            kov_fn.gtk_window_unfullscreen(window);
            kov_put(kov_fullscreen, widget, 0);
            kov_fn.gtk_window_set_resizable(window, KOV_FALSE);
        }
    } else if (is(kind, "check")) {
        kov_fn.gtk_toggle_button_set_active(kov_as<GtkToggleButton>(widget), value);
    } else if (is(kind, "mark")) {
        kov_fn.gtk_label_set_selectable(kov_as<GtkLabel>(widget), value);
    } else if (is(kind, "combo")) {
        kov_fn.gtk_combo_box_set_active(kov_as<GtkComboBox>(widget), value);
    } else if (is(kind, "list")) {
        /* A negative index names no row: nothing changes. */
        GtkTreePath *path = value < 0 ? nullptr : kov_fn.gtk_tree_path_new_from_string(rt_str(value));
        if (path) {
            kov_fn.gtk_tree_selection_select_path(selection_of(widget), path);
            /* the row in sight, the list moved no more than that needs
             * (a list not yet on the screen does it once it is) */
            GtkTreeView *view = kov_as<GtkTreeView>(kov_get(kov_font_widget, widget));
            if (view)
                kov_fn.gtk_tree_view_scroll_to_cell(view, path, nullptr, KOV_FALSE, 0.0f, 0.0f);
            kov_fn.gtk_tree_path_free(path);
        }
    } else if (is(kind, "spin")) {
        kov_fn.gtk_spin_button_set_value(kov_as<GtkSpinButton>(widget), double(value));
    }
}
