/* app_text.h - the small text helpers every file of the logo maker
 * uses: a text variable read as a string, one literally quoted shell
 * word, and a value from outside made safe to show (app_text.cpp). */
#pragma once

#include "runtime.h"

#include <cstddef>
#include <cstdint>
#include <string>

/* A text variable or a literal as a string; a null text reads as empty. */
inline std::string str(const char *text) { return text ? text : ""; }

/* One literally quoted shell word. */
inline std::string q(const std::string &value) { return rt_quote(value.c_str()); }

/* The length of the UTF-8 sequence at v[i] (1 to 4) with its code point
 * in *cp, or 0 when the bytes there are none (overlong, a surrogate, cut
 * short, not UTF-8 at all). */
size_t app_utf8_at(const std::string &v, size_t i, uint32_t *cp);

/* `value` as a message may repeat it: control characters, backslashes and
 * bytes that are not UTF-8 escaped (\n, \t, \\, \xNN), and cut after
 * `limit` characters with the full length told, so a terminal or a log
 * reader sees nothing but the message's own text. */
std::string app_shown(const std::string &value, size_t limit = 200);
