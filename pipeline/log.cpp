/* log.cpp - the save-log line, written by Save and read back by
 * tazra-render: the saved logo's path and twelve fields, each a "|", its
 * label and its value, and after them the fields of log_extras.def
 * whose settings differ from their defaults. The fields, their labels and
 * the settings they hold stand once in log_fields.def and
 * log_extras.def; here are the writer and the reader of each kind of
 * field, which the line's writer and reader expand the rows into.
 *
 * Start at app_log_line; app_log_read is its inverse for every text the
 * window can hold (one line, any characters but a newline).
 */
#include "pipeline/pipeline.h"

#include "runtime/rt_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char *const app_log_labels[] = {
#define APP_LOG_FIELD(id, label, kind, setting) label,
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
};

namespace {

/* The labels of the twelve fields as the line carries them, with their "|". */
const char *const labels[] = {
#define APP_LOG_FIELD(id, label, kind, setting) "|" label,
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
};

/* The labels of the fields after the twelve, without their "|", from
 * APP_LOG_FIELD_COUNT on. */
const char *const extra_labels[] = {
#define APP_LOG_EXTRA(id, label) label,
#include "pipeline/log_extras.def"
#undef APP_LOG_EXTRA
};
const int first_extra = APP_LOG_FIELD_COUNT;
const int extra_count = APP_LOG_LAST_FIELD - first_extra;

std::string number(long v) { return rt_str(static_cast<double>(v)); }

/* The field's name as a message gives it: log field "Font: ". */
std::string what(int f)
{
    const char *label = f < APP_LOG_FIELD_COUNT ? app_log_labels[f] : extra_labels[f - first_extra];
    return app_fill(_("log field \"%s\""), {label});
}

/* The fields after the twelve of `logo`'s settings, each with its "|":
 * those whose setting differs from its default. */
std::string extra_fields(const app_settings_record &s)
{
    const app_settings_record &d = app_default_settings();
    std::string value[extra_count];
    if (s.use_outline)
        value[APP_LOG_OUTLINE - first_extra] = app_str(s.outline_color);
    /* a record that never held the setting (all zero) holds no value of it */
    if (s.outline_width != d.outline_width && s.outline_width >= app_outline_width_min &&
        s.outline_width <= app_outline_width_max)
        value[APP_LOG_OUTLINE_WIDTH - first_extra] = number(s.outline_width);
    if (s.letter_spacing != d.letter_spacing)
        value[APP_LOG_SPACING - first_extra] = number(s.letter_spacing);
    std::string fields;
    for (int k = 0; k < extra_count; k++)
        if (!value[k].empty())
            fields += "|" + std::string(extra_labels[k]) + value[k];
    return fields;
}

/* Takes the fields after the twelve off the end of `line` into `value`
 * (the values of those it holds, `present` set): each "|" segment at the
 * end that begins with one of their labels, each label once. What comes
 * before them is the line of twelve fields it always was. */
void take_extra_fields(std::string *line, std::string value[], bool present[])
{
    for (int k = 0; k < extra_count; k++)
        present[k] = false;
    for (;;) {
        size_t bar = line->rfind('|');
        if (bar == std::string::npos)
            return;
        int found = -1;
        for (int k = 0; k < extra_count && found < 0; k++)
            if (!present[k] && line->compare(bar + 1, strlen(extra_labels[k]), extra_labels[k]) == 0)
                found = k;
        if (found < 0)
            return;
        value[found] = line->substr(bar + 1 + strlen(extra_labels[found]));
        present[found] = true;
        line->resize(bar);
    }
}

/* The fields after the twelve into the settings (a field the line does
 * not hold gives its setting's default), but those whose bit is set in
 * `keep`. */
std::string read_extra_fields(const std::string value[], const bool present[], app_settings_record *s, unsigned keep)
{
    const app_settings_record &d = app_default_settings();
    auto taken = [&](int f) { return (keep >> f) & 1u; };
    auto at = [](int f) { return f - first_extra; };
    std::string why, v;
    if (!taken(APP_LOG_OUTLINE)) {
        s->use_outline = present[at(APP_LOG_OUTLINE)] && value[at(APP_LOG_OUTLINE)] != "none";
        if (s->use_outline) {
            if (!(why = app_check_color(value[at(APP_LOG_OUTLINE)], what(APP_LOG_OUTLINE), &v)).empty())
                return why;
            rt_assign(&s->outline_color, v.c_str());
        }
    }
    struct number_field {
        int field;
        long *into, fallback, min, max;
    };
    for (number_field n :
         {number_field{APP_LOG_OUTLINE_WIDTH, &s->outline_width, d.outline_width, app_outline_width_min,
                       app_outline_width_max},
          number_field{APP_LOG_SPACING, &s->letter_spacing, d.letter_spacing, app_spacing_min, app_spacing_max}}) {
        if (taken(n.field))
            continue;
        *n.into = n.fallback;
        if (present[at(n.field)] &&
            !(why = app_check_number(value[at(n.field)], what(n.field), n.min, n.max, n.into)).empty())
            return why;
    }
    return "";
}

/* The value of a field of each kind (log_fields.def) in the line of
 * `logo`, from its setting. */
std::string write_size(const app_logo_record &logo, long)
{
    return app_str(logo.size_text) + " (" + app_str(logo.image_size) + ")";
}
std::string write_text(const app_logo_record &logo, const char *) { return app_str(logo.rendered_text); }
std::string write_name(const app_logo_record &, const char *v) { return app_str(v); }
std::string write_color(const app_logo_record &, const char *v) { return app_str(v); }
std::string write_flag(const app_logo_record &, long v) { return number(v); }
std::string write_light(const app_logo_record &, const char *v) { return app_str(v); }
std::string write_compose(const app_logo_record &, const char *v) { return app_str(v); }
std::string write_effect(const app_logo_record &, const char *v) { return app_str(v); }

} // namespace

std::string app_log_line(const std::string &path, const app_logo_record &logo)
{
    const app_settings_record &s = logo.inputs;
    bool made = !app_str(logo.size_text).empty();
    std::string value[APP_LOG_FIELD_COUNT];
    if (made) {
#define APP_LOG_FIELD(id, label, kind, setting) value[id] = write_##kind(logo, s.setting);
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
    } else {
        value[APP_LOG_SIZE] = " ()"; /* the start image: nothing made it */
    }
    /* root's saved logos are logged by their names alone */
    const std::string roots = "/root/tazra/";
    std::string line = path.rfind(roots, 0) == 0 ? path.substr(roots.size()) : path;
    for (int f = 0; f < APP_LOG_FIELD_COUNT; f++)
        line += labels[f] + value[f];
    if (made)
        line += extra_fields(s);
    return line + "\n";
}

namespace {

/* Finds the fields of a log line (without its line end): the start of
 * each label in `pos`. The empty text, or why the line is none. */
std::string locate_fields(const std::string &line, size_t pos[APP_LOG_FIELD_COUNT])
{
    pos[APP_LOG_SIZE] = line.find(labels[APP_LOG_SIZE]);
    if (pos[APP_LOG_SIZE] == std::string::npos)
        return app_fill(_("not a line of the save log (no \"%s\" field): '%s'"), {app_log_labels[APP_LOG_SIZE], app_shown(line)});
    pos[APP_LOG_TEXT] = line.find(labels[APP_LOG_TEXT], pos[APP_LOG_SIZE] + strlen(labels[APP_LOG_SIZE]));
    if (pos[APP_LOG_TEXT] == std::string::npos)
        return app_fill(_("the log line has no \"%s\" field"), {app_log_labels[APP_LOG_TEXT]});
    size_t text_start = pos[APP_LOG_TEXT] + strlen(labels[APP_LOG_TEXT]);
    size_t limit = line.size();
    for (int f = APP_LOG_EFFECT; f >= APP_LOG_FONT; f--) {
        size_t n = strlen(labels[f]);
        size_t at = limit >= n ? line.rfind(labels[f], limit - n) : std::string::npos;
        if (at == std::string::npos || at < text_start)
            return app_fill(_("the log line has no \"%s\" field"), {app_log_labels[f]});
        pos[f] = at;
        limit = at;
    }
    return "";
}

/* The reader of a field of each kind (log_fields.def): `value` (the
 * field `what` names) checked, into its setting `into` of the logo's
 * inputs; the empty text, or why the value is bad. */
std::string read_size(const std::string &value, const std::string &what, app_logo_record *logo, long *)
{
    size_t open = value.find(" (");
    std::string requested = value.substr(0, open);
    long w = 0, h = 0;
    std::string why = app_check_size(requested, what, &w, &h);
    if (!why.empty())
        return why;
    app_set_size(&logo->inputs, w, h);
    rt_assign(&logo->size_text, requested.c_str());
    std::string shown = open == std::string::npos ? "" : value.substr(open + 2);
    if (!shown.empty() && shown.back() == ')')
        shown.pop_back();
    rt_assign(&logo->image_size, shown.c_str());
    return "";
}

std::string read_text(const std::string &value, const std::string &, app_logo_record *logo, char **into)
{
    rt_assign(into, value.c_str());
    rt_assign(&logo->rendered_text, *into);
    return "";
}

std::string read_name(const std::string &value, const std::string &, app_logo_record *, char **into)
{
    rt_assign(into, value.c_str());
    return "";
}

/* A checked value into its setting: `taken` (the value as the check
 * gives it) when the check, `why`, found nothing wrong; the reason. */
std::string take_checked(const std::string &why, char **into, const std::string &taken)
{
    if (why.empty())
        rt_assign(into, taken.c_str());
    return why;
}

std::string read_color(const std::string &value, const std::string &what, app_logo_record *, char **into)
{
    std::string color;
    return take_checked(app_check_color(value, what, &color), into, color);
}

std::string read_flag(const std::string &value, const std::string &what, app_logo_record *, long *into)
{
    return app_check_flag(value, what, into);
}

std::string read_light(const std::string &value, const std::string &what, app_logo_record *, char **into)
{
    std::string arrow;
    return take_checked(app_check_light(value, what, &arrow), into, arrow);
}

std::string read_compose(const std::string &value, const std::string &what, app_logo_record *, char **into)
{
    return take_checked(app_check_compose(value, what), into, value);
}

/* the effect's name must be one only with Extra on (read before it); the
 * window logs its combo box either way */
std::string read_effect(const std::string &value, const std::string &what, app_logo_record *logo, char **into)
{
    std::string why = take_checked(app_check_effect(value, what), into, value);
    return logo->inputs.use_extra ? why : "";
}

/* The kinds in the order a line's fields are read: of two bad values, the
 * message names the one of the kind read first. */
enum log_kind {
    kind_size, kind_text, kind_name, kind_color, kind_flag, kind_light, kind_compose, kind_effect, kind_count
};

const log_kind kinds[] = {
#define APP_LOG_FIELD(id, label, kind, setting) kind_##kind,
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
};

/* Field f's value into its setting of the logo, by its kind's reader. */
std::string read_field(int f, const std::string &value, app_logo_record *logo)
{
    app_settings_record &s = logo->inputs;
    switch (f) {
#define APP_LOG_FIELD(id, label, kind, setting)                                                                       \
    case id:                                                                                                           \
        return read_##kind(value, what(id), logo, &s.setting);
#include "pipeline/log_fields.def"
#undef APP_LOG_FIELD
    }
    return "";
}

} // namespace

bool app_log_no_logo(const std::string &text)
{
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::string extra[extra_count];
    bool present[extra_count];
    take_extra_fields(&line, extra, present);
    for (int k = 0; k < extra_count; k++)
        if (present[k])
            return false;
    size_t pos[APP_LOG_FIELD_COUNT];
    if (!locate_fields(line, pos).empty())
        return false;
    for (int f = 0; f < APP_LOG_FIELD_COUNT; f++) {
        size_t start = pos[f] + strlen(labels[f]);
        size_t end = f + 1 < APP_LOG_FIELD_COUNT ? pos[f + 1] : line.size();
        std::string value = line.substr(start, end - start);
        if (!(value.empty() || (f == APP_LOG_SIZE && value == " ()")))
            return false;
    }
    return true;
}

std::string app_log_read(const std::string &text, app_logo_record *logo, std::string *name, unsigned keep)
{
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    /* a file name or a text ends at a NUL for the system and ImageMagick:
     * what stands after it would be lost, or two lines would take one name */
    if (line.find('\0') != std::string::npos)
        return app_fill(_("the line holds a NUL byte (at byte %s), which no file name or text can hold"),
                        {std::to_string(line.find('\0') + 1)});
    std::string extra[extra_count];
    bool present[extra_count];
    take_extra_fields(&line, extra, present);
    size_t pos[APP_LOG_FIELD_COUNT];
    std::string why = locate_fields(line, pos);
    if (!why.empty())
        return why;
    std::string value[APP_LOG_FIELD_COUNT];
    for (int f = 0; f < APP_LOG_FIELD_COUNT; f++) {
        size_t start = pos[f] + strlen(labels[f]);
        size_t end = f + 1 < APP_LOG_FIELD_COUNT ? pos[f + 1] : line.size();
        value[f] = line.substr(start, end - start);
    }
    auto taken = [&](int f) { return (keep >> f) & 1u; };

    std::string path = line.substr(0, pos[APP_LOG_SIZE]);
    std::string file = path.substr(path.rfind('/') + 1);
    if (file.empty() || file == "." || file == "..")
        return app_fill(_("the log line records no file name: '%s'"), {app_shown(path, 1024)});
    *name = file;

    for (int k = 0; k < kind_count; k++)
        for (int f = 0; f < APP_LOG_FIELD_COUNT; f++)
            if (kinds[f] == k && !taken(f) && !(why = read_field(f, value[f], logo)).empty())
                return why;
    if (!(why = read_extra_fields(extra, present, &logo->inputs, keep)).empty())
        return why;
    const app_settings_record &s = logo->inputs;
    if (app_str(s.text).empty())
        return _("the log line records an empty text");
    if (app_str(s.font_name).empty())
        return _("the log line records no font");
    return "";
}

namespace {

/* Opens the log to append to it, for reading too where we may (to see its
 * last byte), without waiting. -1 with errno set on failure. */
int open_log(const std::string &log_file)
{
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = open(log_file.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) /* a log we may write but not read */
        fd = open(log_file.c_str(), O_WRONLY | flags, 0644);
    return fd;
}

/* True when the regular file open as `fd`, of `size` bytes, has a last
 * line without its newline (a hand edit that ended without one). A log we
 * cannot read is taken as whole. */
bool ends_in_part(int fd, off_t size)
{
    if (size <= 0)
        return false;
    char last = '\n';
    ssize_t n;
    while ((n = pread(fd, &last, 1, size - 1)) < 0 && errno == EINTR) {
    }
    return n == 1 && last != '\n';
}

} // namespace

std::string app_log_append(const std::string &log_file, const std::string &line)
{
    /* opened without waiting (a FIFO without a reader would hold Save up
     * for good), and written only when it is a regular file */
    std::string shown = app_shown(log_file, 1024);
    size_t slash = log_file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : log_file.substr(0, slash);
    fd_guard log(open_log(log_file));
    if (log.fd < 0 && errno == ENXIO) /* a FIFO that nobody reads, a socket */
        return app_fill(_("cannot write %s: it is no regular file"), {shown});
    if (log.fd < 0)
        return app_write_failure(app_fill(_("cannot open %s"), {shown}), dir, errno);
    struct stat st;
    if (fstat(log.fd, &st) != 0)
        return app_reason(app_fill(_("cannot open %s"), {shown}), errno);
    if (!S_ISREG(st.st_mode))
        return app_fill(_("cannot write %s: it is no regular file"), {shown});
    int flags = fcntl(log.fd, F_GETFL);
    if (flags < 0 || fcntl(log.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return app_reason(app_fill(_("cannot open %s"), {shown}), errno);
    /* a last line without its newline gets it first, so our line stands
     * on a line of its own and the one before it stays as it was */
    std::string text = ends_in_part(log.fd, st.st_size) ? "\n" + line : line;
    ssize_t w;
    do
        w = write(log.fd, text.data(), text.size());
    while (w < 0 && errno == EINTR);
    if (w == static_cast<ssize_t>(text.size()))
        return "";
    if (w < 0)
        return app_write_failure(app_fill(_("cannot write %s"), {shown}), dir, errno);
    /* where our bytes began: the rest failing, the log is cut back there */
    off_t start = lseek(log.fd, 0, SEEK_CUR) - w;
    size_t done = static_cast<size_t>(w);
    if (app_write_all(log.fd, text.data() + done, text.size() - done))
        return "";
    int error = errno;
    if (start >= 0) {
        int ignored = ftruncate(log.fd, start);
        (void)ignored;
    }
    return app_write_failure(app_fill(_("cannot write %s"), {shown}), dir, error);
}
