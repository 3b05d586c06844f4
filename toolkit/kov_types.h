/* kov_types.h - our own declarations of the C types that the GTK 2 stack
 * (GTK, GDK, GLib, GObject, Pango) and the optional GL libraries use in the
 * functions we bind.
 *
 * Tazra never includes the toolkit's headers and never links the toolkit:
 * the functions are found at run time (kov_bind.cpp). What the calls need
 * is declared here, written from the toolkit's reference:
 *   - scalar typedefs with the toolkit's names and the toolkit's widths;
 *   - every object type as an incomplete struct, so that a pointer to one
 *     kind of object does not convert silently into a pointer to another
 *     (a call with wrong arguments does not compile);
 *   - enumerations as int, their few values we pass as named constants;
 *   - the only structs whose fields the program reads or whose storage it
 *     provides: the 16-bit color record, the tree iterator, a size
 *     request and a list link, and of Xlib a client message and size
 *     hints.
 * Start reading at the object types; kov_symbols.def uses all of these.
 */
#pragma once

#include <cstdint>

/* ---- scalars -------------------------------------------------------------- */

typedef char gchar;
typedef int gint;
typedef unsigned int guint;
typedef int gboolean;
typedef long glong;
typedef unsigned long gulong;
typedef float gfloat;
typedef double gdouble;
typedef void *gpointer;
typedef unsigned long gsize;
typedef unsigned char guchar;
typedef uint16_t guint16;
typedef uint32_t guint32;
typedef gsize GType;

/* ---- enumerations (C enums are int-sized) ---------------------------------- */

typedef int GConnectFlags;
typedef int GtkWindowType;
typedef int GtkWindowPosition;
typedef int GtkDialogFlags;
typedef int GtkMessageType;
typedef int GtkButtonsType;
typedef int GtkPolicyType;
typedef int GtkShadowType;
typedef int GtkSelectionMode;
typedef int GtkWrapMode;
typedef int GtkFileChooserAction;
/* a file opened or dropped */
typedef int GtkDestDefaults;
struct GtkFileFilter;
typedef int GdkRgbDither;
typedef int GdkModifierType;
typedef int GdkGLConfigMode;
typedef int PangoWrapMode;
typedef int GtkImageType;
typedef int GdkInterpType;
typedef int GdkEventType;
typedef int GIOCondition;
typedef int GdkDragAction;

enum {
    KOV_FALSE = 0,
    KOV_TRUE = 1,
    KOV_WINDOW_TOPLEVEL = 0,            /* GtkWindowType */
    KOV_WIN_POS_CENTER = 1,             /* GtkWindowPosition */
    KOV_DIALOG_DESTROY_WITH_PARENT = 2, /* GtkDialogFlags */
    KOV_MESSAGE_INFO = 0,               /* GtkMessageType, first */
    KOV_MESSAGE_OTHER = 4,              /* GtkMessageType, last */
    KOV_BUTTONS_CLOSE = 2,              /* GtkButtonsType: one Close button */
    KOV_POLICY_AUTOMATIC = 1,           /* GtkPolicyType */
    KOV_SHADOW_ETCHED_IN = 3,           /* GtkShadowType */
    KOV_SELECTION_SINGLE = 1,           /* GtkSelectionMode */
    KOV_CONNECT_AFTER = 1,              /* GConnectFlags */
    KOV_WRAP_WORD_CHAR = 2,             /* PangoWrapMode */
    KOV_IMAGE_PIXBUF = 3,               /* GtkImageType: a still picture */
    KOV_INTERP_BILINEAR = 2,            /* GdkInterpType */
    KOV_X_CLIENT_MESSAGE = 33,          /* X event type ClientMessage */
    KOV_X_SUCCESS = 0,                  /* Xlib's Success */
    KOV_X_P_MIN_SIZE = 1 << 4,          /* XSizeHints flags PMinSize, PMaxSize */
    KOV_X_P_MAX_SIZE = 1 << 5,
    KOV_BUTTON_PRESS = 4,               /* GdkEventType of a single press */
    KOV_SHIFT_MASK = 1 << 0,            /* GdkModifierType */
    KOV_CONTROL_MASK = 1 << 2,
    KOV_MOD1_MASK = 1 << 3,             /* Alt */
    KOV_IO_IN = 1,                      /* GIOCondition */
    KOV_IO_ERR = 8,
    KOV_IO_HUP = 16,
    KOV_RESPONSE_CLOSE = -7,            /* GtkResponseType */
};

/* A drag out of a widget: the button that starts it, what it lets the
 * drop do with the data. */
enum {
    KOV_BUTTON1_MASK = 1 << 8, /* GdkModifierType: the first mouse button */
    KOV_ACTION_COPY = 1 << 1,  /* GdkDragAction */
};


/* The fundamental type of texts: G_TYPE_MAKE_FUNDAMENTAL (16), the
 * fundamental number shifted by two bits. */
constexpr GType KOV_TYPE_STRING = GType(16) << 2;
/* Pango units per point and per pixel. */
constexpr gint KOV_PANGO_SCALE = 1024;

/* ---- callbacks --------------------------------------------------------------- */

struct GClosure;
/* The toolkit's generic callback type: every handler is passed as one. */
typedef void (*GCallback)(void);
typedef void (*GClosureNotify)(gpointer data, GClosure *closure);
typedef gboolean (*GSourceFunc)(gpointer user_data);
typedef void (*GDestroyNotify)(gpointer data);
struct GIOChannel;
typedef gboolean (*GIOFunc)(GIOChannel *source, GIOCondition condition, gpointer data);
struct GtkClipboard;
struct GtkSelectionData;
typedef void (*GtkClipboardGetFunc)(GtkClipboard *clipboard, GtkSelectionData *selection_data, guint info,
                                    gpointer user_data);
typedef void (*GtkClipboardClearFunc)(GtkClipboard *clipboard, gpointer user_data);
struct GtkMenu;
struct GtkWidget;
typedef void (*GtkMenuPositionFunc)(GtkMenu *menu, gint *x, gint *y, gboolean *push_in, gpointer user_data);
typedef void (*GtkMenuDetachFunc)(GtkWidget *attach_widget, GtkMenu *menu);

/* ---- object types (never dereferenced) ------------------------------------- */

struct GError;
struct GMainContext;
struct GTypeInstance;

struct GtkWidget;
struct GtkAdjustment;
struct GtkBin;
struct GtkButton;
struct GtkCellLayout;
struct GtkCellRenderer;
struct GtkColorButton;
struct GtkComboBox;
struct GtkContainer;
struct GtkDialog;
struct GtkBox;
struct GtkEditable;
struct GtkEntry;
struct GtkFileChooser;
struct GtkFixed;
struct GtkFrame;
struct GtkImage;
struct GtkLabel;
struct GtkListStore;
struct GtkMenuShell;
struct GtkMisc;
struct GtkNotebook;
struct GtkProgressBar;
struct GtkRadioButton;
struct GtkScrolledWindow;
struct GtkSettings;
struct GtkSpinButton;
struct GtkTable;
struct GtkTextBuffer;
struct GtkTextIter; /* caller-allocated in GTK; we never make one */
struct GtkTextMark;
struct GtkTextTagTable;
struct GtkTextView;
struct GtkToggleButton;
struct GtkTreeModel;
struct GtkTreePath;
struct GtkTreeSelection;
struct GtkTreeView;
struct GtkTreeViewColumn;
struct GtkWindow;

/* ATK: the accessible object of a widget, what screen readers read. */
struct AtkObject;

/* GDK 2 names one drawable type four ways. */
struct GdkDrawable;
typedef GdkDrawable GdkBitmap;
typedef GdkDrawable GdkPixmap;
typedef GdkDrawable GdkWindow;
struct GdkGC;
struct GdkKeymap;
struct GdkPixbuf;
struct GdkPixbufLoader;
struct GdkDevice;
struct GdkDragContext;
struct GdkScreen;
struct kov_gdk_atom;
typedef kov_gdk_atom *GdkAtom;

struct PangoFontDescription;
struct PangoAttribute;
struct PangoAttrList;
struct PangoContext;
struct PangoLayout;

/* GtkGLArea and GtkGLExt */
struct GtkGLArea;
struct GdkGLConfig;
struct GdkGLContext;
struct GdkGLDrawable;
struct GdkGLWindow;

/* Xlib, under GDK: the window manager's frame is asked for in its terms */
struct Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long Atom;
typedef int Bool;
typedef int Status;
/* X event masks: what a window manager selects on the root window. */
constexpr long KOV_X_SUBSTRUCTURE_NOTIFY_MASK = 1L << 19;
constexpr long KOV_X_SUBSTRUCTURE_REDIRECT_MASK = 1L << 20;
/* The predefined X atoms of the property types read: ATOM, CARDINAL,
 * WINDOW. */
constexpr Atom KOV_XA_ATOM = 4;
constexpr Atom KOV_XA_CARDINAL = 6;
constexpr Atom KOV_XA_WINDOW = 33;

/* OpenGL */
typedef unsigned int GLenum;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned char GLubyte;
typedef float GLfloat;
typedef float GLclampf;
typedef double GLdouble;

/* ---- records the program reads or provides ---------------------------------- */

/* A color with 16-bit channels. */
struct GdkColor {
    guint32 pixel;
    guint16 red;
    guint16 green;
    guint16 blue;
};

/* A size a widget asks for. */
struct GtkRequisition {
    gint width;
    gint height;
};

/* The place and size a widget was given. */
struct GtkAllocation {
    gint x;
    gint y;
    gint width;
    gint height;
};

/* A link of a list the toolkit returns (the list is ours to free). */
struct GList {
    gpointer data;
    GList *next;
    GList *prev;
};

/* An X client message, as sent to ask the window manager something. */
struct XClientMessageEvent {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    Atom message_type;
    int format;
    union {
        char b[20];
        short s[10];
        long l[5];
    } data;
};
/* An X event: only client messages are made here; the padding gives the
 * union its real size. */
union XEvent {
    int type;
    XClientMessageEvent xclient;
    long pad[24];
};

/* The size hints of a top-level X window (WM_NORMAL_HINTS). */
struct XSizeHints {
    long flags;
    int x, y;
    int width, height;
    int min_width, min_height;
    int max_width, max_height;
    int width_inc, height_inc;
    struct {
        int x, y;
    } min_aspect, max_aspect;
    int base_width, base_height;
    int win_gravity;
};

/* A key pressed or released, as the toolkit hands it to a handler. */
struct GdkEventKey {
    GdkEventType type;
    GdkWindow *window;
    signed char send_event;
    guint32 time;
    guint state;
    guint keyval;
    gint length;
    gchar *string;
    guint16 hardware_keycode;
    guchar group;
    guint is_modifier : 1;
};

/* A mouse button pressed or released; x, y in the event's window. */
struct GdkEventButton {
    GdkEventType type;
    GdkWindow *window;
    signed char send_event;
    guint32 time;
    gdouble x;
    gdouble y;
    gdouble *axes;
    guint state;
    guint button;
    GdkDevice *device;
    gdouble x_root, y_root;
};

/* One kind of data offered on a selection (its MIME type). */
struct GtkTargetEntry {
    gchar *target;
    guint flags;
    guint info;
};

/* A row position in a tree model, filled by the model. */
struct GtkTreeIter {
    gint stamp;
    gpointer user_data;
    gpointer user_data2;
    gpointer user_data3;
};
