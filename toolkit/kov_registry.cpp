/* kov_registry.cpp - the widget registry and the small helpers that the
 * layer's files share: what a constructor filed about a widget, under the
 * handle's key, looked up and stored; sizes scaled for the screen; texts
 * the toolkit allocated, taken over.
 *
 * Every other file of the layer reads the registry through these; this
 * file calls none of them, so the layer's files never call round in a
 * circle through it.
 */
#include "toolkit/kov_internal.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

rt_assoc_int kov_width;
rt_assoc_int kov_height;
rt_assoc_int kov_signal_kind;
rt_assoc_int kov_signal_widget;
rt_assoc_int kov_fullscreen;
rt_assoc_int kov_container;
rt_assoc_int kov_font_widget;
rt_assoc_int kov_data_widget;
rt_assoc_text kov_kind;
rt_assoc_text kov_own_font;

const char *kov_key(kov_widget widget)
{
    char *key = rt_temp(32);
    memset(key, 0, 32);
    snprintf(key, 32, "%" PRIdPTR, widget);
    return key;
}

intptr_t kov_get(rt_assoc_int &array, kov_widget widget)
{
    return rt_assoc_lookup(&array, kov_key(widget));
}

void kov_put(rt_assoc_int &array, kov_widget widget, intptr_t value)
{
    rt_assoc_set(&array, kov_key(widget), value);
}

const char *kov_kind_of(kov_widget widget)
{
    return rt_assoc_lookup(&kov_kind, kov_key(widget));
}

/* nearbyint rounds in the default mode: a half to the even neighbour */
int kov_scaled(double v)
{
    double pixels = std::nearbyint(v * kov_font_scale * kov_dpi_scale);
    if (!(pixels > INT32_MIN))
        return pixels < 0 ? INT32_MIN : 0;
    return pixels > INT32_MAX ? INT32_MAX : static_cast<int>(pixels);
}

const char *kov_take_text(char *text)
{
    const char *result = rt_result(text);
    free(text); /* GLib allocates with malloc */
    return result;
}
