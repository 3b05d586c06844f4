/* render.cpp - running the rendering chain: app_render turns the
 * settings into a PNG through the command lines of commands.cpp.
 *
 * Every character is drawn, or there is no logo: app_render refuses a
 * blank text and characters that no installed font has before anything
 * is drawn, and drew_nothing refuses a base image of no ink, whichever
 * reader (label:, pango:, the one command) drew it.
 *
 * Start reading at app_render. The stages are those app_plan_chain plans:
 * each reads the file the stage before it wrote and writes its own stage
 * file in the stage directory; at the end the result link there names the
 * last stage that was written. The base image and the effects run in one
 * convert where they can (render_in_one):
 * the same stage files and the same pixels, without a process and a PNG
 * decoding per stage; the staged chain, one command per stage, takes over
 * whenever that one command fails or says anything, and it is what names
 * the failing stage.
 *
 * A stage counts only when its command wrote its file anew (file_identity
 * before and after) and whole (it ends in the PNG's closing chunk), so a
 * failed command never passes off an older file, or the part of one that
 * a full disk let it write, as its result.
 */
#include "pipeline/pipeline.h"
#include "pipeline/fonts.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* One run of the chain: the logo it is making (the inputs it was started
 * on and what it made of them, which becomes the caller's record when a
 * logo stands behind the result link) and how it runs. */
struct chain {
    app_logo_record logo = {};
    const app_render_options &o;
    ~chain() { app_clear_logo(&logo); }
};

std::string stage(app_stage s) { return app_stage_file(s); }

/* True when the stage `s` writes the logo's file: the plan's last. */
bool writes_logo(const app_logo_record &logo, app_stage s) { return app_plan_chain(logo.inputs).back().writes == s; }

/* The recipe's operations for the command that writes the logo's file,
 * before its output; empty when the run writes none (or the stage `s` is
 * not the last). */
std::string recipe_before(const app_render_options &o, const app_logo_record &logo, app_stage s)
{
    return o.recipe_name.empty() || !writes_logo(logo, s) ? "" : app_recipe_ops(o.recipe_name, logo);
}

/* `out` with `before` (recipe_before) ahead of it. */
std::string with_before(const std::string &before, const std::string &out)
{
    return before.empty() ? out : before + " " + out;
}

/* What a stage file was before its command ran: existence, identity, the
 * time of its last change and its size. */
struct file_id {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {};
    off_t size = 0;
};

file_id file_identity(const std::string &path)
{
    file_id id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.mtime = st.st_mtim;
        id.size = st.st_size;
    }
    return id;
}

/* The width and height of the PNG at `path`, from its IHDR chunk; false
 * when it is no PNG. */
bool png_size(const std::string &path, unsigned long *width, unsigned long *height)
{
    unsigned char head[24];
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool read = fread(head, 1, sizeof head, f) == sizeof head;
    fclose(f);
    if (!read || memcmp(head + 1, "PNG", 3) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [&](int at) {
        return (unsigned long)head[at] << 24 | (unsigned long)head[at + 1] << 16 | (unsigned long)head[at + 2] << 8 |
               head[at + 3];
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

/* True when the PNG at `path` is one pixel wide and high (its IHDR). */
bool one_pixel(const std::string &path)
{
    unsigned long width = 0, height = 0;
    return png_size(path, &width, &height) && width == 1 && height == 1;
}

/* True when `path` now holds a whole PNG that is not the one recorded in
 * `before`: a new file, another inode, or a new modification time. */
bool written_anew(const file_id &before, const std::string &path)
{
    file_id after = file_identity(path);
    if (!after.exists || after.size == 0 || !app_whole_png(path))
        return false;
    if (!before.exists || before.dev != after.dev || before.ino != after.ino)
        return true;
    return before.mtime.tv_sec != after.mtime.tv_sec || before.mtime.tv_nsec != after.mtime.tv_nsec;
}

/* How the last command that rt_exec or rt_system ran ended, for a console
 * line: "convert exited 1", or "convert could not be started: " and why. */
std::string ended(const char *tool)
{
    if (rt_status < 0)
        return app_fill(_("%s could not be started: %s"), {tool, app_start_failure()});
    return app_fill(_("%s exited %s"), {tool, std::to_string(rt_status)});
}

/* True when what ImageMagick said is that it could not write its output:
 * a full disk, a quota, the file-size limit, a directory it may not
 * write. Such a failure is no font error. */
bool write_failed(const std::string &said)
{
    std::string lower = app_lower(said);
    for (const char *words :
         {"writeblob", "no space left", "disk quota", "file too large", "unable to open image", "unable to write"})
        if (lower.find(words) != std::string::npos)
            return true;
    return false;
}

/* A line of the console report: the label, and the value with every byte
 * from outside (paths, font names, what the commands said) made safe to
 * show. */
void console(const std::string &label, const std::string &value)
{
    app_say(label, app_shown(value, 1024));
}

/* Runs a stage's command with what it says on both its streams captured:
 * anything it said goes to the console, made safe to show (a command's own
 * streams never reach ours as they are), and is returned. rt_status tells
 * how it ended. */
std::string said_by(const std::string &cmd)
{
    std::string said = rt_exec(app_joined_command(cmd).c_str());
    int status = rt_status;
    if (said.size() > 1)
        console("CONVERT SAID:   ", rt_chop(said.c_str()));
    rt_status = status;
    return said;
}

/* Runs one stage command (said_by) and tells whether it wrote `out`;
 * what it said in *said. The file decides, not the exit status (which the
 * console line of a failed stage gives): ImageMagick exits 1 after a mere
 * warning with a whole new picture written (one of the distortions does),
 * and a command that exited 0 may have written nothing whole. */
bool run_stage(const std::string &cmd, const std::string &out, std::string *said = nullptr)
{
    file_id before = file_identity(out);
    std::string words = said_by(cmd);
    if (said)
        *said = words;
    return written_anew(before, out);
}

/* True when the file system that holds `dir` has no room left: under a
 * megabyte free, or no free inode. ImageMagick says only that it could
 * not write ("WriteBlob Failed"), both 6 and 7. */
bool no_room(const std::string &dir)
{
    struct statvfs fs;
    if (statvfs(dir.c_str(), &fs) != 0)
        return false;
    unsigned long long free_bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return free_bytes < (1ULL << 20) || (fs.f_files > 0 && fs.f_favail == 0);
}

/* Why a command that was to write `out` did not, in words that name the
 * cause: "no space left in <dir>" for a full disk, what ImageMagick said
 * otherwise ("ImageMagick says \"...\""), else how the command ended. */
std::string cause_of(const char *tool, const std::string &said, const std::string &out)
{
    if (rt_status < 0)
        return ended(tool);
    std::string dir = out.substr(0, out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
    if (dir.empty())
        dir = out.rfind('/') == 0 ? "/" : ".";
    std::string lower = app_lower(said);
    if (lower.find("no space left") != std::string::npos || (write_failed(said) && no_room(dir)))
        return app_no_space(app_shown(dir));
    std::string words = app_imagemagick_words(said);
    return words.empty() ? ended(tool) : app_fill(_("ImageMagick says \"%s\""), {app_shown(words)});
}

/* Records the first thing the logo lacks; later ones only go to the
 * console. */
void note(app_logo_record *logo, const std::string &reason)
{
    if (app_str(logo->note).empty())
        rt_assign(&logo->note, reason.c_str());
}

} // namespace

const char *const app_shown_without = N_("; the logo is shown without it");

std::string app_note_as_failure(const std::string &note)
{
    std::string tail = _(app_shown_without);
    bool shown = note.size() >= tail.size() && note.compare(note.size() - tail.size(), tail.size(), tail) == 0;
    return shown ? note.substr(0, note.size() - tail.size()) : note;
}

namespace {

/* True for the stages of the plan that are effects the flags select: the
 * 3D effect and the shadow. */
bool is_effect(const app_stage_plan &p) { return p.writes != APP_STAGE_BASE && p.writes != APP_STAGE_EXTRA; }

/* The name a stage file is written under until the whole command stood. */
std::string draft_name(const std::string &file)
{
    size_t slash = file.rfind('/') + 1;
    return file.substr(0, slash) + app_draft_prefix + file.substr(slash);
}

/* The draft of each stage file in `files`, none of them there yet. */
std::vector<std::string> drafts_of(const std::vector<std::string> &files)
{
    std::vector<std::string> drafts;
    for (const std::string &f : files) {
        drafts.push_back(draft_name(f));
        unlink(drafts.back().c_str());
    }
    return drafts;
}

/* The draft of one stage file. */
std::string draft_of(const std::string &file) { return drafts_of({file}).front(); }

/* The stage files the one command makes for `logo`, in their order, the
 * last one the logo: the stages of the plan that it draws. Without
 * o.keeps_stages only the logo's. */
std::vector<std::string> one_command_files(const app_logo_record &logo, const app_render_options &o)
{
    std::vector<std::string> files;
    for (const app_stage_plan &p : app_plan_chain(logo.inputs))
        if (p.in_one)
            files.push_back(stage(p.writes));
    if (!o.keeps_stages)
        files.erase(files.begin(), files.end() - 1);
    return files;
}

/* How the one command names its output `draft`, the draft of the logo's
 * file `last`: the extra effect's file as its own command writes it, in
 * the format and depth ImageMagick gives the picture; any other as a stage
 * file. */
std::string one_output(const std::string &last, const std::string &draft)
{
    return last == stage(APP_STAGE_EXTRA) ? app_quote(draft) : app_stage_output(draft);
}

/* True when the one command draws the logo (render_in_one): an effect is
 * on, and label: draws the text (a text for pango: takes the staged
 * chain). */
bool drawn_in_one(const app_logo_record &logo, const app_render_options &o)
{
    std::vector<app_stage_plan> plan = app_plan_chain(logo.inputs);
    bool effect = std::any_of(plan.begin(), plan.end(),
                              [](const app_stage_plan &p) { return p.in_one && p.writes != APP_STAGE_BASE; });
    return !o.staged && effect && !app_needs_pango(logo);
}

/* Forgets the logos drawn ahead, their files too. */
void forget_ahead(std::vector<app_drawn_ahead> *ahead)
{
    for (const app_drawn_ahead &a : *ahead)
        unlink(a.file.c_str());
    ahead->clear();
}

/* When a logo drawn ahead stands for `cmd`: gives its file the name
 * `draft` (*made: there is one), its point size in *pointsize, and forgets
 * it; true then. */
bool take_ahead(std::vector<app_drawn_ahead> *ahead, const std::string &cmd, const std::string &draft, bool *made,
                double *pointsize)
{
    if (!ahead)
        return false;
    for (auto a = ahead->begin(); a != ahead->end(); ++a)
        if (a->cmd == cmd) {
            bool refused = a->file.empty();
            bool taken = refused || rename(a->file.c_str(), draft.c_str()) == 0;
            *made = taken && !refused;
            *pointsize = a->pointsize;
            if (!refused)
                unlink(a->file.c_str());
            ahead->erase(a);
            return taken;
        }
    return false;
}

/* Steps 4 to 7 in one convert (app_one_command): the base image and the
 * effects the flags select, each working on the image in memory where the
 * staged chain reads the stage file back, the font named by its file where
 * that is the same face (app_font_argument). With options.keeps_stages
 * the stage files before the last are written from inside the command;
 * else only the logo is. The command writes drafts (app_draft_prefix);
 * only when it said nothing (0 or 1 characters, as for the base image
 * alone), ended with 0 and wrote every draft whole do the drafts take the
 * stage files' names, and *stood is set, with the logo's file in `last`.
 * Anything else (a font ImageMagick does not know, a stage that failed)
 * leaves every stage file as it was, for the staged chain, which tells the
 * font error and names the failing stage; a stage file that the result
 * link names never holds a picture of a run that did not stand. The empty
 * text, or why there is no logo at all (a text too long for the size). */
std::string render_in_one(chain &c, std::string *last, bool *stood)
{
    *stood = false;
    std::vector<std::string> files = one_command_files(c.logo, c.o);
    std::vector<std::string> drafts = drafts_of(files);
    std::vector<std::string> keep(drafts.begin(), drafts.end() - 1);
    const app_stage_plan drawn_last = app_plan_chain(c.logo.inputs).back();
    std::string before = drawn_last.in_one ? recipe_before(c.o, c.logo, drawn_last.writes) : "";
    std::string cmd = app_one_command(c.logo, app_font_argument(app_str(c.logo.im_font)), app_pointsize_probe, keep,
                                      with_before(before, one_output(files.back(), drafts.back())));
    double pointsize = -1;
    std::string said;
    bool made = false;
    /* a logo drawn ahead is drawn as this command draws it */
    if (!take_ahead(c.o.ahead, cmd, drafts.back(), &made, &pointsize)) {
        said = app_take_pointsize(rt_exec(app_joined_command(cmd).c_str()), &pointsize);
        made = said.size() <= 1 && rt_status == 0;
    }
    std::string too_long = app_too_small(c.logo, pointsize);
    made = made && too_long.empty();
    for (const std::string &d : drafts)
        made = made && app_whole_png(d);
    /* a logo of no ink does not stand: the staged chain tells why */
    made = made && !one_pixel(drafts.front()) && !one_pixel(drafts.back());
    for (size_t i = 0; i < files.size() && made; i++)
        made = rename(drafts[i].c_str(), files[i].c_str()) == 0;
    for (const std::string &d : drafts)
        unlink(d.c_str()); /* what is left of a command that did not stand */
    if (made)
        *last = files.back();
    *stood = made;
    return too_long;
}

/* Step 6 in the staged chain: each effect its own convert reading the stage
 * before it. A stage that fails ends the effects there, and the record says
 * the logo lacks it (and every later one). Returns false when one failed;
 * `last` is the last stage written. */
bool render_effects(chain &c, std::string *last)
{
    app_settings_record &s = c.logo.inputs;
    for (const app_stage_plan &p : app_plan_chain(s)) {
        if (!is_effect(p))
            continue;
        bool is_3d = p.writes == APP_STAGE_3D;
        std::string file = stage(p.writes), said;
        std::string before = recipe_before(c.o, c.logo, p.writes);
        std::string cmd = is_3d ? app_3d_command(c.logo, *last, file, before)
                                : app_shadow_command(c.logo, *last, file, before);
        if (!run_stage(cmd, file, &said)) {
            std::string what = is_3d ? "3D effect" : "shadow";
            console("STAGE FAILED:   ", what + (is_3d ? " (" + app_str(s.compose_method) + ")" : "") + ": " +
                                           ended("convert") + ", wrote no " + file);
            note(&c.logo, app_fill(is_3d ? _("the 3D effect failed: %s") : _("the shadow failed: %s"),
                                   {cause_of("convert", said, file)}) +
                              _(app_shown_without));
            if (is_3d)
                s.use_3d = 0;
            s.use_shadow = 0;
            return false;
        }
        *last = file;
    }
    return true;
}

/* True when the result link is a symbolic link that names `stage_file`
 * already (the last Create used the same flags): the link is a name, so it
 * names whatever file now stands there. */
bool links_to(const std::string &stage_file)
{
    char target[4096];
    ssize_t n = readlink(stage(APP_STAGE_RESULT).c_str(), target, sizeof target);
    return n > 0 && static_cast<size_t>(n) < sizeof target && stage_file == std::string(target, static_cast<size_t>(n));
}

/* Points the result link at `stage_file`, running ln only when it names
 * another file; the empty text, or why ln did not. */
std::string link_result(const std::string &stage_file, const app_render_options &o)
{
    if (links_to(stage_file) && rt_file_exists(stage_file.c_str()))
        return "";
    std::string out = app_point_link(stage_file, stage(APP_STAGE_RESULT), o.shell_tools);
    if (out.empty())
        return "";
    console("STAGE FAILED:   ", "result link: " + out);
    return app_fill(_("the result link could not be made: %s"), {out});
}

/* Why the base image failed, for the status label: a command that could
 * not be started (a text too long for one command line, too many open
 * files), or ImageMagick taken away after start-up, which shows only as
 * the shell's "not found" and which the font-error path would report as a
 * font problem. */
std::string base_failure(const std::string &otherwise)
{
    if (rt_status < 0)
        return app_fill(_("no new logo: convert could not be started: %s"), {app_start_failure()});
    /* ImageMagick opens its coders, fonts and caches as it goes: under a
     * tight limit of open files it ends at once without a word */
    struct rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 32)
        return app_fill(_("no new logo: too many open files for ImageMagick: this run may open %s at most (ulimit -n)"),
                        {std::to_string(files.rlim_cur)});
    if (!*rt_exec("command -v convert"))
        return _("no new logo: ImageMagick's convert cannot be found on the PATH any more");
    return otherwise;
}

/* The one check of the base image, whichever reader drew it (label:,
 * pango:, the one command): a text that put no ink on it, which -trim
 * leaves as one pixel of nothing, is no logo of the text. The empty text,
 * or the refusal that names the family and the text. */
std::string drew_nothing(const app_logo_record &logo, const std::string &file)
{
    if (!one_pixel(file))
        return "";
    console("STAGE FAILED:   ", "base text image: one pixel, no ink of the text");
    return app_draws_nothing(logo, {});
}

/* True when what convert said is about the font: it holds "font" in any
 * case, or the name of the font asked for. */
bool names_font(const std::string &said, const std::string &font)
{
    return app_lower(said).find("font") != std::string::npos || (!font.empty() && said.find(font) != std::string::npos);
}

/* Gives the base image's draft the stage file's name: the empty text, or why not. */
std::string take_draft(const std::string &draft, const std::string &tst)
{
    if (rename(draft.c_str(), tst.c_str()) == 0)
        return "";
    std::string why = app_reason(_("no new logo: the base text image could not be kept"), errno);
    unlink(draft.c_str());
    return why;
}

/* A pango: command that could not be made or drew nothing: the text is
 * left to label:, and the note says what the logo lacks then. */
void pango_failed(chain &c, const std::string &why)
{
    console("STAGE FAILED:   ", "base text image: " + why + "; label: draws it");
    note(&c.logo, _("the text is drawn without shaping or fallback fonts: ImageMagick's pango: reader drew nothing"));
}

/* The base image through ImageMagick's pango: reader (the command `cmd`
 * of app_base_command, fitting the text at `pointsize`), for a text that
 * label: would draw wrongly, into `draft`: *drawn when it wrote it. A
 * pango: command that drew nothing leaves the text to label: (pango_failed).
 * The empty text, or why there is no logo (the text is too long for the
 * size). */
std::string render_pango(chain &c, const std::string &cmd, double pointsize, const std::string &draft, bool *drawn)
{
    *drawn = false;
    std::string too_small = app_too_small(c.logo, pointsize);
    if (!too_small.empty())
        return too_small;
    unlink(draft.c_str());
    std::string said = rt_exec((cmd + " 2>&1").c_str());
    if (*rt_chop(said.c_str()) || rt_status != 0)
        console("PANGO:          ", rt_chop(said.c_str()) +
                                        (rt_status != 0 ? " (convert exited " + std::to_string(rt_status) + ")"
                                                        : std::string()));
    *drawn = written_anew(file_id{}, draft);
    if (!*drawn)
        pango_failed(c, "pango: wrote no " + stage(APP_STAGE_BASE));
    return "";
}

/* Step 5, the font-error path: the output of the base image's command
 * named the font (or made no image of the text), so "Bad Font?" is drawn in
 * the fallback font into `draft`. The empty text, or why not even that was
 * drawn. */
std::string render_bad_font(chain &c, const std::string &said, const std::string &draft)
{
    rt_assign(&c.logo.font_error, rt_chop(said.c_str()));
    /* the excerpt runs up to and including the first "font" */
    long p = rt_instr(said.c_str(), "font", 1);
    std::string excerpt = rt_chop(said.substr(0, p ? p + 3 : 3).c_str());
    console("FONTERROR:      ", excerpt);
    rt_assign(&c.logo.im_font, app_fallback_font().c_str());
    rt_assign(&c.logo.rendered_text, "Bad Font?");
    std::string cmd = app_label_command(c.logo, app_str(c.logo.im_font), "",
                                        with_before(recipe_before(c.o, c.logo, APP_STAGE_BASE), app_stage_output(draft)));
    unlink(draft.c_str());
    if (run_stage(cmd, draft))
        return "";
    console("STAGE FAILED:   ", "base text image: " + ended("convert") + ", wrote no " + stage(APP_STAGE_BASE) +
                                   ", not even with the font " + app_str(c.logo.im_font));
    return base_failure(
        app_fill(_("no new logo: ImageMagick could draw no text: %s"), {app_shown(app_imagemagick_words(said))}));
}

/* Step 4 and 5 through label:, with the font-error path: runs `cmd`
 * (app_label_command with the point-size probe) into `draft`, and gives
 * it the name `tst` when it stands. A text that label: fits at less than
 * app_min_pointsize is too long for the size: no logo. The font-error path
 * is taken when convert made no image (or one of nothing while it
 * complained), or when what it said names the font. Anything else it said
 * (an ImageMagick built as upstream builds it warns at every "convert"
 * that the command is deprecated) goes to the console, and the image
 * stands. The empty text, or why there is no base image. */
std::string render_label(chain &c, const std::string &cmd, const std::string &draft, const std::string &tst)
{
    double pointsize = -1;
    std::string out = app_take_pointsize(rt_exec(app_joined_command(cmd).c_str()), &pointsize);
    std::string why = app_too_small(c.logo, pointsize);
    if (why.empty())
        why = app_too_long(c.logo, out);
    if (!why.empty()) {
        unlink(draft.c_str());
        return why;
    }
    bool said = out.size() > 1;
    bool made = written_anew(file_id{}, draft);
    if (!made && (rt_status < 0 || write_failed(out))) { /* no font error: nothing could be written */
        std::string cause = cause_of("convert", out, draft); /* asked while what it wrote still stands */
        const std::string no_room_in = app_no_space("");
        bool full = cause.compare(0, no_room_in.size(), no_room_in) == 0;
        unlink(draft.c_str());
        console("STAGE FAILED:   ", "base text image: " + ended("convert") + ", wrote no " + tst +
                                       (said ? ": " + app_imagemagick_words(out) : std::string()));
        return base_failure(app_fill(_("no new logo: ImageMagick could not write the base text image: %s"),
                                     {full ? cause : app_shown(app_imagemagick_words(out))}));
    }
    /* A font that has none of the text's letters draws nothing: -trim
     * leaves one pixel (and says so). That is no image of the text: it is
     * refused, unless ImageMagick named the font, whose error the
     * font-error path shows. */
    bool font_error = said && names_font(out, app_str(c.logo.im_font));
    if (made && !font_error && !(why = drew_nothing(c.logo, draft)).empty()) {
        unlink(draft.c_str());
        return why;
    }
    if (made && one_pixel(draft))
        made = false;
    if (said && (!made || font_error))
        why = render_bad_font(c, out, draft);
    else if (made && said)
        console("CONVERT SAID:   ", rt_chop(out.c_str()));
    else if (!made) {
        console("STAGE FAILED:   ", "base text image: " + ended("convert") + ", wrote no " + tst);
        why = base_failure(_("no new logo: ImageMagick wrote no base text image"));
    }
    return why.empty() ? take_draft(draft, tst) : why;
}

/* Step 4 and 5: the base image (app_base_command: pango: for a text that
 * needs it, else label:), written as a draft and given the stage file's
 * name only when it stands; a pango: command that drew nothing leaves the
 * text to label:. The empty text, or why there is no base image. */
std::string render_base(chain &c)
{
    const std::string tst = stage(APP_STAGE_BASE), draft = draft_of(tst);
    const std::string font = app_str(c.logo.im_font);
    const std::string out = with_before(recipe_before(c.o, c.logo, APP_STAGE_BASE), app_stage_output(draft));
    std::string cmd;
    bool pango = false, drawn = false;
    double pointsize = -1;
    std::string why = app_base_command(c.logo, font, app_pointsize_probe, out, &cmd, &pango, &pointsize);
    if (!why.empty())
        pango_failed(c, why);
    why = pango ? render_pango(c, cmd, pointsize, draft, &drawn) : "";
    if (why.empty() && drawn)
        why = drew_nothing(c.logo, draft);
    if (!why.empty())
        unlink(draft.c_str());
    if (!why.empty() || drawn)
        return why.empty() ? take_draft(draft, tst) : why;
    if (pango)
        cmd = app_label_command(c.logo, font, app_pointsize_probe, out);
    unlink(draft.c_str());
    return render_label(c, cmd, draft, tst);
}

/* Step 2: the console report's head. */
void report_head(const chain &c)
{
    const app_settings_record &s = c.logo.inputs;
    printf("\n%s\n", app_dashes);
    console("GTK font name:  ", app_str(s.font_name));
    console("IM font name:   ", app_str(c.logo.im_font));
    console("Font color:     ", app_str(s.font_color));
    console("3Dcolor:        ", app_str(s.color_3d));
    console("Shadow color:   ", app_str(s.shadow_color));
}

/* Steps 1 to 3: the record of the logo made of `settings` (the
 * ImageMagick font, the size, the text and the shadow's offset, a light of
 * no arrow keeping that of `shown`, the logo the link names), the console
 * report's head, and the checks of the text that draw nothing. The empty
 * text, or why there is no logo. */
std::string start_run(chain &c, const app_settings_record &settings, const app_logo_record &shown)
{
    rt_assign(&c.logo.shadow_offset, shown.shadow_offset);
    if (app_is_blank_text(app_str(settings.text)))
        return _(app_blank_text_message);
    std::string why = app_prepare_logo(settings, &c.logo);
    if (!why.empty())
        return why;
    report_head(c);
    /* characters that no installed font has: no logo shows them */
    return app_undrawable(c.logo);
}

/* Steps 4 to 6: the base image and the effects, in one command when it
 * draws them all (a text for pango: takes the staged chain), and the
 * result link pointed at the last stage written. *complete when no effect
 * failed, *in_one when the one command drew them. The empty text, or why
 * there is no new logo (without the base image there is none). */
std::string run_chain(chain &c, bool *complete, bool *in_one)
{
    std::string last, why;
    if (drawn_in_one(c.logo, c.o)) {
        why = render_in_one(c, &last, in_one);
        if (!why.empty())
            return why;
    }
    if (!*in_one) {
        why = render_base(c);
        if (!why.empty())
            return why;
        last = stage(APP_STAGE_BASE);
        *complete = render_effects(c, &last);
    }
    return link_result(last, c.o);
}

/* Step 7: the extra effect works on whatever the link names now (the one
 * command drew it already where it could), recorded in *logo; a failure
 * is the logo's note. */
void run_extra(const chain &c, bool complete, bool in_one, app_logo_record *logo)
{
    const app_stage_plan extra = app_plan_chain(c.logo.inputs).back();
    if (extra.writes != APP_STAGE_EXTRA || (in_one && extra.in_one))
        return;
    std::string name = app_str(c.logo.inputs.extra_effect);
    if (!complete) {
        console("STAGE SKIPPED:  ", "extra effect " + name + ": an earlier stage failed");
        logo->inputs.use_extra = 0;
        return;
    }
    std::string source = app_real_path(stage(APP_STAGE_RESULT), APP_REAL_CANONICAL, c.o.shell_tools);
    std::string why = app_render_extra(name, source, c.o, logo);
    if (!why.empty() && app_str(logo->note).empty())
        rt_assign(&logo->note, why.c_str());
}

} // namespace

std::string app_render(const app_settings_record &settings, const app_render_options &options, app_logo_record *logo)
{
    chain c{{}, options};
    std::string why = start_run(c, settings, *logo);
    bool complete = true, in_one = false;
    if (why.empty())
        why = run_chain(c, &complete, &in_one);
    if (!why.empty())
        return why;
    app_copy_logo(logo, &c.logo);
    run_extra(c, complete, in_one, logo);
    return "";
}

namespace {

/* One logo of a group command: the one command it stands for (as
 * render_in_one runs it), the file the group command writes it to, its
 * part of the group command (its operations and its output), and its
 * settings. */
struct shared_logo {
    std::string cmd, file, ops, out;
    const app_settings_record *settings;
};

/* The longest group command: one argument of the shell, which the system
 * takes up to 128 KiB long. */
const size_t group_command_max = 100000;

/* Fills *member, the k-th of a group command, for the logo of `settings`
 * (its recipe naming `recipe_name`, when given) when the one command draws
 * it; true then. */
bool shared_logo_of(const app_settings_record &settings, const app_render_options &shared,
                    const std::string &recipe_name, const app_logo_record &shown, size_t k, shared_logo *member)
{
    app_render_options o = shared;
    o.recipe_name = recipe_name;
    app_logo_record logo = {};
    rt_assign(&logo.shadow_offset, shown.shadow_offset); /* as app_render starts */
    bool drawn =
        app_drawn_together(settings, o) && app_prepare_logo(settings, &logo).empty() && drawn_in_one(logo, o);
    if (drawn) {
        std::string last = one_command_files(logo, o).back();
        std::string font = app_font_argument(app_str(logo.im_font));
        /* as render_in_one builds it: the whole logo is drawn in one */
        std::string before = recipe_before(o, logo, app_plan_chain(logo.inputs).back().writes);
        member->cmd =
            app_one_command(logo, font, app_pointsize_probe, {}, with_before(before, one_output(last, draft_name(last))));
        member->file = app_stage_path(("ahead-" + std::to_string(k) + "-" + last.substr(last.rfind('/') + 1)).c_str());
        /* inside the group, the recipe is set before the -write */
        member->ops = with_before(app_one_ops(logo, font, app_group_probe(k), {}), before);
        member->out = one_output(last, member->file);
        member->settings = &settings;
    }
    app_clear_logo(&logo);
    return drawn;
}

/* The logos of `group` that a group command may draw, as many as fit into
 * one. */
std::vector<shared_logo> shared_logos(const std::vector<const app_settings_record *> &group,
                                      const std::vector<std::string> &recipe_names, const app_render_options &o,
                                      const app_logo_record &shown)
{
    std::vector<shared_logo> members;
    size_t length = 0;
    for (size_t i = 0; i < group.size(); i++) {
        shared_logo m;
        std::string name = i < recipe_names.size() ? recipe_names[i] : "";
        if (!shared_logo_of(*group[i], o, name, shown, members.size(), &m) ||
            length + m.ops.size() + m.out.size() > group_command_max)
            continue; /* this one is drawn by its own command */
        length += m.ops.size() + m.out.size() + 32;
        members.push_back(m);
    }
    return members;
}

/* Runs the group command of the members whose `in` is set: true when it
 * stood for every one of them (it said nothing, ended with 0, and wrote
 * each one's file whole); what each one's probe gave in *pointsizes. */
bool run_group(const std::vector<shared_logo> &members, const std::vector<bool> &in, std::vector<double> *pointsizes)
{
    std::vector<std::string> ops, outs;
    for (size_t k = 0; k < members.size(); k++)
        if (in[k]) {
            unlink(members[k].file.c_str());
            ops.push_back(members[k].ops);
            outs.push_back(members[k].out);
        }
    pointsizes->assign(members.size(), -1);
    std::string cmd = app_group_command(ops, outs);
    std::string said = app_take_group_pointsizes(rt_exec(app_joined_command(cmd).c_str()), pointsizes);
    bool stood = said.size() <= 1 && rt_status == 0;
    for (size_t k = 0; k < members.size(); k++)
        stood = stood && (!in[k] || ((*pointsizes)[k] >= 0 && app_whole_png(members[k].file)));
    return stood;
}

/* True when the probe gave the k-th member a point size at which its text
 * is too long for its size: refused, whatever its command made or said. */
bool too_long(const std::vector<shared_logo> &members, const std::vector<double> &pointsizes, size_t k)
{
    app_logo_record size = {}; /* only its requested size is read */
    size.inputs = *members[k].settings;
    return !app_too_small(size, pointsizes[k]).empty();
}

} // namespace

bool app_drawn_together(const app_settings_record &s, const app_render_options &o)
{
    bool extra_in_one = app_extra_in_one(s);
    return !o.staged && !o.keeps_stages && (s.use_3d || s.use_shadow || extra_in_one) &&
           (extra_in_one || !s.use_extra);
}

void app_render_together(const std::vector<const app_settings_record *> &group,
                         const std::vector<std::string> &recipe_names, const app_render_options &o,
                         const app_logo_record &logo, std::vector<app_drawn_ahead> *ahead)
{
    forget_ahead(ahead);
    std::vector<shared_logo> members = shared_logos(group, recipe_names, o, logo);
    std::vector<bool> in(members.size(), true);
    /* what a group command said is no one logo's, so it stands for all of
     * them or for none; but a text too long for its size is refused by its
     * probe alone (a logo of nothing, which ImageMagick warns about): the
     * others are drawn together once more without it */
    for (int round = 0; round < 2 && std::count(in.begin(), in.end(), true) >= 2; round++) {
        std::vector<double> pointsizes;
        bool stood = run_group(members, in, &pointsizes);
        for (size_t k = 0; k < members.size(); k++) {
            bool refused = in[k] && too_long(members, pointsizes, k);
            if (stood || refused)
                ahead->push_back({members[k].cmd, stood && !refused ? members[k].file : "", pointsizes[k]});
            in[k] = in[k] && !stood && !refused;
        }
        if (stood || std::count(in.begin(), in.end(), true) == static_cast<long>(members.size()))
            break; /* done, or nothing to leave out */
    }
    for (const shared_logo &m : members) /* the files that no logo drawn ahead is in */
        if (std::none_of(ahead->begin(), ahead->end(), [&](const app_drawn_ahead &a) { return a.file == m.file; }))
            unlink(m.file.c_str());
}

namespace {

/* The extra effect's command line for `source` writing `out` (with the
 * recipe `comment`, when given); empty with the reason when there is none
 * (the console says why). */
std::string extra_line(const std::string &name, const std::string &source, const std::string &finish,
                       const std::string &out, std::string *why, const std::string &comment = "")
{
    std::string cmd = app_extra_command(name, source, finish, out, why, comment);
    if (cmd.empty())
        console("STAGE SKIPPED:  ", "extra effect " + name + ": no such effect");
    return cmd;
}

/* The console line and the reason of an extra effect that wrote no `out`
 * after saying `said`. */
std::string extra_failed(const std::string &name, const std::string &out, const std::string &said)
{
    console("STAGE FAILED:   ", "extra effect " + name + ": " + ended("ImageMagick") + ", wrote no " + out);
    return app_fill(_("the extra effect \"%s\" failed: %s"), {name, cause_of("ImageMagick", said, out)}) +
           _(app_shown_without);
}

} // namespace

std::string app_render_extra(const std::string &name, const std::string &source, const app_render_options &o,
                             app_logo_record *logo)
{
    std::string out = stage(APP_STAGE_EXTRA), why;
    std::string comment = o.recipe_name.empty() ? "" : app_recipe_comment(o.recipe_name, *logo);
    std::string cmd = extra_line(name, source, "", app_quote(out), &why, comment);
    std::string said;
    if (!cmd.empty() && !run_stage(cmd, out, &said))
        why = extra_failed(name, out, said);
    /* when ln fails, the link still names the effects' result */
    if (why.empty())
        why = link_result(out, o);
    rt_assign(&logo->inputs.extra_effect, name.c_str());
    logo->inputs.use_extra = why.empty();
    return why;
}

std::string app_render_extra_into(const std::string &name, const std::string &source, const std::string &finish,
                                  const std::string &format, const std::string &path)
{
    unlink(path.c_str());
    std::string why;
    std::string cmd = extra_line(name, source, finish, app_quote(format.empty() ? path : format + ":" + path), &why);
    if (cmd.empty())
        return why;
    std::string said = said_by(cmd);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return "";
    return extra_failed(name, path, said);
}

namespace {

std::string size_command(void)
{
    return "file -L " + app_quote(stage(APP_STAGE_RESULT)) + " | cut -d',' -f2";
}

/* The size of the PNG behind the result link from its header, as `file`
 * gives it ("345 x 120"), or "" when it is no PNG. */
std::string header_size(void)
{
    unsigned long width = 0, height = 0;
    if (!png_size(stage(APP_STAGE_RESULT), &width, &height))
        return "";
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

app_early app_start_image_size(const app_render_options &o)
{
    return o.shell_tools ? app_early_start(size_command()) : app_early{};
}

std::string app_report_image_size(const app_render_options &o, app_logo_record *logo, app_early *started)
{
    std::string cmd = size_command();
    app_early none;
    app_early *query = started ? started : &none;
    if (query->cmd != cmd)
        app_early_finish(query, false); /* one started for another stage directory */
    std::string value = !o.shell_tools ? header_size()
                        : rt_chop(query->cmd == cmd ? app_early_finish(query, true).c_str() : rt_exec(cmd.c_str()));
    console("Image size:     ", value);
    app_say(app_dashes);
    rt_assign(&logo->image_size, ("Image size: " + value).c_str());
    return value;
}
