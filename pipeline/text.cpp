/* text.cpp - the helpers of text.h: texts from outside the program
 * (options, log lines, file names, ImageMagick's messages) made safe to
 * show, the UTF-8 reading that needs, shell quoting, the reasons of
 * failed system calls, console lines, real paths and the label: escape.
 *
 * Start at app_shown: every message that repeats such a value passes it
 * through there, so no terminal or log reader sees a control sequence, and
 * no value of megabytes floods a message.
 */
#include "pipeline/text.h"

#include "pipeline/i18n.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

std::string app_quote(const std::string &value) { return rt_quote(value.c_str()); }

std::string app_reason(const std::string &what, int error)
{
    /* TRANSLATORS: what failed, then the system's reason */
    return app_fill(_("%s: %s"), {what, strerror(error)});
}

std::string app_lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

void app_say(const std::string &label, const std::string &value)
{
    printf("%s%s\n", label.c_str(), value.c_str());
    fflush(stdout);
}

std::string app_in_dir(std::string dir, const std::string &name)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string app_on_path(const char *program)
{
    std::string search = rt_getenv("PATH");
    for (size_t start = 0;;) {
        size_t end = search.find(':', start);
        std::string dir = search.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string file = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        if (end == std::string::npos)
            return "";
        start = end + 1;
    }
}

std::string app_real_path_or_empty(const std::string &path)
{
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : "";
}

size_t app_utf8_at(const std::string &v, size_t i, uint32_t *cp)
{
    unsigned char c = static_cast<unsigned char>(v[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > v.size())
        return 0;
    uint32_t code = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
        unsigned char d = static_cast<unsigned char>(v[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (d & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    *cp = code;
    return len;
}

const char *const app_blank_text_message = N_("the text is blanks only: give the text of the logo");

bool app_is_invisible(uint32_t cp)
{
    struct span {
        uint32_t first, last;
    };
    static const span none[] = {
        {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
        {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const span &s : none)
        if (cp >= s.first && cp <= s.last)
            return true;
    return false;
}

bool app_is_blank_text(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(text, i, &cp);
        if (len == 0 || !app_is_invisible(cp))
            return false;
        i += len;
    }
    return true;
}

namespace {

/* Characters a message must not carry as they are: C0 and C1 controls,
 * DEL, and the marks that turn or break the terminal's line. */
bool unsafe_code(uint32_t cp)
{
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string app_shown(const std::string &value, size_t limit)
{
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < value.size(); chars++) {
        if (chars == limit) {
            out += "... (" + std::to_string(value.size()) + " bytes in all)";
            break;
        }
        uint32_t cp = 0;
        size_t len = app_utf8_at(value, i, &cp);
        if (len == 0 || unsafe_code(cp)) {
            const char *named = cp == '\n' ? "\\n" : cp == '\t' ? "\\t" : cp == '\r' ? "\\r" : nullptr;
            size_t n = len ? len : 1;
            if (len == 1 && named) {
                out += named;
            } else {
                for (size_t k = 0; k < n; k++) {
                    char hex[8];
                    snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(value[i + k]));
                    out += hex;
                }
            }
            i += n;
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else
            out.append(value, i, len);
        i += len;
    }
    return out;
}

std::string app_start_failure(void)
{
    int e = rt_start_error;
    if (e == E2BIG)
        return app_fill(_("the command line is too long for the system (one argument may hold %s bytes, all of "
                          "them %s): a text that long cannot be drawn"),
                        {std::to_string(32 * sysconf(_SC_PAGESIZE)), std::to_string(sysconf(_SC_ARG_MAX))});
    if (e == EMFILE || e == ENFILE)
        return app_fill(_("too many open files (%s)"), {strerror(e)});
    if (e == EAGAIN || e == ENOMEM)
        return app_fill(_("the system can start no more processes now (%s)"), {strerror(e)});
    return e ? strerror(e) : _("the reason is not known");
}

/* The label: reader interprets percent escapes ("%w", "%[fx:...]",
 * "%%"), backslash escapes ("\n", "\%", and a lone backslash is dropped),
 * the entities "&amp;", "&lt;" and "&gt;", a leading "@" (read the text from
 * a file) and a trailing "[...]" (a frame or size selection). Each of them
 * is turned into the escape that reads back as the typed characters. */
std::string app_label_literal(const char *label_text)
{
    std::string_view text = label_text ? label_text : "";
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    if (!out.empty() && out.front() == '@')
        out.insert(0, "\\");
    if (!out.empty() && out.back() == ']')
        out.insert(out.size() - 1, "\\");
    return out;
}

std::string app_fill(const char *text, std::initializer_list<std::string> words)
{
    std::string out;
    auto word = words.begin();
    for (const char *p = text; *p; p++) {
        if (p[0] == '%' && p[1] == 's' && word != words.end()) {
            out += *word++;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}
