/* kov_access.cpp - what assistive technologies read of the widgets (their
 * accessible names and descriptions, through ATK) and the order in which
 * Tab moves through a window's controls.
 *
 * A screen reader reads the widget that stands for a control: for a list
 * the tree view inside its scrolled window, for an image the picture inside
 * its event box; that is the widget kov_set_font changes, so the registry's
 * font widget says which it is.
 */
#include "toolkit/kov_internal.h"

#include <string>

namespace {

/* The widget that a screen reader reads for `widget`. */
GtkWidget *read_widget(kov_widget widget)
{
    kov_widget inner = kov_get(kov_font_widget, widget);
    return kov_as<GtkWidget>(inner ? inner : widget);
}

} // namespace

void kov_set_accessible(kov_widget widget, const char *name, const char *description)
{
    if (!widget)
        return;
    GtkWidget *target = read_widget(widget);
    AtkObject *accessible = kov_fn.gtk_widget_get_accessible(target);
    if (!accessible)
        return;
    std::string own_name = kov_copy(name);
    if (!own_name.empty())
        kov_fn.atk_object_set_name(accessible, own_name.c_str());
    if (description)
        kov_fn.atk_object_set_description(accessible, description);
    if (std::string(kov_kind_of(widget)) == "list" && !own_name.empty()) {
        /* the list's one column: its header, shown or not, is read as well */
        GtkTreeViewColumn *column = kov_fn.gtk_tree_view_get_column(reinterpret_cast<GtkTreeView *>(target), 0);
        if (column)
            kov_fn.gtk_tree_view_column_set_title(column, own_name.c_str());
    }
}

void kov_set_focus_order(kov_widget window, const kov_widget *order, int count)
{
    kov_widget container = kov_get(kov_container, window);
    if (!container)
        return;
    GList *chain = nullptr;
    for (int i = 0; i < count; i++)
        if (order[i])
            chain = kov_fn.g_list_append(chain, kov_as<void>(order[i]));
    kov_fn.gtk_container_set_focus_chain(kov_as<GtkContainer>(container), chain);
    kov_fn.g_list_free(chain); /* the container keeps a copy */
}
