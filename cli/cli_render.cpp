/* cli_render.cpp - one logo of tazra-render, batches of save-log lines, and
 * the chain's command lines printed.
 *
 * Start reading at cli_render. A logo is written only when it shows the
 * user's text: a text that does not fit, blanks only, a family that is not
 * installed, characters that no font has, a text that draws no ink or a
 * stage that failed end that logo with the reason, where the window would
 * show "Bad Font?" or a logo without the stage. The logo reaches its output as
 * cli_output.cpp writes it. cli_run_batch renders every line of a save log
 * with app_run_tasks, --jobs of them at once, with the files, the report
 * and the exit status of one line after the other.
 */
#include "cli/cli.h"
#include "pipeline/fonts.h"

#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

/* The record of the logo behind this process's result link: what the last
 * app_render made; and the logos of a batch's lines drawn ahead together,
 * which their app_render takes. */
app_logo_record last_logo;
std::vector<app_drawn_ahead> drawn_ahead;

/* Why `text` is no UTF-8, naming the first byte that is none; empty when
 * it is. */
std::string not_utf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t len = app_utf8_at(text, i, &cp);
        if (len == 0)
            return app_fill(_("the text is not UTF-8 at byte %s ('%s')"),
                            {std::to_string(i + 1), app_shown(text.substr(i, 4), 4)});
        i += len;
    }
    return "";
}

/* The checks of cannot_draw that run no command: the text is not blanks
 * only, the family is installed. */
std::string cannot_draw_at_once(const app_settings_record &s)
{
    std::string text = app_str(s.text), font = app_str(s.font_name);
    if (app_is_blank_text(text))
        return _(app_blank_text_message);
    if (app_is_font_header(font.c_str()))
        return _(app_font_header_error);
    if (app_listed_family(font).empty())
        return app_fill(_("the font family '%s' is not installed (tazra-render --list-fonts lists the families)"),
                        {app_shown(font)});
    return "";
}

/* Why the text of `s` cannot become the logo the user asked for, before
 * anything is drawn; empty when nothing speaks against it. Characters that
 * the family lacks are drawn from the fonts fontconfig falls back to, as
 * the window's preview draws them; those that no installed font has stop
 * the logo in app_render, as in the window. */
std::string cannot_draw(const app_settings_record &s)
{
    std::string why = cannot_draw_at_once(s);
    return why.empty() ? not_utf8(app_str(s.text)) : why;
}

/* Why the logo that app_render made is not the user's text; empty when it
 * is. */
std::string not_the_text(const app_settings_record &s)
{
    std::string text = app_str(s.text);
    if (text == app_str(last_logo.rendered_text))
        return "";
    std::string words = app_imagemagick_words(app_str(last_logo.font_error));
    std::string font = app_shown(app_str(s.font_name));
    return words.empty() ? app_fill(_("ImageMagick could not draw the text in the font family '%s'"), {font})
                         : app_fill(_("ImageMagick could not draw the text in the font family '%s': ImageMagick says "
                                      "\"%s\""),
                                    {font, app_shown(words)});
}

/* A settings record that frees its texts when the last task holding it is
 * done with it. */
std::shared_ptr<app_settings_record> shared_copy(const app_settings_record &from)
{
    std::shared_ptr<app_settings_record> copy(new app_settings_record{}, [](app_settings_record *r) {
        app_clear_settings(r);
        delete r;
    });
    app_copy_settings(copy.get(), &from);
    return copy;
}

} // namespace

std::string cli_read_log_line(const std::string &line, unsigned given, app_settings_record *settings,
                              std::string *name)
{
    app_logo_record logo = {};
    app_copy_settings(&logo.inputs, settings);
    std::string why = app_log_read(line, &logo, name, given);
    if (why.empty())
        app_copy_settings(settings, &logo.inputs);
    app_clear_logo(&logo);
    return why;
}

app_render_options cli_render_options(const std::string &target)
{
    app_render_options o;
    o.keeps_stages = false;
    o.shell_tools = false;
    o.ahead = &drawn_ahead;
    o.recipe_name = target.empty() ? "" : cli_recipe_name(target);
    return o;
}

std::string cli_recipe_name(const std::string &target)
{
    return target == "-" ? app_stage_names[APP_STAGE_RESULT] : target;
}

std::string cli_make_logo(const app_settings_record &s, const std::string &target, std::string *made)
{
    std::string why = cannot_draw(s);
    if (!why.empty()) {
        app_task_reason_holds();
        return why;
    }
    const app_render_options o = cli_render_options(target);
    why = app_render(s, o, &last_logo);
    if (!why.empty())
        return why;
    *made = app_real_path(app_stage_file(APP_STAGE_RESULT), APP_REAL_CANONICAL, o.shell_tools);
    app_report_image_size(o, &last_logo);
    /* a stage that failed is the failure of the logo: nothing is shown
     * here without it */
    if (!app_str(last_logo.note).empty())
        return app_note_as_failure(app_str(last_logo.note));
    return not_the_text(s);
}

namespace {

/* The logo file `source` in the format that `target` asks for, in *file:
 * the file itself for a PNG, else exported into the stage directory. The
 * empty text, or why not. */
std::string in_format(const std::string &source, const std::string &target, const std::string &background,
                      std::string *file)
{
    std::string coder;
    std::string why = cli_output_format(target, &coder);
    *file = source;
    if (why.empty() && coder != "PNG") {
        *file = app_stage_path(("export." + coder).c_str());
        why = cli_export(source, coder, background, *file);
    }
    return why;
}

} // namespace

std::string cli_deliver(std::string source, const std::string &target, int stdout_fd,
                        const std::string &background)
{
    std::string file;
    std::string why = in_format(source, target, background, &file);
    return why.empty() ? cli_write_output(file, target, stdout_fd) : why;
}

namespace {

/* The names a batch gave its lines, and for each logged name that came
 * again the number to try next: every number below it gives a name that
 * is taken, so each line finds its name in a few tries however often the
 * name comes. */
struct batch_names {
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, int> next;
};

/* The name of a line that logged `logged`: the name itself when no line
 * before took it, else the first of its -2, -3 ... (app_numbered_name)
 * that none took, in line order, as Save numbers the names of one second.
 */
std::string free_name(batch_names *names, const std::string &logged)
{
    auto next = names->next.find(logged);
    int n = next == names->next.end() ? 1 : next->second;
    std::string name = app_numbered_name(logged, n);
    while (names->taken.count(name))
        name = app_numbered_name(logged, ++n);
    names->taken.insert(name);
    /* a name taken at its first try needs no number kept (most names
     * come once) */
    if (n > 1)
        names->next[logged] = n + 1;
    return name;
}

/* Makes `t` the task of the save log line `text` (its number already in
 * t.number): a line without a logo (code -1), a line that does not read
 * (code CLI_EXIT_BAD_VALUE, its error), or the worker's body that makes the logo, whose
 * settings go to *settings. Returns the output the line is written to,
 * its name numbered past those in `names`; empty for a line that makes
 * nothing. */
std::string batch_task(const cli_command_line &base, const std::string &dir, const std::string &text,
                       batch_names *names, app_task *t, std::shared_ptr<app_settings_record> *settings)
{
    if (app_log_no_logo(text)) { /* an older version logged a Save before any Create */
        t->code = -1;
        return "";
    }
    auto line = shared_copy(base.settings);
    std::string logged;
    t->error = cli_read_log_line(text, base.given, line.get(), &logged);
    if (!t->error.empty()) {
        t->code = CLI_EXIT_BAD_VALUE;
        return "";
    }
    cli_take_listed_family(line.get());
    std::string name = free_name(names, logged);
    /* the family is looked up here, once, and every worker started after
     * it knows the answer */
    app_know_family(line->font_name);
    /* the worker makes the logo and hands it over in our work
     * directory; only this process writes the outputs, in line order,
     * so a batch stopped or killed writes nothing after its last line */
    std::string handed = app_stage_path(("line-" + std::to_string(t->number) + ".png").c_str());
    std::string target = app_in_dir(dir, name);
    /* the recipe names the output the logo is written to */
    t->body = [line, handed, target] {
        std::string made;
        std::string why = cli_make_logo(*line, target, &made);
        if (why.empty() && rename(made.c_str(), handed.c_str()) != 0)
            why = app_reason(_("the logo could not be handed over"), errno);
        return why;
    };
    t->forget = [handed] { unlink(handed.c_str()); };
    *settings = line;
    return target;
}

/* Standard input, a line at a time, read without a stream's buffer in
 * between, so that whether another line is there can be told without
 * waiting for it. */
struct line_input {
    std::string buffer;
    bool ended = false;
};

/* Reads more of standard input into the buffer, waiting for it; false at
 * its end (or when it cannot be read). */
bool read_more(line_input *in)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            in->buffer.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        in->ended = true;
        return false;
    }
}

/* The next line of standard input, without its newline (the last one may
 * have none); false when there is none. */
bool next_line(line_input *in, std::string *line)
{
    size_t eol;
    while ((eol = in->buffer.find('\n')) == std::string::npos && !in->ended)
        read_more(in);
    if (eol == std::string::npos && in->buffer.empty())
        return false;
    *line = in->buffer.substr(0, eol);
    in->buffer.erase(0, eol == std::string::npos ? std::string::npos : eol + 1);
    return true;
}

/* True when next_line answers at once: a whole line is read, or its end,
 * or standard input has something to read. */
bool line_ready(const line_input &in)
{
    if (in.ended || in.buffer.find('\n') != std::string::npos)
        return true;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

/* The work the lines of a batch that share a worker do once: the logos of
 * those whose text may be drawn (cannot_draw's checks that need no
 * command) in one convert (app_render_together); each line's own body then
 * takes its logo from there, or, when it was not drawn, draws it itself. */
void draw_together(const std::map<long, std::shared_ptr<app_settings_record>> &lines,
                   const std::map<long, std::string> &targets, const std::vector<long> &numbers)
{
    std::vector<const app_settings_record *> group;
    std::vector<std::string> names; /* each logo's recipe names its output */
    for (long n : numbers) {
        auto line = lines.find(n);
        auto target = targets.find(n);
        if (line != lines.end() && target != targets.end() && cannot_draw_at_once(*line->second).empty()) {
            group.push_back(line->second.get());
            names.push_back(cli_recipe_name(target->second));
        }
    }
    app_render_together(group, names, cli_render_options(), last_logo, &drawn_ahead);
}

/* Tells the stop handler that a batch got past its line `number`. */
void note_line(long number)
{
    std::string note = cli_prefix +
                       app_fill(_("the batch stopped after line %s: the lines after it were not written"),
                                {std::to_string(number)}) +
                       "\n";
    rt_stops_note(note.c_str());
}

/* Writes the logo that batch line `number` handed over in `handed` to
 * `target` as cli_deliver does, then notes the line (note_line). The stops
 * are held from before the file can take its name until the note names
 * its line, so a stop never says that a line it wrote was not written; a
 * device or a FIFO, written in place (which may wait for its reader), is
 * written with the stops acting at once, as it takes no name. The empty
 * text, or why the logo was not written. */
std::string deliver_line(long number, const std::string &handed, const std::string &target,
                         const std::string &background)
{
    std::string file;
    std::string why = in_format(handed, target, background, &file);
    struct stat st;
    std::optional<rt_stops_held> held;
    if (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        held.emplace();
    if (why.empty())
        why = cli_write_output(file, target, -1);
    note_line(number);
    return why;
}

/* The line that says where a logo went. */
void say_written(const std::string &target)
{
    app_say("Wrote ", target == "-" ? "the logo to standard output" : app_shown(target, 1024));
}

/* What a batch owes its standard output until the PNGs it published one
 * after another are flushed and named, and their directories flushed,
 * all at once (pay_owed): the lines' outputs and their "Wrote" lines, in
 * order. The stops are held from the first of them to that report, so a
 * stop names no line whose file is not yet whole on disk under its name,
 * and says no line it wrote was not written. `files`: how many of the
 * texts are files owed; `failed`: the lines among them that could not
 * take their names, counted until the caller takes them. */
struct batch_owed {
    struct text {
        std::string text; /* a line's output, or a target written */
        long line = 0;    /* the line of a target, 0 for an output */
    };
    std::vector<text> texts;
    size_t files = 0;
    long failed = 0;
    std::optional<rt_stops_held> holding;
};

/* The most files a batch keeps owed (each holds a descriptor open). */
const size_t owed_most = 16;

/* Flushes and names the files owed, flushes their directories, then
 * prints what was owed: the "Wrote" line of each file named, the reason
 * of each that was not. */
void pay_owed(batch_owed *owed)
{
    if (owed->texts.empty())
        return;
    std::map<std::string, std::string> failed;
    for (auto &[target, why] : app_publish_finish())
        failed[target] = why;
    for (const auto &t : owed->texts) {
        auto why = t.line > 0 ? failed.find(t.text) : failed.end();
        if (why != failed.end()) {
            cli_complain(app_fill(_("line %s: %s"), {std::to_string(t.line), why->second}));
            owed->failed++;
        } else if (t.line > 0) {
            say_written(t.text);
        } else {
            fwrite(t.text.data(), 1, t.text.size(), stdout);
            fflush(stdout);
        }
    }
    owed->texts.clear();
    owed->files = 0;
    owed->holding.reset();
}

/* Settles batch line `t`: writes the logo its worker handed over to
 * `target` (deliver_line), or notes the line; says what became of it,
 * the "Wrote" line of a PNG given a name owed in `owed`. Returns the
 * line's exit status, -1 for a line without a logo. */
int settle_line(const app_task &t, const std::string &target, const std::string &background, batch_owed *owed)
{
    std::string error = t.error;
    /* a worker that a signal ended made no logo */
    int code = t.code >= APP_TASK_SIGNAL ? int(CLI_EXIT_NOT_MADE) : t.code;
    bool later = false;
    if (!t.out.empty())
        owed->texts.push_back({t.out, 0});
    if (code == CLI_EXIT_MADE) {
        /* a PNG that takes a name may wait; anything else (an export, a
         * device or a FIFO written in place) comes after what is owed,
         * with the stops acting */
        std::string coder;
        struct stat st;
        later = cli_output_format(target, &coder).empty() && coder == "PNG" &&
                (stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode));
        if (!later)
            pay_owed(owed);
        else if (!owed->holding)
            owed->holding.emplace();
        std::string handed = app_stage_path(("line-" + std::to_string(t.number) + ".png").c_str());
        error = deliver_line(t.number, handed, target, background);
        code = error.empty() ? CLI_EXIT_MADE : CLI_EXIT_NOT_MADE;
        unlink(handed.c_str());
    } else {
        note_line(t.number);
    }
    if (code == CLI_EXIT_MADE && later) {
        owed->texts.push_back({target, t.number});
        if (++owed->files >= owed_most)
            pay_owed(owed);
        return code;
    }
    pay_owed(owed);
    if (code == CLI_EXIT_MADE)
        say_written(target);
    if (t.code < 0)
        cli_complain(app_fill(_("no logo in line %s: it was saved before any Create; skipped"), {std::to_string(t.number)}));
    if (!error.empty())
        cli_complain(app_fill(_("line %s: %s"), {std::to_string(t.number), error}));
    return code;
}

/* Counts a batch line settled with `code` into the logos *made and the
 * batch's exit *status. */
void count_line(int code, long *made, int *status)
{
    if (code == CLI_EXIT_MADE)
        ++*made;
    else if (code > 0 && (code == CLI_EXIT_BAD_VALUE || *status == CLI_EXIT_MADE))
        *status = code; /* a line without a logo (code -1) makes nothing */
}

/* Takes back from *made the lines whose files could not take their names
 * when `owed` was last paid: each is a line not made. */
void count_failed(batch_owed *owed, long *made, int *status)
{
    for (; owed->failed > 0; owed->failed--) {
        --*made;
        count_line(CLI_EXIT_NOT_MADE, made, status);
    }
}

} // namespace

std::string cli_render(const app_settings_record &s, const std::string &target, int stdout_fd,
                       const std::string &background)
{
    std::string made;
    std::string why = cli_make_logo(s, target, &made);
    if (!why.empty() || target.empty())
        return why;
    why = cli_deliver(made, target, stdout_fd, background);
    if (why.empty())
        say_written(target);
    return why;
}

int cli_run_batch(const cli_command_line &base, const std::string &dir, long jobs)
{
    int status = CLI_EXIT_MADE;
    long number = 0, made = 0;
    batch_names names;
    std::map<long, std::string> targets; /* the output of each line on its way */
    /* the lines on their way that may share a worker: their logos may be
     * drawn in one convert */
    std::map<long, std::shared_ptr<app_settings_record>> sharing;
    auto together = [&sharing, &targets](const std::vector<long> &numbers) { draw_together(sharing, targets, numbers); };
    line_input input;

    auto next = [&](app_task &t) {
        std::string text;
        do {
            if (!next_line(&input, &text))
                return false;
            number++;
        } while (text.find_first_not_of(" \t\r") == std::string::npos);
        t.number = number;
        std::shared_ptr<app_settings_record> settings;
        std::string target = batch_task(base, dir, text, &names, &t, &settings);
        if (!target.empty())
            targets[number] = target;
        if (settings && app_drawn_together(*settings, cli_render_options())) {
            sharing[number] = settings;
            t.together = together;
        }
        return true;
    };
    rt_stops_note((std::string(cli_prefix) + _("the batch stopped before its first line was written") + "\n").c_str());
    batch_owed owed;
    app_publish_flush_later(true);
    auto pay = [&] {
        pay_owed(&owed);
        count_failed(&owed, &made, &status);
    };
    auto settle = [&](const app_task &t) {
        int code = settle_line(t, targets[t.number], base.background, &owed);
        targets.erase(t.number);
        sharing.erase(t.number);
        count_line(code, &made, &status);
        count_failed(&owed, &made, &status);
    };
    app_run_tasks(jobs, next, settle, [&input] { return line_ready(input); }, pay);
    pay();
    app_publish_flush_later(false);
    rt_stops_note(nullptr);
    if (number == 0 || (made == 0 && status == CLI_EXIT_MADE)) {
        cli_complain(_("--from-log - read no line of the save log from standard input"));
        return CLI_EXIT_BAD_VALUE;
    }
    return status;
}

std::string cli_print_commands(const app_settings_record &settings, const std::string &output,
                               const std::string &background, bool one)
{
    /* a logo in another format is made as a PNG and then written in it */
    std::string coder;
    std::string why = cli_output_format(output, &coder);
    std::string png = coder == "PNG" ? output : app_script_file(app_stage_names[APP_STAGE_RESULT]);
    std::vector<std::string> lines;
    if (why.empty())
        why = one ? app_one_commands(settings, png, &lines) : app_chain_commands(settings, png, &lines);
    if (!why.empty())
        return why;
    if (coder != "PNG")
        lines.push_back(cli_export_command(png, coder, background, output));
    for (const std::string &l : app_script_lines(lines))
        printf("%s\n", l.c_str());
    fflush(stdout);
    return "";
}

void cli_print_fonts(void)
{
    printf("%s%s", app_font_families().c_str(), app_generic_fonts);
    fflush(stdout);
}

long cli_cores(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 1;
}

void cli_know_families(void) { app_listed_family(app_font_header); }

void cli_take_listed_family(app_settings_record *s)
{
    std::string listed = app_listed_family(app_str(s->font_name));
    if (!listed.empty())
        rt_assign(&s->font_name, listed.c_str());
}
