/* app_gallery.cpp - every choice of one kind at a glance: the gallery
 * dialog that shows the contact sheet of the effects, compose methods or
 * light arrows for the settings on the controls, and makes the one the
 * user clicks.
 *
 * Start reading at app_open_gallery. The sheet is the pipeline's
 * (app_make_sheet), made in a child process of its own so that the window
 * goes on answering: the child renders the variants in its workers, in a
 * stage directory of its own, and sends the sheet's layout and picture back
 * through a pipe that the main loop watches (on_child_said). Closing the
 * dialog before the sheet is there stops the child, which stops its
 * workers and their commands and removes every stage directory (the stop
 * handler, rt_stops): the dialog goes at once, and the child is collected
 * when its pipe ends, which it does only once the child and every worker
 * (they hold it too) are gone. Nothing of the gallery is left. A click on
 * a cell sets its choice on the window and Creates.
 */
#include "app/app.h"
#include "pipeline/data.h"
#include "pipeline/fonts.h"
#include "pipeline/sheet.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

const char *const blank_text_message = N_("Type a text first, then open a gallery.");
const char *const no_font_message = N_("Pick a font first, then open a gallery.");
const char *const choose_message = N_("Click a picture to take it and Create.");
/* What screen readers say of the sheet (the throbber before it says the
 * kind's note, without its trailing "…"). */
const char *const sheet_name = N_("%s: %s pictures");

/* The kinds, in the order of app_gallery_kind, as the menu names them and
 * the sheet knows them. */
struct gallery_kind {
    const char *title; /* the dialog's */
    const char *sheet; /* app_sheet_request.kind */
    const char *every; /* its note while it runs */
};
const gallery_kind kinds[] = {{N_("Effects"), "effects", N_("Making every effect…")},
                              {N_("Compose methods"), "compose", N_("Making every compose method…")},
                              {N_("Lights"), "light", N_("Making every light…")}};

/* The gallery on screen: at most one at a time. */
struct gallery_state {
    const gallery_kind *kind = nullptr;
    kov_widget dialog = 0, throbber = 0, note = 0, picture = 0;
    pid_t child = 0;      /* the child that makes the sheet, while it runs */
    int fd = -1;          /* what it says */
    unsigned watch = 0;
    std::string said;     /* read so far */
    app_sheet sheet;      /* the layout, once the sheet is there */
    double scale = 1;     /* the sheet as shown */
};
gallery_state g;

/* Children that were told to stop and have not ended yet: each with the
 * read end of its pipe, watched until it ends. */
struct stopping_child {
    pid_t pid;
    int fd;
    unsigned watch;
};
std::vector<stopping_child> stopping;

/* Pixels that a row's labels take under its cells, at most: two lines. */
const long label_room = 40;
/* The room that the dialog's note, button and borders leave the sheet,
 * about; the sheet is scaled down when they take more. */
const int dialog_chrome = 120;

/* The cells for a sheet of `count` choices that fits the screen's room:
 * the logo's own size, or smaller in its aspect (ImageMagick scales each
 * variant into its cell, and the labels keep a size that reads). The
 * sheet is about square: at most one column more than the square root of
 * the count, and as many rows as that root's columns need. */
void cell_size(int count, long *width, long *height)
{
    int room_width = 1, room_height = 1;
    kov_work_room(0, &room_width, &room_height);
    int root = 1;
    while (root * root < count)
        root++;
    int columns = root + 1, rows = (count + root - 1) / root;
    double w = double(app_settings.width), h = double(app_settings.height);
    double fit = std::min({1.0, (room_width / columns - 2.0 * app_sheet_gap) / w,
                           ((room_height - dialog_chrome) / double(rows) - 2.0 * app_sheet_gap - label_room) / h});
    fit = std::max(fit, 48.0 / std::min(w, h)); /* no cell smaller than the smallest logo */
    *width = std::lround(std::min(w, w * fit));
    *height = std::lround(std::min(h, h * fit));
}

/* ---- the child ----------------------------------------------------------------- */

/* A reason on one line. */
std::string one_line(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

/* The child's message: "sheet W H COLUMNS ROWS", a "cell CHOICE X Y W H
 * MADE\tREASON" line for each tile, then "png LENGTH" and the PNG's bytes;
 * or "failed\tREASON". */
std::string sheet_message(const std::string &why, const app_sheet &sheet)
{
    if (!why.empty())
        return "failed\t" + one_line(why) + "\n";
    std::string png;
    if (!rt_read_file(sheet.file, &png) || png.empty())
        return "failed\t" + std::string(_("the sheet could not be read back")) + "\n";
    std::ostringstream out;
    out << "sheet " << sheet.width << " " << sheet.height << " " << sheet.columns << " " << sheet.rows << "\n";
    for (const app_sheet_cell &c : sheet.cells)
        out << "cell " << c.choice << " " << c.x << " " << c.y << " " << c.width << " " << c.height << " "
            << (c.made ? 1 : 0) << "\t" << one_line(c.reason) << "\n";
    out << "png " << png.size() << "\n" << png;
    return out.str();
}

/* The child's life: its own stage directory, the sheet of `base`, the
 * message on `out`, the end. It never touches the toolkit. A stop signal
 * (the dialog closed, the window gone) ends it through the stop handler,
 * with its workers, their commands and every stage directory. */
[[noreturn]] void make_sheet(const app_settings_record &base, const char *kind, long cell_width, long cell_height,
                             int out, const sigset_t &mask)
{
    int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO); /* the variants' reports: the cells say what matters */
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    app_sheet sheet;
    std::string why = app_work_open();
    if (why.empty()) {
        app_sheet_request request;
        request.kind = kind;
        request.cell_width = cell_width;
        request.cell_height = cell_height;
        app_variant_renderer render = [](const app_settings_record &variant) {
            return app_render(variant, app_render_options{}, &app_last_logo);
        };
        why = app_make_sheet(base, request, render, &sheet);
    }
    std::string message = sheet_message(why, sheet);
    app_write_all(out, message.data(), message.size());
    app_stage_remove();
    _exit(0);
}

/* Starts the child for the settings now on the controls; the empty text,
 * or why not. */
std::string start_child(const app_settings_record &base)
{
    long cell_width = 0, cell_height = 0;
    cell_size(app_sheet_choice_count(g.kind->sheet), &cell_width, &cell_height);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return app_reason(_("the gallery could not be started"), errno);
    fflush(nullptr);
    rt_stops_held held;
    pid_t pid = rt_fork_worker(); /* it ends with the window */
    if (pid == 0) {
        close(ends[0]);
        make_sheet(base, g.kind->sheet, cell_width, cell_height, ends[1], held.before);
    }
    int e = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return app_reason(_("the gallery could not be started"), e);
    }
    rt_stops_track(pid, RT_CHILD_WORKER); /* a stop of the window stops it too */
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    g.child = pid;
    g.fd = ends[0];
    return "";
}

/* Collects a child whose pipe has ended: it has closed its end, so it
 * has ended or is about to. */
void collect(pid_t pid, int fd)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    rt_stops_untrack(pid);
    close(fd);
}

/* What a child that was told to stop still says: dropped, until its end. */
int on_stopping_said(int fd)
{
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN)))
        return 1;
    for (size_t i = 0; i < stopping.size(); i++)
        if (stopping[i].fd == fd) {
            collect(stopping[i].pid, fd);
            stopping.erase(stopping.begin() + static_cast<long>(i));
            break;
        }
    return 0;
}

/* Tells the child, if it still runs, to stop: its stop handler stops its
 * workers and their commands and removes the stage directories, and it is
 * collected when its pipe ends. The pipe stays open till then, so that a
 * child still writing is stopped by the signal that cleans up, not by a
 * broken pipe. */
void stop_child(void)
{
    kov_unwatch(g.watch);
    g.watch = 0;
    if (g.child > 0) {
        kill(g.child, SIGTERM);
        stopping.push_back({g.child, g.fd, kov_watch(g.fd, on_stopping_said)});
    } else if (g.fd >= 0) {
        close(g.fd);
    }
    g.child = 0;
    g.fd = -1;
}

/* ---- the dialog ----------------------------------------------------------------- */

/* Says `text` above the sheet (or where it would be). */
void note(const std::string &text) { kov_set_text(g.note, text.c_str()); }

void drop_throbber(void)
{
    if (g.throbber)
        kov_fn.gtk_widget_destroy(kov_as<GtkWidget>(g.throbber));
    g.throbber = 0;
}

/* No sheet after all: the throbber goes, the note says why. */
void no_sheet(const std::string &why)
{
    drop_throbber();
    note(_("No gallery: ") + why);
}

int on_close(void)
{
    app_close_gallery();
    return 1;
}

/* A click at x, y of the sheet as shown: the tile there, its choice taken. */
int on_click(int x, int y)
{
    long sx = static_cast<long>(x / g.scale), sy = static_cast<long>(y / g.scale);
    for (const app_sheet_cell &c : g.sheet.cells)
        if (sx >= c.x && sx < c.x + c.width && sy >= c.y && sy < c.y + c.height) {
            std::string kind = g.kind->sheet;
            int choice = c.choice;
            app_close_gallery();
            app_pick_choice(kind.c_str(), choice);
            app_on_create();
            return 1;
        }
    return 1;
}

/* Prints where each tile lies on the sheet, as the pipeline laid it out,
 * and the scale the dialog shows it at. */
void report(void)
{
    const app_sheet &s = g.sheet;
    printf("\n%s\n", app_dashes);
    app_say("Gallery:        ", std::string(g.kind->sheet) + ", " + std::to_string(s.cells.size()) + " in " +
                                    std::to_string(s.columns) + " columns and " + std::to_string(s.rows) +
                                    " rows, " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                                    ", shown at " + rt_str(g.scale));
    for (const app_sheet_cell &c : s.cells)
        app_say("Cell:           ", std::string(app_sheet_label(g.kind->sheet, c.choice)) + " at " +
                                        std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                        std::to_string(c.width) + " x " + std::to_string(c.height) +
                                        (c.made ? "" : " (not made: " + c.reason + ")"));
    app_say(app_dashes);
}

/* Reads the child's message into the sheet's layout and picture; the
 * empty text, or why there is no sheet. */
std::string read_message(const std::string &said, std::string *png)
{
    std::istringstream in(said);
    std::string word;
    if (!(in >> word))
        return _("the gallery ended without a sheet");
    if (word == "failed") {
        std::string why;
        std::getline(in, why);
        return why.empty() ? _("no sheet could be made") : why.substr(1);
    }
    app_sheet &s = g.sheet;
    if (word != "sheet" || !(in >> s.width >> s.height >> s.columns >> s.rows))
        return _("the gallery's message could not be read");
    size_t length = 0;
    while (in >> word && word == "cell") {
        app_sheet_cell c;
        int made = 0;
        in >> c.choice >> c.x >> c.y >> c.width >> c.height >> made;
        std::getline(in, c.reason);
        c.made = made != 0;
        c.reason = c.reason.empty() ? "" : c.reason.substr(1);
        s.cells.push_back(c);
    }
    if (word != "png" || !(in >> length) || in.get() != '\n')
        return _("the gallery's message could not be read");
    *png = said.substr(static_cast<size_t>(in.tellg()));
    return png->size() == length ? "" : _("the gallery's sheet came cut short");
}

/* The sheet named for screen readers by its kind and count, described by
 * the choice each picture shows, row by row, and the ones not made. */
void name_sheet(void)
{
    std::string choices;
    for (const app_sheet_cell &c : g.sheet.cells) {
        choices += choices.empty() ? "" : ", ";
        choices += app_sheet_label(g.kind->sheet, c.choice);
        if (!c.made)
            choices += app_fill(_(" (not made: %s)"), {c.reason});
    }
    std::string name = app_fill(_(sheet_name), {_(g.kind->title), std::to_string(g.sheet.cells.size())});
    kov_set_accessible(g.picture, name.c_str(), choices.c_str());
}

/* The sheet arrived: it replaces the throbber, scaled to fit the work
 * area with the dialog's frame, button and note. */
void show_sheet(const std::string &png)
{
    drop_throbber();
    note(_(choose_message));
    /* what the dialog takes around the sheet: its borders at the sides,
     * the note, the button and the borders above and below */
    GtkRequisition dialog = {}, text = {};
    kov_fn.gtk_widget_size_request(kov_as<GtkWidget>(g.dialog), &dialog);
    kov_fn.gtk_widget_size_request(kov_as<GtkWidget>(g.note), &text);
    int room_width = 1, room_height = 1;
    kov_work_room(g.dialog, &room_width, &room_height);
    std::string why = kov_picture(png, room_width - (dialog.width - text.width), room_height - dialog.height - 4,
                                  on_click, &g.picture, &g.scale);
    if (!why.empty()) {
        no_sheet(why);
        return;
    }
    name_sheet();
    kov_dialog_add(g.dialog, g.picture);
    kov_center_in_work_area(g.dialog);
    report();
}

/* What the child says, as it comes; at its end, the sheet or why none. */
int on_child_said(int fd)
{
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        g.said.append(buf, static_cast<size_t>(n));
        return 1;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return 1;
    g.watch = 0; /* ended by returning 0 */
    collect(g.child, g.fd);
    g.child = 0;
    g.fd = -1;
    std::string png, why = read_message(g.said, &png);
    g.said.clear();
    if (why.empty())
        show_sheet(png);
    else
        no_sheet(why);
    return 0;
}

} // namespace

int app_open_gallery(app_gallery_kind kind)
{
    app_close_gallery();
    app_read_settings();
    bool blank = app_is_blank_text(app_str(app_settings.text));
    if (blank || app_is_font_header(app_settings.font_name)) {
        app_show_status(_(blank ? blank_text_message : no_font_message));
        return 1;
    }
    app_read_colors();
    g = {};
    g.kind = &kinds[kind];
    g.dialog = kov_dialog(app_main_window, _(g.kind->title), on_close);
    /* the note above what it speaks of: the throbber, then the sheet */
    g.note = kov_mark("", 470, 25);
    kov_dialog_add(g.dialog, g.note);
    g.throbber = kov_image(app_data_path("throbber.gif").c_str(), 470, 150);
    kov_dialog_add(g.dialog, g.throbber);
    std::string making = _(g.kind->every);
    if (making.size() >= 3 && making.compare(making.size() - 3, 3, "…") == 0)
        making.resize(making.size() - 3);
    kov_set_accessible(g.throbber, making.c_str(), nullptr);
    std::string why = start_child(app_settings);
    if (why.empty()) {
        note(_(g.kind->every));
        g.watch = kov_watch(g.fd, on_child_said);
    } else {
        no_sheet(why);
    }
    kov_show(g.dialog);
    return 1;
}

/* the child told to stop is collected once it has (stopping) */
void app_close_gallery(void)
{
    if (!g.dialog)
        return;
    stop_child();
    kov_fn.gtk_widget_destroy(kov_as<GtkWidget>(g.dialog));
    g = {};
}

void app_end_galleries(void)
{
    app_close_gallery();
    for (const stopping_child &c : stopping) {
        kov_unwatch(c.watch);
        collect(c.pid, c.fd);
    }
    stopping.clear();
}
