/* rt_text.cpp - the text functions that commands and labels are built with:
 * parts of a text, finding, trimming, replacing, hexadecimal both ways, one
 * character, one field of the local time, and two memory helpers.
 *
 * Every function here is a plain function of its arguments. Text results are
 * temporaries (rt_temp); some edges return an argument itself or the empty
 * literal, as each contract says. Positions are 1-based byte positions.
 */
#include "runtime/runtime.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char trim_set[] = "\r\n\t ";

/* A temporary holding `n` bytes of `from`, NUL-terminated. */
const char *temp_copy(const char *from, size_t n)
{
    char *slot = rt_temp(n + 1);
    memcpy(slot, from, n);
    slot[n] = '\0';
    return slot;
}

/* What rt_instr and rt_instrrev search: a working copy of `text` (the
 * ring accounting of callers expects one), its length in *len, and
 * *start held to 1 at least; null when nothing can be found (no text, no
 * pattern, a start beyond the end). */
const char *search_copy(const char *text, const char *pattern, long *start, long *len)
{
    if (!text || !pattern || !*pattern)
        return nullptr;
    *len = static_cast<long>(strlen(text));
    const char *copy = temp_copy(text, *len);
    if (*start <= 0)
        *start = 1;
    return *start > *len ? nullptr : copy;
}

} // namespace

const char *rt_left(const char *text, long n)
{
    if (!text)
        return nullptr;
    long len = static_cast<long>(strlen(text));
    if (n > len || n < 0)
        return text;
    return temp_copy(text, n);
}

const char *rt_right(const char *text, long n)
{
    if (!text)
        return nullptr;
    long len = static_cast<long>(strlen(text));
    if (n > len || n < 0)
        return text;
    return temp_copy(text + (len - n), n);
}

const char *rt_mid(const char *text, long p, long n)
{
    if (!text || !*text)
        return "";
    if (p <= 0)
        return text;
    long len = static_cast<long>(strlen(text));
    if (p > len)
        return "";
    if (n < 0 || n > len)
        n = len - p + 1;
    if (n > len - p + 1)
        n = len - p + 1;
    return temp_copy(text + (p - 1), n);
}

long rt_instr(const char *text, const char *pattern, long start)
{
    long len = 0;
    const char *copy = search_copy(text, pattern, &start, &len);
    if (!copy)
        return 0;
    const char *hit = strstr(copy + (start - 1), pattern);
    return hit ? (hit - copy) + 1 : 0;
}

long rt_instrrev(const char *text, const char *pattern, long start)
{
    long len = 0;
    const char *copy = search_copy(text, pattern, &start, &len);
    if (!copy)
        return 0;
    /* widen the searched tail one byte at a time; the first hit wins */
    for (long i = start; i <= len; i++) {
        const char *hit = strstr(copy + (len - i), pattern);
        if (hit)
            return (hit - copy) + 1;
    }
    return 0;
}

const char *rt_chop(const char *text)
{
    if (!text)
        return "";
    if (!*text)
        return text;
    const char *b = text;
    while (*b && strchr(trim_set, *b))
        b++;
    if (!*b)
        return "";
    const char *e = text + strlen(text);
    while (e > b && strchr(trim_set, e[-1]))
        e--;
    return temp_copy(b, e - b);
}

const char *rt_replace(const char *text, const char *pattern, const char *replacement)
{
    if (!text)
        return "";
    size_t tlen = strlen(text);
    if (!pattern || !*pattern)
        return temp_copy(text, tlen);
    if (!replacement)
        replacement = "";
    size_t plen = strlen(pattern), rlen = strlen(replacement);
    char *copy = strdup(text);
    if (!copy)
        return "";
    char *out = nullptr;
    size_t olen = 0;
    auto append = [&](const char *s, size_t n) {
        char *grown = static_cast<char *>(realloc(out, olen + n + 1));
        if (!grown)
            return;
        out = grown;
        memcpy(out + olen, s, n);
        olen += n;
        out[olen] = '\0';
    };
    const char *p = copy;
    for (const char *hit = strstr(p, pattern); hit; hit = strstr(p, pattern)) {
        append(p, hit - p);
        append(replacement, rlen);
        p = hit + plen;
    }
    append(p, strlen(p));
    const char *result = temp_copy(out ? out : "", olen);
    free(out);
    free(copy);
    return result;
}

const char *rt_hex(int32_t value)
{
    char *slot = rt_temp(32);
    memset(slot, 0, 32);
    snprintf(slot, 32, "%X", static_cast<uint32_t>(value));
    return slot;
}

uint32_t rt_hex_value(const char *text)
{
    if (!rt_unchecked) {
        const char *p = text ? text : "";
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
            p++;
        if (!*p) {
            errno = EINVAL;
            rt_raise(RT_HEX_VALUE);
        }
    }
    unsigned int value = 0;
    if (!text || sscanf(text, "%X", &value) != 1)
        return 0;
    return value;
}

const char *rt_chr(int code)
{
    char *slot = rt_temp(2);
    slot[0] = static_cast<char>(code & 0xFF);
    slot[1] = '\0';
    return slot;
}

long rt_time_field(time_t t, int field)
{
    const char *format = nullptr;
    switch (field) {
#define RT_TIME_FIELD(number, name, conversion) case name: format = conversion; break;
#include "runtime/rt_time_fields.def"
#undef RT_TIME_FIELD
    default:
        return 0;
    }
    char *slot = rt_temp(32);
    memset(slot, 0, 32);
    struct tm *local = localtime(&t);
    if (!local)
        return 0;
    strftime(slot, 32, format, local);
    return atol(slot);
}

void *rt_alloc(size_t n)
{
    if (n == 0)
        return nullptr;
    void *block = calloc(n, 1);
    if (!block && !rt_unchecked)
        rt_raise(RT_NO_MEMORY);
    return block;
}

int rt_bad_pointer(const void *address)
{
    if (!address) /* stat takes no null path; no process can read address 0 */
        return 1;
    struct stat st;
    errno = 0;
    if (stat(static_cast<const char *>(address), &st) != 0 && errno == EFAULT)
        return 1;
    return 0;
}
