/* i18n.h - the programs' translations (gettext, text domain "tazra"):
 * what a person reads is marked _("...") where it is used, or N_("...") in
 * a table read later through _() (runtime/rt_i18n.h); what scripts read
 * (the console report, the log line, choice and option names) is never
 * marked.
 *
 * The rule for the pipeline's reasons: they are translated where they are
 * made, so both programs show them as they come.
 */
#pragma once

#include "pipeline/text.h"
#include "runtime/rt_i18n.h"

/* Takes the user's locale (setlocale(LC_ALL, "")) but keeps numbers in the
 * C form, as ImageMagick's command lines and the console report need them,
 * and binds the text domain to app_locale_dir (data.h). With `utf8`
 * the translations come in UTF-8, whatever the locale's character set
 * (GTK's texts); else in the locale's own. Call again after anything that
 * sets the locale itself (gtk_init). app_fill (text.h) puts the words
 * into a translated text. */
void app_start_translations(bool utf8);
