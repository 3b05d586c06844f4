/* app_text.h - the two small text helpers every file of the logo maker
 * uses: a text variable read as a string, and one literally quoted shell
 * word. */
#pragma once

#include "runtime.h"

#include <string>

/* A text variable or a literal as a string; a null text reads as empty. */
inline std::string str(const char *text) { return text ? text : ""; }

/* One literally quoted shell word. */
inline std::string q(const std::string &value) { return rt_quote(value.c_str()); }
