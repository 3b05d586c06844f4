/* fonts.h - the face that draws a logo and the way its text is drawn:
 * the ImageMagick font whose glyph file is the one fontconfig (and so the
 * toolkit's preview) takes for a family, and the pango: drawing of texts
 * that ImageMagick's label: reader would draw wrongly (other scripts,
 * right-to-left words, characters the face lacks), and the outline around
 * the letters that both drawings and the 3D effect take.
 *
 * Part of the pipeline: no toolkit; fontconfig is asked through its
 * commands (fc-match, fc-query, fc-list) like every other outside fact.
 * The code is in fonts.cpp; start reading at app_choose_font.
 */
#pragma once

#include "runtime/runtime.h"

#include <string>
#include <vector>

struct app_logo_record;

/* The fonts ImageMagick knows (app_load_fonts). */
extern char *app_font_list;     /* their names, sorted, unique, each followed by "|" */
extern rt_text_array app_fonts; /* app_font_list split at "|" */
extern long app_font_count;     /* elements of app_fonts (the empty last one included) */

/* Starts ImageMagick's and fontconfig's font listings now (app_early_start),
 * for app_load_fonts and app_font_families to collect; nothing when the
 * font cache holds their answers for the fonts as they are. */
void app_start_font_listings(void);

/* ---- the font cache (font_cache.cpp) ----------------------------------- */

/* Reads the font cache, $XDG_CACHE_HOME/tazra/fonts (else ~/.cache), when
 * it is a regular file (a FIFO, a socket or a device there is opened
 * without waiting and counts as none), within its bound (2 MiB), holds
 * only records of the kinds below, and the state it records still holds:
 * the variables fontconfig and ImageMagick read, the convert, fc-list and
 * fc-match on PATH, fontconfig's configuration ($XDG_CONFIG_HOME/fontconfig
 * too), ImageMagick's font files, the font directories (not fontconfig's
 * own caches, which any program's scan of other fonts rewrites); any
 * other file counts as none. Once a run (app_font_cache_forget makes the
 * next call read it again). The process that read it writes it as it
 * exits (app_font_cache_save). */
void app_font_cache_open(void);

/* The answer kept under `name` ("listing", "families", "face <family>"),
 * or null; it counts as used now. */
const std::string *app_font_cache_get(const std::string &name);

/* Keeps `value` under `name` (one of the names app_font_cache_get takes;
 * others are not kept) for the run, and for the file written at its end:
 * the records in the order of their last use, the faces used longest ago
 * left out while the file would be over its bound. Nothing is written
 * when the cache's path holds anything but a regular file or a link to
 * one, nor by a process other than the one that read it (a batch's
 * workers): their answers are asked again. */
void app_font_cache_put(const std::string &name, const std::string &value);

/* Writes the cache now, when the run put something new since it was read
 * or last written (app_font_cache_open makes it run at exit too). */
void app_font_cache_save(void);

/* Forgets what app_font_cache_open read and what was put since, writing
 * nothing. */
void app_font_cache_forget(void);

/* ---- the face of a family (fonts.cpp) ----------------------------------- */

/* Resolves the family now, as app_choose_font does, with the characters
 * of its face: for a parent that starts workers, which then ask nothing. */
void app_know_family(const char *family);

/* Collects the started listings that are still running and not needed,
 * saying nothing. */
void app_drop_font_listings(void);

/* Runs the ImageMagick font listing (or collects the one started) and
 * fills app_font_list, app_fonts and app_font_count. */
void app_load_fonts(void);

/* The family names of the font list: fontconfig's (the first name of each,
 * sorted, unique, "\-" as "-"), each followed by a newline; fonts without a
 * family name give no line. Collects the listing app_start_font_listings
 * started. */
std::string app_font_families(void);

/* The family of the font list (app_font_families, then the generic
 * names) that `name` means, as fontconfig compares family names (case and
 * blanks ignored), spelled as the list spells it: "dejavu sans" is
 * "DejaVu Sans". A name the list holds as it is gives itself; the empty
 * text when the list has no such family. */
std::string app_listed_family(const std::string &name);

/* The font list's header row: a title, not a font (marked N_: the window
 * shows it translated). */
extern const char *const app_font_header;

/* The generic family names the font list offers under its header, each
 * followed by a newline: "Monospace\nSans\nSerif\n". */
extern const char *const app_generic_fonts;

/* The command whose output app_take_font_listing reads: every font that
 * ImageMagick knows, one "name|glyph file" line each, sorted by name. */
extern const char *const app_font_listing_command;

/* Fills app_font_list, app_fonts and app_font_count from the output of
 * app_font_listing_command (the sorted unique names, each followed by "|")
 * and keeps each name's glyph file for app_font_file. */
void app_take_font_listing(const char *listing);

/* The glyph file ImageMagick lists for one of its fonts, or "" when it lists
 * none (or no such font). */
std::string app_font_file(const char *im_font);

/* The file fontconfig draws `family` from in its regular style (normal
 * weight, upright, normal width: the toolkit's default), or "" when
 * fontconfig has no such family (the generic names Sans, Serif and
 * Monospace always resolve). */
std::string app_fc_file(const char *family);

/* Starts fontconfig's query of the regular face of `family` now; once
 * app_finish_face_query collected it, the next app_fc_file or
 * app_choose_font of that family takes its answer instead of asking. */
void app_start_face_query(const char *family);

/* Collects the query app_start_face_query started (nothing when none
 * runs), so that no command of ours is left running: a process that waits
 * for any child (a batch waiting for its workers) must not meet it. */
void app_finish_face_query(void);

/* The ImageMagick font for a font family of the font list, or
 * "+++ NOT IDENTIFIED +++". */
std::string app_identify_font(const char *family);

/* The font that draws "Bad Font?" after a font error: FreeMonospaced when
 * ImageMagick lists it, else a listed monospaced font, else the first
 * listed font. */
std::string app_fallback_font(void);

/* The font argument of the one command: the file of the face when
 * ImageMagick lists one that holds a single TrueType or OpenType face (the
 * very glyphs the name stands for, without ImageMagick's search of its font
 * tables and fontconfig's, some 10 ms), else the name `im_font`: a Type 1
 * font reads a metrics file beside its glyphs, and ImageMagick's own table
 * picks the face of a collection. */
std::string app_font_argument(const std::string &im_font);

/* The ImageMagick font for a family: the listed font whose glyph file is
 * fontconfig's file for the family (app_fc_file), or else is that face in
 * another file (the same PostScript name, as ImageMagick may list a Type 1
 * copy of an OpenType face); when none is, the name
 * app_identify_font finds, left empty for families ImageMagick names
 * differently (containing "cursor", "Fixed" or "Helvetica") and for names
 * of 4 characters or fewer. When fontconfig's face of the family is none
 * that ImageMagick listed (a font installed after the listing), the listing
 * is taken again once first. Each family is worked out once per font
 * listing (app_take_font_listing forgets the answers). */
std::string app_choose_font(const char *family);

/* Why no logo is made for the header row: "no font is picked: ...". */
extern const char *const app_font_header_error;

/* True when `family` is the font list's header row, as C or the user's
 * language writes it. */
bool app_is_font_header(const char *family);

/* The outline around the letters, on the image in hand, with a space
 * before it; empty when the outline is off. The alpha is dilated by the
 * outline's width, colored and put under the letters, after the 3D
 * effect where that is on (app_3d_ops ends with it), so that no compose
 * method paints over it; app_base_outline_ops gives it to the base image
 * when the 3D effect is off, else nothing. */
std::string app_outline_ops(const app_logo_record &logo);
std::string app_base_outline_ops(const app_logo_record &logo);

/* The command that draws the base text image into `out` (the output as
 * ImageMagick is to write it, already one quoted shell word) through
 * ImageMagick's pango: reader, in *cmd, when label: would not show what
 * the preview shows: when the text needs shaping or right-to-left
 * ordering, or has characters that the face of logo.im_font lacks; *cmd
 * empty when label: is to draw the text. The text (logo.rendered_text) is
 * drawn with the family logo.inputs.font_name, the font color and the size
 * fitting of label: (logo.size_text, measured now; the point size it
 * fits at in *pointsize), and trimmed. The empty text, or why no such
 * command could be made. */
std::string app_pango_command(const app_logo_record &logo, const std::string &out, std::string *cmd,
                              double *pointsize);

/* True when app_pango_command would draw the text of `logo` through pango:
 * (it runs nothing itself). */
bool app_needs_pango(const app_logo_record &logo);

/* The characters of `wanted` (code points) that no installed font has a
 * glyph for, as fontconfig sees them, each once; asked in one shell
 * command, and each character only once a run. */
std::vector<unsigned> app_without_any_font(const std::vector<unsigned> &wanted);

/* Why the logo of `logo` is refused, naming the family and the characters
 * that draw nothing: "D050000L draws nothing for “█” (U+2588)", each of
 * `chars` that the text holds (five at most, then "and N more"); with
 * `chars` empty, every visible character of the text (a text that drew no
 * ink). */
std::string app_draws_nothing(const app_logo_record &logo, const std::vector<unsigned> &chars);

/* Why the text of `logo` cannot be drawn: the characters that neither its
 * face (logo.im_font) nor any other installed font has, as
 * app_draws_nothing names them; the empty text when every character has a
 * font. Characters the face lacks and another font has are drawn from that
 * font (app_pango_command). */
std::string app_undrawable(const app_logo_record &logo);
