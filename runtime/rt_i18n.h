/* rt_i18n.h - the marks of the texts a person reads: _("...") where the
 * text is used, N_("...") in a table read later through _(). The texts are
 * looked up in the text domain that the programs choose at their start
 * (pipeline/i18n.h, app_start_translations); before that, and in the C
 * locale, each text is itself. Every layer marks its own texts so;
 * scripts/make-pot collects them. */
#pragma once

#include <libintl.h>

#define _(text) gettext(text)
#define N_(text) (text)
