/* settings.cpp - the records of settings.def: the settings of a
 * logo and the record of the logo the chain made; their defaults, copies
 * and release. Every function here walks the rows of settings.def, so
 * a field added there is copied, freed and defaulted everywhere.
 */
#include "pipeline/pipeline.h"

#include <cstdlib>

app_settings_record app_settings;
app_logo_record app_last_logo;

const app_settings_record &app_default_settings(void)
{
    static const app_settings_record defaults = {
#define APP_TEXT(name, default_value) const_cast<char *>(default_value),
#define APP_NUMBER(name, default_value) default_value,
#include "pipeline/settings.def"
#undef APP_TEXT
#undef APP_NUMBER
    };
    return defaults;
}

void app_copy_settings(app_settings_record *to, const app_settings_record *from)
{
#define APP_TEXT(name, default_value) rt_assign(&to->name, from->name ? from->name : "");
#define APP_NUMBER(name, default_value) to->name = from->name;
#include "pipeline/settings.def"
#undef APP_TEXT
#undef APP_NUMBER
}

void app_clear_settings(app_settings_record *record)
{
#define APP_TEXT(name, default_value) free(record->name);
#define APP_NUMBER(name, default_value)
#include "pipeline/settings.def"
#undef APP_TEXT
#undef APP_NUMBER
    *record = {};
}

void app_set_size(app_settings_record *record, long width, long height)
{
    record->width = width;
    record->height = height;
    rt_assign(&record->width_text, rt_str(static_cast<double>(width)));
    rt_assign(&record->height_text, rt_str(static_cast<double>(height)));
}

namespace {

/* The text fields of a logo record beside its inputs. */
char *app_logo_record::*const logo_texts[] = {&app_logo_record::im_font,       &app_logo_record::size_text,
                                              &app_logo_record::rendered_text, &app_logo_record::shadow_offset,
                                              &app_logo_record::image_size,    &app_logo_record::font_error,
                                              &app_logo_record::note};

} // namespace

void app_copy_logo(app_logo_record *to, const app_logo_record *from)
{
    app_copy_settings(&to->inputs, &from->inputs);
    for (auto field : logo_texts)
        rt_assign(&(to->*field), from->*field ? from->*field : "");
}

void app_clear_logo(app_logo_record *record)
{
    app_clear_settings(&record->inputs);
    for (auto field : logo_texts)
        free(record->*field);
    *record = {};
}
