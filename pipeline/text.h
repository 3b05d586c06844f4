/* text.h - the small helpers every file of both programs uses, each
 * written once (text.cpp): a text variable read as a string, one
 * literally quoted shell word, a value from outside made safe to show,
 * UTF-8 decoding, a system error's reason, a line printed and flushed, a
 * file's real path, a text as ImageMagick's label: reader reads it, the
 * words put into a translated text. */
#pragma once

#include "runtime/runtime.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

/* A text variable or a literal as a string; a null text reads as empty. */
inline std::string app_str(const char *text) { return text ? text : ""; }

/* The translated `text` with each "%s" in it replaced, in order, by the
 * next of `words` (no other conversion: a translation is never a printf
 * format, and a word is never read as one). */
std::string app_fill(const char *text, std::initializer_list<std::string> words);

/* `value` as one literally quoted shell word: 'it'\''s'. */
std::string app_quote(const std::string &value);

/* The length of the UTF-8 sequence at v[i] (1 to 4) with its code point
 * in *cp, or 0 when the bytes there are none (overlong, a surrogate, cut
 * short, not UTF-8 at all). */
size_t app_utf8_at(const std::string &v, size_t i, uint32_t *cp);

/* True when the character `cp` puts no ink on a logo in any font: the
 * blanks of every kind (the ASCII ones, the no-break spaces, the
 * ideographic space U+3000 and the other Unicode spaces but the Ogham
 * space mark, which is a stroke), the controls,
 * and the format characters that only join, order or select (the
 * zero-width characters U+200B to U+200F, U+2060 to U+206F, U+FEFF, the
 * variation selectors, the tags, the soft hyphen, the Hangul fillers). */
bool app_is_invisible(uint32_t cp);

/* True when `text` draws nothing: it is empty, or each of its characters
 * is invisible (app_is_invisible). A text with bytes that are no UTF-8 is
 * not blank. The rule both programs refuse a text by. */
bool app_is_blank_text(const std::string &text);

/* Why a blank text (app_is_blank_text) makes no logo, where no button is
 * there to name: "the text is blanks only: give the text of the logo". */
extern const char *const app_blank_text_message;

/* `value` as a message may repeat it: control characters, backslashes and
 * bytes that are not UTF-8 escaped (\n, \t, \\, \xNN), and cut after
 * `limit` characters with the full length told, so a terminal or a log
 * reader sees nothing but the message's own text. */
std::string app_shown(const std::string &value, size_t limit = 200);

/* What `name_of` gives for each of `items`, joined by ", ": a list of
 * choices as the messages and help texts name them. */
template <class Items, class Name> std::string app_joined(const Items &items, Name name_of)
{
    std::string joined;
    for (const auto &item : items)
        joined += (joined.empty() ? "" : ", ") + std::string(name_of(item));
    return joined;
}

/* `text` with its ASCII capitals in lower case (other bytes as they are). */
std::string app_lower(std::string text);

/* "what: <the system's text for error>", the reason of a failed call. */
std::string app_reason(const std::string &what, int error);

/* Prints `label` and `value` and a newline on standard output and flushes
 * it, so the line arrives whole and in order with what the commands print. */
void app_say(const std::string &label, const std::string &value = "");

/* `name` in the directory `dir`: "dir/name", with no doubled "/" however
 * many "/" the directory's name ends in ("/" itself stays). */
std::string app_in_dir(std::string dir, const std::string &name);

/* The first executable file `program` in a directory of PATH, as a shell
 * finds it (an empty entry is the working directory); "" when there is
 * none. */
std::string app_on_path(const char *program);

/* The real (canonical) path of an existing file from realpath, or the
 * empty text when it has none (it does not exist, or a component cannot
 * be read): for comparing and finding files. app_real_path (pipeline.h)
 * is the chain's, which says "Bad file name" instead. */
std::string app_real_path_or_empty(const std::string &path);

/* Why the last command could not be started (rt_start_error) in words that
 * name the cause: a command line too long for the system with its limit,
 * too many open files, no more processes. */
std::string app_start_failure(void);

/* The text escaped so that ImageMagick's label: reader shows it exactly as
 * typed (percent and backslash escapes, entities, a leading "@" and a
 * trailing "[...]" made literal). */
std::string app_label_literal(const char *text);
