/* runtime.h - the floor every other layer of Tazra stands on.
 *
 * Texts are NUL-terminated byte strings; positions are 1-based byte
 * positions. Text results of runtime operations live in the temporary ring,
 * texts returned by the program's own functions in the result ring: both
 * rings have 32 slots, a result stays valid for 31 further results of the
 * same ring, and callers never free a ring result.
 *
 * Start reading at the rings (rt_temp, rt_result, rt_assign), then the error
 * machinery (rt_errors.def, rt_raise, rt_enter_checked). The files:
 *   rt_core.cpp   rings, joining, numbers, splitting, errors, signals, end
 *   rt_text.cpp   left/right/mid, find, trim, replace, hex, dates, memory
 *   rt_files.cpp  a whole file, a directory told, lines, a worker forked
 *   rt_shell.cpp  commands with and without capture, files, environment
 *   rt_assoc.cpp  associative arrays (sorted before every search)
 *   rt_stops.cpp  the stop signals, the children they stop, the work directory
 *   rt_errors.def      the error codes and their messages
 *   rt_file_types.def  the codes of rt_file_type
 *   rt_time_fields.def the fields of rt_time_field
 *   rt_fd.h       fd_guard, the owner of a descriptor inside a function
 *   rt_internal.h what the runtime's own files share
 */
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/* ---- error codes: one enum row per line of rt_errors.def ---------------- */

enum rt_error_code {
#define RT_ERROR(code, name, text, extra) name = code,
#include "runtime/rt_errors.def"
#undef RT_ERROR
    RT_ERROR_COUNT
};

extern int rt_error;     /* code being reported, 0 = none */
extern int rt_unchecked; /* 1: checks off (the normal state), 0: inside a checked section */
extern int rt_trap;      /* non-zero: error sites of the program go to their catch target */

/* ---- rings and text variables ------------------------------------------ */

/* Advances the temporary ring and returns its slot resized to `size` bytes
 * (its old bytes kept up to that size). A slot that cannot be had ends the
 * program with code 6, whatever the mode. */
char *rt_temp(size_t size);

/* Advances the result ring and returns its slot holding a copy of `text`
 * (null gives the empty text). The program's own text-returning functions
 * return through this. */
const char *rt_result(const char *text);

/* Assigns `value` to the text variable `*var`: duplicate, resize, copy, free,
 * so the value may be a ring slot or the variable's own buffer. A null
 * value assigns the empty text. */
void rt_assign(char **var, const char *value);

/* Joins texts into a temporary; the list ends with the first null after the
 * first argument (a null first argument counts as empty). When memory for
 * the join runs out the result is the empty text. */
char *rt_concat(const char *first, ...) __attribute__((sentinel));

/* A number as text in a 32-byte temporary: "%ld" when whole, else "%.10g";
 * every NaN is "nan". */
const char *rt_str(double x);

/* A new heap text with the first n bytes of `text` (caller frees); null for
 * a null text. Not a ring result. */
char *rt_strndup(const char *text, long n);

/* An owned array of owned texts. */
struct rt_text_array {
    char **items;
    long count;
};

/* Splits `text` at every `delim` into `target` (freeing what it held);
 * empty fields are kept, a trailing one too. Returns the element count,
 * 0 for a null or empty text; the NUL delimiter gives the whole text. */
long rt_split(const char *text, char delim, rt_text_array *target);

/* Frees every element and the array itself; leaves it empty. */
void rt_free_array(rt_text_array *array);

/* ---- errors, checked sections, signals, end ---------------------------- */

/* The message of `code` in a static 512-byte buffer, with errno's or the
 * loader's text appended where the code asks for it. */
const char *rt_err_message(int code);

/* Sets rt_error, writes the code's message and a newline to standard error
 * and exits with the code. Used by runtime operations in checked mode. */
[[noreturn]] void rt_raise(int code);

/* An error site in the program's own code: sets rt_error; when rt_trap is 0
 * it reports and exits as rt_raise does, otherwise it returns and the
 * caller continues at its catch target. */
void rt_fail(int code);

/* Checks on, crash signals to their default action. */
void rt_enter_checked(void);
/* Checks off, rt_on_signal installed for the four crash signals. */
void rt_leave_checked(void);

/* Installs rt_on_signal for SIGILL, SIGABRT, SIGFPE and SIGSEGV. */
void rt_install_signals(void);

/* Crash-signal handler: writes the signal's fixed text to standard error and
 * exits with the signal number. */
[[noreturn]] void rt_on_signal(int sig);

/* Ends the program with status 0, flushing the standard streams. */
[[noreturn]] void rt_end(void);

/* ---- stops (rt_stops.cpp) ------------------------------------------------- */

/* Makes SIGINT, SIGTERM and SIGHUP (and SIGPIPE with `with_pipe`) stop the
 * program: every command and worker that runs is stopped (rt_stops_track),
 * the directory that rt_stops_remove names is removed, and the program ends
 * by that signal (status 128 + its number). SIGINT ignored when the
 * program started (a background job of a script) stays ignored. Sets
 * rt_own_group. Installed with sigaction; a later call adds SIGPIPE only. */
void rt_stops_catch(int with_pipe);

/* Names the directory (of this process) to remove with everything in it
 * when the program stops or ends through exit; null or "" names none. A
 * forked child never removes its parent's directory. */
void rt_stops_remove(const char *dir);
/* Names the directory that holds the one rt_stops_remove named: it goes
 * too, when that leaves it empty, and so does it when rt_stops_remove
 * later names none (the caller having removed the directory itself). Each
 * rt_stops_remove forgets it; null or "" names none. */
void rt_stops_remove_parent(const char *dir);

/* The children the stop handler stops. */
enum rt_child_kind {
    RT_CHILD_WORKER, /* a worker: it gets the signal itself and is waited for */
    RT_CHILD_GROUP,  /* a command's process group: stopped with kill(-pid) */
};
/* A child for the stop handler, of `kind`. Untracked once it has been
 * reaped. */
void rt_stops_track(pid_t pid, rt_child_kind kind);
void rt_stops_untrack(pid_t pid);

/* In a forked child: forgets the parent's children, directory and note,
 * which are the parent's to stop, remove and say. */
void rt_stops_after_fork(void);

/* A line (with its newline) that the stop handler writes to standard error
 * when a stop ends the program, such as how far a batch got; null or ""
 * for none. */
void rt_stops_note(const char *text);

/* Removes the directory `dir` with everything in it (eight levels of
 * subdirectories at most), links removed, never followed; 0, or the errno
 * of what could not be removed. Async-signal-safe. */
int rt_remove_tree(const char *dir);

/* Holds the stop signals off while it lives; a stop that comes meanwhile
 * acts when it ends. For the short steps that a stop must not cut in two:
 * making a directory and noting its name, publishing a file, starting a
 * worker. */
struct rt_stops_held {
    sigset_t before;
    rt_stops_held();
    ~rt_stops_held();
};

/* ---- text functions ------------------------------------------------------ */

/* The first (rt_left) or last (rt_right) n bytes in a temporary; the text
 * itself when n is negative or beyond its length, null for null. */
const char *rt_left(const char *text, long n);
const char *rt_right(const char *text, long n);
/* n bytes from position p; n < 0 means the rest of the text. */
const char *rt_mid(const char *text, long p, long n);
/* 1-based position of `pattern` at or after `start`, 0 if none. */
long rt_instr(const char *text, const char *pattern, long start);
/* Position found searching from the end (start counts from the end). */
long rt_instrrev(const char *text, const char *pattern, long start);
/* Trims "\r\n\t " from both ends. */
const char *rt_chop(const char *text);
/* Every occurrence of `pattern` replaced, left to right, no overlap. */
const char *rt_replace(const char *text, const char *pattern, const char *replacement);
/* "%X" of a 32-bit value. */
const char *rt_hex(int32_t value);
/* Reads hexadecimal ("%X"); 0 when nothing parses (code 5 when checked). */
uint32_t rt_hex_value(const char *text);
/* One-byte text of the code's low 8 bits; code 0 gives the empty text. */
const char *rt_chr(int code);
/* The fields of local time (rt_time_fields.def). */
enum rt_time_part {
#define RT_TIME_FIELD(number, name, format) name = number,
#include "runtime/rt_time_fields.def"
#undef RT_TIME_FIELD
};
/* Field `field` (1..7, rt_time_part) of local time; 0 for another number. */
long rt_time_field(time_t t, int field);
/* Zero-filled block of n bytes (caller frees), null for 0 (code 6 when checked). */
void *rt_alloc(size_t n);
/* 1 if `address` is not readable memory (null included), else 0. */
int rt_bad_pointer(const void *address);

/* ---- shell commands, files, environment -------------------------------- */

/* The exit status of the last command run by rt_exec or rt_system (or
 * collected by rt_exec_finish): its exit
 * code 0..255, 128 + N when signal N ended it, -1 when it could not be
 * started (or its status could not be had). 0 before the first command; a
 * null command of rt_system leaves it as it was. */
extern int rt_status;
/* Why the last command that rt_exec or rt_system tried to start could not
 * be started (the errno of the pipe or the spawn: E2BIG, EMFILE, ...), 0
 * when it started. */
extern int rt_start_error;

/* Runs `cmd` through the shell and returns its standard output, as written,
 * in a temporary; sets rt_status. Standard input is at end of file;
 * standard error is not redirected. Unchecked failures give the empty text
 * or what was read. */
const char *rt_exec(const char *cmd);
/* Starts `cmd` as rt_exec does and returns at once with a handle (1 and
 * up) for rt_exec_finish; 0 when it could not start (code 29 when checked).
 * The command runs meanwhile; its output waits in its pipe (room for about
 * 1 MiB, beyond that the command waits to be read). Every handle is to be
 * finished once: the shell is reaped and the pipe closed only there. */
int rt_exec_start(const char *cmd);
/* Collects a started command: reads its standard output to end of file
 * into a temporary, waits for it and sets rt_status, as rt_exec does. A
 * handle of 0, or one unknown or already finished, gives the empty text and
 * rt_status -1. */
const char *rt_exec_finish(int handle);
/* Runs `cmd` through the shell without capture and sets rt_status; its
 * streams are ours. Null does nothing. */
void rt_system(const char *cmd);
/* Starts the program at `path` (argv[0] first, a null pointer last) in the
 * background, without a shell: its three streams on /dev/null, in a
 * process group of its own, which the stop handler stops with the other
 * commands and this process's exit stops too (SIGTERM, then SIGKILL a
 * moment later). `death_signal` reaches it when the calling thread ends in
 * any way, a SIGKILL of the process too (PR_SET_PDEATHSIG): call it from
 * the main thread. One that ends is reaped at once (a SIGCHLD handler of
 * ours, which calls the one it found after it). The pid, or -1 with errno
 * set (EAGAIN with 64 of them running). */
pid_t rt_start_background(const char *path, char *const argv[], int death_signal);
/* Off (0) by default: commands share the caller's process group, as
 * system() runs them. rt_stops_catch sets it: rt_exec and rt_system then
 * start each shell in a new process group of its own, with the stop
 * signals held off until the group is tracked (rt_stops_track), so that a
 * stop ends every command that runs, a pipeline's every process included;
 * the group is untracked when its shell is reaped. */
extern int rt_own_group;
/* Quotes `value` as one literal shell word, in a temporary: 'it'\''s'. */
const char *rt_quote(const char *value);
/* The variable's value, or the empty text when unset. */
const char *rt_getenv(const char *name);
/* The working directory in a 512-byte temporary, or null. */
const char *rt_cwd(void);
/* 1 if stat succeeds (links followed), else 0. */
int rt_file_exists(const char *path);
/* The file type codes (rt_file_types.def). */
enum rt_file_kind {
#define RT_FILE_TYPE(code, name, mode) name = code,
#include "runtime/rt_file_types.def"
#undef RT_FILE_TYPE
};
/* The rt_file_kind of `path` (links followed): RT_FILE_OTHER for anything
 * else, a null path or one that cannot be examined. */
int rt_file_type(const char *path);
/* mkdir -p with mode 0755; 0 or the errno of the failing step. */
int rt_make_dir(const char *path);
/* "sysname machine" from uname, in a 512-byte temporary. */
const char *rt_os_name(void);

/* ---- files, lines and workers (rt_files.cpp) ---------------------------- */

/* The whole file at `path` (links followed) into *into; false when it
 * cannot be opened or read (errno says why). */
bool rt_read_file(const std::string &path, std::string *into);
/* True when `path` is a directory (links followed). */
bool rt_is_dir(const std::string &path);
/* The lines of `text` without their newlines; a last line without one is
 * a line too, and a text that ends in a newline has no empty line after
 * it. */
std::vector<std::string> rt_lines(const std::string &text);
/* fork() for a worker that must not outlive its parent: in the child, the
 * parent's death sends it SIGTERM (a parent already gone ends it at once,
 * status 128 + SIGTERM) and the parent's stops are forgotten
 * (rt_stops_after_fork). Returns as fork does. */
pid_t rt_fork_worker(void);

/* ---- associative arrays -------------------------------------------------- */

/* A record: an owned key copy and one value word. */
struct rt_assoc_int_record {
    char *key;
    intptr_t value;
};
struct rt_assoc_text_record {
    char *key;
    char *value; /* owned; null until a value is stored */
};
/* Unsorted vectors, put in order before every search; never shrink. */
struct rt_assoc_int {
    rt_assoc_int_record *records;
    long count;
};
struct rt_assoc_text {
    rt_assoc_text_record *records;
    long count;
};

/* Sorts, then bisects; the record or null. Valid until the next operation. */
rt_assoc_int_record *rt_assoc_find(rt_assoc_int *array, const char *key);
rt_assoc_text_record *rt_assoc_find(rt_assoc_text *array, const char *key);
/* Appends a record with a copy of `key` and value 0 / no text. */
rt_assoc_int_record *rt_assoc_add(rt_assoc_int *array, const char *key);
rt_assoc_text_record *rt_assoc_add(rt_assoc_text *array, const char *key);
/* The value, or 0 / the empty text when there is no record. */
intptr_t rt_assoc_lookup(rt_assoc_int *array, const char *key);
const char *rt_assoc_lookup(rt_assoc_text *array, const char *key);
/* Find, add when missing, store (text values are copied). */
void rt_assoc_set(rt_assoc_int *array, const char *key, intptr_t value);
void rt_assoc_set(rt_assoc_text *array, const char *key, const char *value);
