/* i18n.cpp - sets up gettext for the window and tazra-render. */
#include "pipeline/i18n.h"

#include "pipeline/data.h"

#include <clocale>
#include <cstring>

void app_start_translations(bool utf8)
{
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    bindtextdomain("tazra", app_locale_dir());
    if (utf8)
        bind_textdomain_codeset("tazra", "UTF-8");
    textdomain("tazra");
}
