/* app_fonts.h - the face that draws a logo and the way its text is drawn:
 * the ImageMagick font whose glyph file is the one fontconfig (and so the
 * toolkit's preview) takes for a family, and the pango: drawing of texts
 * that ImageMagick's label: reader would draw wrongly (other scripts,
 * right-to-left words, characters the face lacks).
 *
 * Part of the pipeline: no toolkit; fontconfig is asked through its
 * commands (fc-match, fc-query, fc-list) like every other outside fact.
 * The code is in app_fonts.cpp; start reading at app_choose_font.
 */
#pragma once

#include <vector>

struct app_logo_record;

/* The font list's header row: a title, not a font. */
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
 * none (or no such font). Result ring. */
const char *app_font_file(const char *im_font);

/* The file fontconfig draws `family` from in its regular style (normal
 * weight, upright, normal width: the toolkit's default), or "" when
 * fontconfig has no such family (the generic names Sans, Serif and
 * Monospace always resolve). Result ring. */
const char *app_fc_file(const char *family);

/* Starts fontconfig's query of the regular face of `family` now; once
 * app_finish_face_query collected it, the next app_fc_file or
 * app_choose_font of that family takes its answer instead of asking. */
void app_start_face_query(const char *family);

/* Collects the query app_start_face_query started (nothing when none
 * runs), so that no command of ours is left running: a process that waits
 * for any child (a batch waiting for its workers) must not meet it. */
void app_finish_face_query(void);

/* The ImageMagick font for a family: the listed font whose glyph file is
 * fontconfig's file for the family (app_fc_file), or else is that face in
 * another file (the same PostScript name, as ImageMagick may list a Type 1
 * copy of an OpenType face); when none is, the name
 * app_identify_font finds, left empty for families ImageMagick names
 * differently (containing "cursor", "Fixed" or "Helvetica") and for names
 * of 4 characters or fewer. Each family is worked out once per font
 * listing (app_take_font_listing forgets the answers). Result ring. */
const char *app_choose_font(const char *family);

/* Why no logo is made for the header row: "no font is picked: ...". */
extern const char *const app_font_header_error;

/* True when `family` is the font list's header row. */
bool app_is_font_header(const char *family);

/* Draws the base text image into `out` (the output as ImageMagick is to
 * write it, already one quoted shell word) through ImageMagick's pango: reader
 * when label: would not show what the preview shows: when the text needs
 * shaping or right-to-left ordering, or has characters that the face of
 * logo.im_font lacks. The text (logo.rendered_text) is drawn with the
 * family logo.inputs.font_name, the font color and the size fitting of
 * label: (logo.size_text), and trimmed. Returns 0
 * when label: is to draw the text (nothing was run), 1 when the pango:
 * command ran: the caller tells by `out` whether it drew. Sets what
 * app_missing_glyphs tells. */
int app_draw_scripts(const app_logo_record &logo, const char *out);

/* True when app_draw_scripts would draw the text of `logo` through pango:
 * (it runs nothing itself). Clears what app_missing_glyphs tells, as
 * app_draw_scripts does for a text that label: draws. */
bool app_needs_pango(const app_logo_record &logo);

/* For the status line and tazra-render: "no installed font has a glyph
 * for U+XXXX ..." naming the characters of the last text app_draw_scripts
 * drew that no installed font has (at most five), or "" when there are
 * none. Result ring. */
const char *app_missing_glyphs(void);

/* The characters of `wanted` (code points) that no installed font has a
 * glyph for, as fontconfig sees them; asked in one shell command. */
std::vector<unsigned> app_without_any_font(const std::vector<unsigned> &wanted);
