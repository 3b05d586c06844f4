/* rt_core.cpp - texts and their rings, joining, numbers as text, splitting,
 * the error codes and their messages, checked sections, crash signals and
 * program end.
 *
 * Start with ring_next: both rings advance their index before they hand out
 * a slot, so the first result of a ring lands in slot 1 and a result stays
 * valid while fewer than 32 further results are made in the same ring.
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_i18n.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int rt_error = 0;
int rt_unchecked = 1;
int rt_trap = 0;

enum { RT_PLAIN, RT_SYSTEM, RT_LOADER };

namespace {

constexpr int ring_size = 32;

struct ring {
    char *slot[ring_size];
    int index;
};

ring temp_ring;
ring result_ring;

/* Advances the ring and resizes its new slot to `size` bytes. Every caller
 * writes the size it asked for, so a slot that cannot be had ends the
 * program with the memory error instead of handing back a smaller one. */
char *ring_next(ring &r, size_t size)
{
    r.index = (r.index + 1) % ring_size;
    char *p = static_cast<char *>(realloc(r.slot[r.index], size ? size : 1));
    if (!p)
        rt_raise(RT_NO_MEMORY);
    r.slot[r.index] = p;
    return p;
}

struct error_row {
    const char *text;
    int extra;
};

const error_row error_rows[RT_ERROR_COUNT] = {
#define RT_ERROR(code, name, text, extra) {text, extra},
#include "runtime/rt_errors.def"
#undef RT_ERROR
};

char message_buffer[512];

const int crash_signals[] = {SIGILL, SIGABRT, SIGFPE, SIGSEGV};

void on_signal_c(int sig) { rt_on_signal(sig); }

} // namespace

char *rt_temp(size_t size) { return ring_next(temp_ring, size); }

char *rt_temp_resize(size_t size)
{
    char *p = static_cast<char *>(realloc(temp_ring.slot[temp_ring.index], size ? size : 1));
    if (p)
        temp_ring.slot[temp_ring.index] = p;
    return p;
}

const char *rt_result(const char *text)
{
    if (!text) {
        char *slot = ring_next(result_ring, 2);
        slot[0] = '\0';
        return slot;
    }
    size_t len = strlen(text);
    /* the text may live in the very slot that is about to be reused */
    char *copy = strdup(text);
    char *slot = ring_next(result_ring, len + 1);
    memcpy(slot, copy ? copy : "", copy ? len + 1 : 1);
    free(copy);
    return slot;
}

void rt_assign(char **var, const char *value)
{
    char *dup = strdup(value ? value : "");
    if (!dup)
        return;
    size_t len = strlen(dup);
    char *p = static_cast<char *>(realloc(*var, len + 1));
    if (p) {
        memcpy(p, dup, len + 1);
        *var = p;
    }
    free(dup);
}

char *rt_concat(const char *first, ...)
{
    /* Measure first, then copy: arguments may be earlier temporaries, and
     * the slot that is reused now may hold one of them. */
    va_list ap;
    size_t total = first ? strlen(first) : 0;
    va_start(ap, first);
    for (const char *t = va_arg(ap, const char *); t; t = va_arg(ap, const char *))
        total += strlen(t);
    va_end(ap);

    char *buf = static_cast<char *>(malloc(total + 1));
    if (!buf) { /* no room to join: the empty text */
        char *empty = rt_temp(2);
        *empty = '\0';
        return empty;
    }
    size_t at = 0;
    if (first) {
        size_t n = strlen(first);
        memcpy(buf, first, n);
        at = n;
    }
    va_start(ap, first);
    for (const char *t = va_arg(ap, const char *); t; t = va_arg(ap, const char *)) {
        size_t n = strlen(t);
        memcpy(buf + at, t, n);
        at += n;
    }
    va_end(ap);
    buf[at] = '\0';

    char *slot = rt_temp(total + (total ? 1 : 2));
    memcpy(slot, buf, total + 1);
    free(buf);
    return slot;
}

const char *rt_str(double x)
{
    char *slot = rt_temp(32);
    memset(slot, 0, 32);
    /* Whole numbers inside the 32-bit range print as integers; larger whole
     * numbers would not survive the conversion, so they print as %.10g. */
    if (std::isnan(x)) /* the NaN of 0/0 has its sign bit set: no "-nan" */
        snprintf(slot, 32, "nan");
    else if (x == floor(x) && x >= -2147483648.0 && x <= 2147483647.0)
        snprintf(slot, 32, "%ld", static_cast<long>(static_cast<int32_t>(x)));
    else
        snprintf(slot, 32, "%.10g", x);
    return slot;
}

char *rt_strndup(const char *text, long n)
{
    if (!text)
        return nullptr;
    return strndup(text, n < 0 ? 0 : static_cast<size_t>(n));
}

void rt_free_array(rt_text_array *array)
{
    for (long i = 0; i < array->count; i++)
        free(array->items[i]);
    free(array->items);
    array->items = nullptr;
    array->count = 0;
}

long rt_split(const char *text, char delim, rt_text_array *target)
{
    rt_free_array(target);
    if (!text || !*text)
        return 0;
    if (delim == '\0') { /* a NUL never stands inside a text: one field, the whole */
        char *whole = strdup(text);
        if (!whole)
            return 0;
        target->items = static_cast<char **>(malloc(sizeof(char *)));
        if (!target->items) {
            free(whole);
            return 0;
        }
        target->items[0] = whole;
        target->count = 1;
        return 1;
    }
    char *copy = strdup(text);
    if (!copy)
        return 0;
    auto push = [&](char *item) {
        char **grown = static_cast<char **>(realloc(target->items, (target->count + 1) * sizeof(char *)));
        if (!grown) {
            free(item);
            return;
        }
        target->items = grown;
        target->items[target->count++] = item;
    };
    char *p = copy;
    for (char *d = strchr(p, delim); d; d = strchr(p, delim)) {
        push(rt_strndup(p, d - p));
        p = d + 1;
    }
    push(strdup(p));
    free(copy);
    return target->count;
}

/* ---- errors -------------------------------------------------------------- */

const char *rt_err_message(int code)
{
    const char *extra = "";
    int kind = RT_PLAIN;
    if (code >= 0 && code < RT_ERROR_COUNT)
        kind = error_rows[code].extra;
    /* read errno and the loader's error before anything else can change them */
    if (kind == RT_SYSTEM)
        extra = strerror(errno);
    else if (kind == RT_LOADER) {
        const char *e = dlerror();
        extra = e ? e : "";
    }
    const char *text = (code >= 0 && code < RT_ERROR_COUNT) ? _(error_rows[code].text) : "";
    snprintf(message_buffer, sizeof message_buffer, "%s%.464s", text, extra);
    return message_buffer;
}

void rt_raise(int code)
{
    rt_error = code;
    fprintf(stderr, "%s\n", rt_err_message(code));
    exit(code);
}

void rt_fail(int code)
{
    rt_error = code;
    if (!rt_trap)
        rt_raise(code);
}

/* ---- checked sections and signals ---------------------------------------- */

namespace {

void set_crash_handler(void (*handler)(int))
{
    struct sigaction act = {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    for (int sig : crash_signals)
        sigaction(sig, &act, nullptr);
}

} // namespace

void rt_enter_checked(void)
{
    rt_unchecked = 0;
    set_crash_handler(SIG_DFL);
}

void rt_leave_checked(void)
{
    rt_unchecked = 1;
    rt_install_signals();
}

void rt_install_signals(void) { set_crash_handler(on_signal_c); }

void rt_on_signal(int sig)
{
    const char *text = "";
    switch (sig) {
    case SIGILL:
        text = "ERROR: signal for ILLEGAL INSTRUCTION received - executing the program on other hardware? "
               "Try to recompile the program from scratch.\n";
        break;
    case SIGABRT:
        text = "ERROR: signal ABORT received - internal error. Try to compile the program with TRAP LOCAL "
               "to find the cause.\n";
        break;
    case SIGFPE:
        text = "ERROR: signal for FPE received - division by zero? Examine the calculations in the program.\n";
        break;
    case SIGSEGV:
        text = "ERROR: signal for SEGMENTATION FAULT received - memory invalid or array out of bounds? "
               "Try to compile the program with TRAP LOCAL to find the cause.\n";
        break;
    }
    /* only async-signal-safe calls from here on */
    ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
    (void)ignored;
    _exit(sig);
}

void rt_end(void) { exit(0); }
