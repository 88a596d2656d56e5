/* A small client of the Wayland test desktops: reads the keyboard layout in
 * force, drives the pointer and keys through the compositor's own test
 * channels, and takes KWin's screenshots. It is a test helper only; it keeps
 * no state between calls.
 *   session-probe layout            layout of the seat's Wayland keymap (us, fr, ...)
 *   session-probe x11-layout        layout of the X server on $DISPLAY
 *   session-probe move X Y          pointer to X,Y (output pixels)
 *   session-probe click X Y [BTN]   move, then click (left, right or middle)
 *   session-probe key COMBO...      e.g. ctrl+v, Return, shift+a, eacute
 *   session-probe kwin-screenshot FILE.png
 *   session-probe seat-devices LAYOUT  holds a keyboard of that layout and a pointer
 *                                   on the seat until killed (sway's headless seat has none)
 * Input goes through zwlr_virtual_pointer_v1 + zwp_virtual_keyboard_v1 held by
 * "seat-devices" (sway),
 * org_kde_kwin_fake_input (KWin) or org.gnome.Mutter.RemoteDesktop (mutter). */
#define _GNU_SOURCE
#include <cairo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

/* One sub-command is picked by main and run to its end, and a failed check usually leaves through
   this exit with status 1. Layout queries read four keysyms and print the matching name. Pointer
   and key commands first connect to Wayland, which fills struct client through registry, seat and
   output listeners, then open_input picks a table of functions by compositor, and its finish call
   must come last because some backends only queue until then. seat-devices is the lasting
   counterpart: it owns the virtual devices and replays the text lines that the seat_ functions
   send it over a Unix socket. Screenshots skip Wayland and use D-Bus with a pipe. */
static void die(const char *message) {
  fprintf(stderr, "session-probe: %s\n", message);
  exit(1);
}

/* ---- Layout: told apart by what four keys of the main block give. ---- */

struct layout_signature {
  /* Printed as the command's answer when all four keysyms match. */
  const char *name;
  xkb_keysym_t ad01, ad02, ac10, ae01; /* Q, W, ; and 1 on a US keyboard */
};
/* Searched from the top, and the first row that matches on all four keys wins, so the order of
   rows matters. A new layout needs a row whose four unshifted symbols set it apart from the rows
   above it. */
static const struct layout_signature signatures[] = {
    {"us", XKB_KEY_q, XKB_KEY_w, XKB_KEY_semicolon, XKB_KEY_1},
    {"fr", XKB_KEY_a, XKB_KEY_z, XKB_KEY_m, XKB_KEY_ampersand},
    {"de", XKB_KEY_q, XKB_KEY_w, XKB_KEY_odiaeresis, XKB_KEY_1},
    {"be", XKB_KEY_a, XKB_KEY_z, XKB_KEY_m, XKB_KEY_ampersand}, /* shares fr's letters */
};

/* Evdev codes of the keys; X and xkb keycodes are these + 8. */
enum { KEY_CODE_AD01 = KEY_Q, KEY_CODE_AD02 = KEY_W, KEY_CODE_AC10 = KEY_SEMICOLON, KEY_CODE_AE01 = KEY_1 };

/* Takes the unshifted symbols of the four keys. For example a, z, m and ampersand print "fr",
   while a Dvorak keymap matches no row and prints "unknown(apostrophe,comma,s,1)", so that a
   failing test shows what the keys really gave. */
static void print_layout(xkb_keysym_t ad01, xkb_keysym_t ad02, xkb_keysym_t ac10, xkb_keysym_t ae01) {
  for (size_t i = 0; i < sizeof signatures / sizeof signatures[0]; ++i) {
    const struct layout_signature *s = &signatures[i];
    if (s->ad01 == ad01 && s->ad02 == ad02 && s->ac10 == ac10 && s->ae01 == ae01) {
      printf("%s\n", s->name);
      return;
    }
  }
  char names[4][64];
  xkb_keysym_get_name(ad01, names[0], sizeof names[0]);
  xkb_keysym_get_name(ad02, names[1], sizeof names[1]);
  xkb_keysym_get_name(ac10, names[2], sizeof names[2]);
  xkb_keysym_get_name(ae01, names[3], sizeof names[3]);
  printf("unknown(%s,%s,%s,%s)\n", names[0], names[1], names[2], names[3]);
}

static int x11_layout(void) {
  Display *display = XOpenDisplay(NULL);
  if (!display) die("cannot open the X display");
  XkbStateRec state;
  XkbGetState(display, XkbUseCoreKbd, &state);
  /* The group is the layout now active on the server, so with several layouts loaded the answer
     follows the one switched to. The last argument of the lookups below, 0, asks for the symbol
     without Shift. */
  int group = state.group;
  print_layout(XkbKeycodeToKeysym(display, KEY_CODE_AD01 + 8, group, 0),
               XkbKeycodeToKeysym(display, KEY_CODE_AD02 + 8, group, 0),
               XkbKeycodeToKeysym(display, KEY_CODE_AC10 + 8, group, 0),
               XkbKeycodeToKeysym(display, KEY_CODE_AE01 + 8, group, 0));
  XCloseDisplay(display);
  return 0;
}

/* ---- The Wayland connection: globals, the seat's keymap, the output size. ---- */

struct client {
  /* Filled by the listeners below during round trips. Its address is handed to them as user data,
     so the struct must stay in place for as long as events are dispatched. */
  struct wl_display *display;
  struct wl_seat *seat;
  struct wl_keyboard *keyboard;
  struct zwlr_virtual_pointer_manager_v1 *pointer_manager;
  struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;
  struct org_kde_kwin_fake_input *fake_input;
  /* Size in pixels of the output's current mode; 0 means that no mode event has come yet, which
     callers treat as an error. */
  int32_t width, height;
  struct xkb_context *xkb;
  struct xkb_keymap *keymap;
  /* The descriptor of the latest keymap, owned by this struct, or -1 for none. It has to be set to
     -1 after zeroing, since 0 is a valid descriptor and keymap_event would close it. */
  int keymap_fd;
  uint32_t keymap_size;
};

/* Runs again whenever the compositor sends a new keymap, so the old keymap and descriptor are
   released before they are replaced. The descriptor belongs to the receiver, hence the close on
   the path that ignores it. */
static void keymap_event(void *data, struct wl_keyboard *keyboard, uint32_t format, int32_t fd, uint32_t size) {
  (void)keyboard;
  struct client *c = data;
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) { close(fd); return; }
  char *text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (text == MAP_FAILED) die("cannot map the keymap");
  if (c->keymap) xkb_keymap_unref(c->keymap);
  /* Gives NULL if the text does not compile; connect_wayland then finds no keymap and stops. The
     result is independent of the text, so the mapping can go right after. */
  c->keymap = xkb_keymap_new_from_string(c->xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (c->keymap_fd >= 0) close(c->keymap_fd);
  c->keymap_fd = fd;
  c->keymap_size = size;
}
static void enter_event(void *d, struct wl_keyboard *k, uint32_t s, struct wl_surface *f, struct wl_array *a) {
  (void)d; (void)k; (void)s; (void)f; (void)a;
}
static void leave_event(void *d, struct wl_keyboard *k, uint32_t s, struct wl_surface *f) {
  (void)d; (void)k; (void)s; (void)f;
}
static void key_event(void *d, struct wl_keyboard *k, uint32_t s, uint32_t t, uint32_t key, uint32_t st) {
  (void)d; (void)k; (void)s; (void)t; (void)key; (void)st;
}
static void modifiers_event(void *d, struct wl_keyboard *k, uint32_t s, uint32_t a, uint32_t b, uint32_t c, uint32_t g) {
  (void)d; (void)k; (void)s; (void)a; (void)b; (void)c; (void)g;
}
static void repeat_event(void *d, struct wl_keyboard *k, int32_t r, int32_t delay) {
  (void)d; (void)k; (void)r; (void)delay;
}
/* Every event of the bound version needs a handler, even an empty one, because libwayland aborts
   the client when an event arrives for a NULL entry. */
static const struct wl_keyboard_listener keyboard_listener = {
    .keymap = keymap_event, .enter = enter_event, .leave = leave_event, .key = key_event,
    .modifiers = modifiers_event, .repeat_info = repeat_event};

static void seat_capabilities(void *data, struct wl_seat *seat, uint32_t capabilities) {
  struct client *c = data;
  /* Capabilities can be announced more than once; the check on the stored keyboard keeps a second
     announcement from creating another object and a second stream of keymaps. */
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !c->keyboard) {
    c->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->keyboard, &keyboard_listener, c);
  }
}
static void seat_name(void *data, struct wl_seat *seat, const char *name) { (void)data; (void)seat; (void)name; }
static const struct wl_seat_listener seat_listener = {.capabilities = seat_capabilities, .name = seat_name};

static void output_geometry(void *d, struct wl_output *o, int32_t x, int32_t y, int32_t pw, int32_t ph, int32_t sp,
                            const char *make, const char *model, int32_t transform) {
  (void)d; (void)o; (void)x; (void)y; (void)pw; (void)ph; (void)sp; (void)make; (void)model; (void)transform;
}
static void output_mode(void *data, struct wl_output *o, uint32_t flags, int32_t width, int32_t height, int32_t r) {
  (void)o; (void)r;
  struct client *c = data;
  /* An output may list several modes, and only the one flagged as current gives the size that
     pointer positions are measured against. */
  if (flags & WL_OUTPUT_MODE_CURRENT) { c->width = width; c->height = height; }
}
static void output_done(void *d, struct wl_output *o) { (void)d; (void)o; }
static void output_scale(void *d, struct wl_output *o, int32_t f) { (void)d; (void)o; (void)f; }
static const struct wl_output_listener output_listener = {
    .geometry = output_geometry, .mode = output_mode, .done = output_done, .scale = output_scale};

static void global_added(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version) {
  struct client *c = data;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !c->seat) {
    /* Only the first seat is used. Version 5 is the ceiling because the keyboard inherits the
       seat's version, and the listeners here cover the events up to it; a higher one would need
       more handlers checked first. */
    c->seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
    wl_seat_add_listener(c->seat, &seat_listener, c);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && c->width == 0) {
    /* Capped at 2, the version whose events are geometry, mode, done and scale, which are the four
       handlers in output_listener. Binding version 4 would also bring name and description, which
       have none. */
    struct wl_output *output = wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2);
    wl_output_add_listener(output, &output_listener, c);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    c->pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    c->keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    c->fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, version < 4 ? version : 4);
  }
}
static void global_removed(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data; (void)registry; (void)name;
}
static const struct wl_registry_listener registry_listener = {global_added, global_removed};

/* Leaves the client with a keyboard and a compiled keymap, or ends the program. Pointer commands
   come through here too, so they also need a seat with a keyboard. */
static void connect_wayland(struct client *c) {
  memset(c, 0, sizeof *c);
  c->keymap_fd = -1;
  c->display = wl_display_connect(NULL);
  if (!c->display) die("cannot connect to the Wayland display");
  c->xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct wl_registry *registry = wl_display_get_registry(c->display);
  wl_registry_add_listener(registry, &registry_listener, c);
  /* Globals, then the seat's capabilities, then the keymap and the modes. */
  for (int i = 0; i < 3; ++i) wl_display_roundtrip(c->display);
  if (!c->keyboard) die("the seat has no keyboard");
  /* A keymap may arrive later than the keyboard object, so up to 20 further round trips are
     allowed before giving up. The loop ends at the first keymap, and normally does not run at all. */
  for (int i = 0; i < 20 && !c->keymap; ++i) wl_display_roundtrip(c->display);
  if (!c->keymap) die("the seat sent no keymap");
}

static int wayland_layout(void) {
  struct client c;
  connect_wayland(&c);
  /* Looks at the first layout group of the keymap, at level 0, the symbol without modifiers. A key
     that has no symbol there counts as 0, which matches no signature and so leads to the "unknown"
     answer. */
  xkb_layout_index_t group = 0;
  const xkb_keysym_t *syms;
#define SYM(code) (xkb_keymap_key_get_syms_by_level(c.keymap, (code) + 8, group, 0, &syms) > 0 ? syms[0] : 0)
  print_layout(SYM(KEY_CODE_AD01), SYM(KEY_CODE_AD02), SYM(KEY_CODE_AC10), SYM(KEY_CODE_AE01));
#undef SYM
  return 0;
}

/* ---- Keys: each combo's keysym found in the seat's keymap, with the modifier
 * keys its level needs pressed around it, as a person would. ---- */

struct stroke {
  /* Keycodes in xkb numbering, which is evdev plus 8, in the order they are to be pressed.
     key_command subtracts the 8 again before it hands them to a backend. */
  xkb_keycode_t modifiers[4];
  int modifier_count;
  xkb_keycode_t key;
};

/* Returns the xkb keycode that gives the wanted symbol in the first group, or 0 if none does. The
   level, if asked for, tells the caller which modifiers must be held: 0 none, 1 Shift, 2 AltGr, 3
   both. */
static xkb_keycode_t find_keycode(struct xkb_keymap *keymap, xkb_keysym_t wanted, xkb_level_index_t *level_out) {
  xkb_keycode_t min = xkb_keymap_min_keycode(keymap), max = xkb_keymap_max_keycode(keymap);
  /* Levels form the outer loop so that the plainest way to type a symbol wins: a key that gives it
     without modifiers is preferred to a lower keycode that gives it only with Shift or AltGr. */
  for (xkb_level_index_t level = 0; level < 4; ++level) {
    for (xkb_keycode_t code = min; code <= max; ++code) {
      const xkb_keysym_t *syms;
      int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
      for (int i = 0; i < n; ++i) {
        if (syms[i] == wanted) {
          if (level_out) *level_out = level;
          return code;
        }
      }
    }
  }
  return 0;
}

/* Finds the key through the keymap rather than by a fixed code, so a layout that moves Control or
   Shift still works. A missing modifier ends the program, since the combo could not be typed as
   asked. */
static xkb_keycode_t modifier_key(struct xkb_keymap *keymap, const char *name) {
  xkb_keycode_t code = find_keycode(keymap, xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS), NULL);
  if (!code) die("the keymap has no such modifier key");
  return code;
}

/* Splits the combo at each plus sign, turns the names before the last part into modifier keys, and
   looks up the last part as the key. With a US keymap, "ctrl+v" gives modifier 37 and key 55,
   which are evdev 29 and 47. */
static struct stroke parse_combo(struct xkb_keymap *keymap, const char *combo) {
  struct stroke s = {{0}, 0, 0};
  char buffer[128];
  snprintf(buffer, sizeof buffer, "%s", combo);
  char *part = buffer, *plus;
  /* A trailing "+" is the plus key itself ("ctrl++"). */
  while ((plus = strchr(part, '+')) && plus[1] != '\0') {
    *plus = '\0';
    /* Modifier names are matched without regard to case, and the left-hand key stands for each of
       them, except AltGr, which is looked up by its level-3 symbol. */
    const char *mod = strcasecmp(part, "ctrl") == 0 || strcasecmp(part, "control") == 0 ? "Control_L"
                      : strcasecmp(part, "shift") == 0                                     ? "Shift_L"
                      : strcasecmp(part, "alt") == 0                                       ? "Alt_L"
                      : strcasecmp(part, "super") == 0                                     ? "Super_L"
                      : strcasecmp(part, "altgr") == 0                                     ? "ISO_Level3_Shift"
                                                                                           : NULL;
    if (!mod) die("unknown modifier (ctrl, shift, alt, super, altgr)");
    if (s.modifier_count < 3) s.modifiers[s.modifier_count++] = modifier_key(keymap, mod);
    part = plus + 1;
  }
  /* A single byte is taken as its character, so "v" or "+" work directly. Anything longer must be
     a keysym name such as Return; an accented letter takes several bytes in UTF-8 and so has to be
     named, as in eacute. */
  xkb_keysym_t sym = strlen(part) == 1 ? xkb_utf32_to_keysym((unsigned char)part[0])
                                       : xkb_keysym_from_name(part, XKB_KEYSYM_NO_FLAGS);
  if (sym == XKB_KEY_NoSymbol) die("unknown key name");
  xkb_level_index_t level = 0;
  s.key = find_keycode(keymap, sym, &level);
  if (!s.key) die("no key of this layout gives that symbol");
  /* The level found decides the extra modifiers. On a US keymap "ctrl++" looks up plus, finds it
     at level 1 on the equals key, and adds Shift_L; on a German one "at" sits at level 2 of Q and
     adds AltGr. */
  if (level == 1 || level == 3) s.modifiers[s.modifier_count++] = modifier_key(keymap, "Shift_L");
  if (level >= 2) s.modifiers[s.modifier_count++] = modifier_key(keymap, "ISO_Level3_Shift");
  return s;
}

/* One backend per compositor family; codes are evdev codes. */
struct input {
  /* A backend sets all four functions. Callers issue moves, buttons and keys first and then finish
     once, and may not count on the compositor having seen anything before finish returns. */
  void (*move)(struct input *, double x, double y);
  void (*button)(struct input *, uint32_t button, int pressed);
  void (*key)(struct input *, uint32_t evdev, int pressed);
  void (*finish)(struct input *);
  struct client *c;
  /* The two virtual devices and the xkb state are set only in the seat-devices process; the bus
     and session below are set only by the mutter backend. */
  struct zwlr_virtual_pointer_v1 *pointer;
  struct zwp_virtual_keyboard_v1 *keyboard;
  struct xkb_state *state;
  GDBusConnection *bus;
  char *session;
};

/* Event timestamps in milliseconds from the monotonic clock: 12 s and 345678901 ns give 12345. The
   value wraps after about 49.7 days, so only differences between stamps mean anything. */
static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* The position is sent together with the output size as its range, so 640,400 on a 1280x800 output
   means the middle. Fractions are cut off by the casts. */
static void wlr_move(struct input *in, double x, double y) {
  zwlr_virtual_pointer_v1_motion_absolute(in->pointer, now_ms(), (uint32_t)x, (uint32_t)y, (uint32_t)in->c->width,
                                          (uint32_t)in->c->height);
  zwlr_virtual_pointer_v1_frame(in->pointer);
}
static void wlr_button(struct input *in, uint32_t button, int pressed) {
  zwlr_virtual_pointer_v1_button(in->pointer, now_ms(), button, pressed);
  /* The frame closes the group of pointer events; compositors may hold a button or motion back
     until it comes. */
  zwlr_virtual_pointer_v1_frame(in->pointer);
}
/* The virtual keyboard protocol leaves modifier state to its client. The local xkb state is
   therefore updated with each key and its masks are sent after it; without that, a held Control
   would reach programs as a plain key and "ctrl+v" would type v. */
static void wlr_key(struct input *in, uint32_t evdev, int pressed) {
  zwp_virtual_keyboard_v1_key(in->keyboard, now_ms(), evdev, pressed);
  xkb_state_update_key(in->state, evdev + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(in->keyboard, xkb_state_serialize_mods(in->state, XKB_STATE_MODS_DEPRESSED),
                                    xkb_state_serialize_mods(in->state, XKB_STATE_MODS_LATCHED),
                                    xkb_state_serialize_mods(in->state, XKB_STATE_MODS_LOCKED),
                                    xkb_state_serialize_layout(in->state, XKB_STATE_LAYOUT_EFFECTIVE));
}
/* Requests are only buffered in this process until they are flushed. The round trip sends them and
   waits until the compositor has handled them, so that exiting right after loses nothing. */
static void wayland_finish(struct input *in) { wl_display_roundtrip(in->c->display); }


/* ---- sway: the seat's own keyboard and mouse, held by one lasting process. ----
 * They are the keyboard and mouse a person would have plugged in. Without a
 * keyboard, sway's headless seat offers clients no wl_keyboard and XWayland
 * keeps a US keymap. Each device that comes and goes changes the seat: a
 * removed keyboard leaves new clients without a keymap, and a removed pointer
 * crashes sway 1.7 when XWayland then asks for relative motion on it. So every
 * test key and click goes through these two, sent to this process as lines
 * ("move X Y", "button CODE 0|1", "key CODE 0|1") on a socket in the runtime
 * folder; it answers "ok" once the compositor has them. */

static const char *seat_socket_path(void) {
  static char path[100]; /* fits sockaddr_un's sun_path */
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime) die("XDG_RUNTIME_DIR is not set");
  if ((size_t)snprintf(path, sizeof path, "%s/glypher-seat-devices.sock", runtime) >= sizeof path)
    die("XDG_RUNTIME_DIR is too long for a socket");
  return path;
}

/* Takes over the connection and closes it on every path. Lines are applied as they are read, and a
   line of no known form is passed over. While it runs, the main loop serves neither other clients
   nor Wayland events. */
static void serve_request(struct input *in, int connection) {
  FILE *stream = fdopen(connection, "r+");
  if (!stream) { close(connection); return; }
  char line[128];
  /* Ends when the client shuts down its sending side. A client that kept that side open while
     waiting for the answer would leave both processes waiting for each other. */
  while (fgets(line, sizeof line, stream)) {
    double x, y;
    unsigned code, state;
    if (sscanf(line, "move %lf %lf", &x, &y) == 2) wlr_move(in, x, y);
    else if (sscanf(line, "button %u %u", &code, &state) == 2) wlr_button(in, code, (int)state);
    else if (sscanf(line, "key %u %u", &code, &state) == 2) wlr_key(in, code, (int)state);
  }
  /* The round trip must come before the "ok": the answer promises that the compositor has
     processed the input, and tests go on as soon as they read it. */
  wl_display_roundtrip(in->c->display);
  fputs("ok\n", stream);
  fclose(stream);
}

/* Does its own connecting instead of using connect_wayland, which insists on a seat keyboard and
   keymap; supplying that keyboard is what this process is for. It returns when the Wayland
   connection ends. */
static int seat_devices(const char *layout) {
  struct client c;
  memset(&c, 0, sizeof c);
  c.keymap_fd = -1;
  c.display = wl_display_connect(NULL);
  if (!c.display) die("cannot connect to the Wayland display");
  c.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  wl_registry_add_listener(wl_display_get_registry(c.display), &registry_listener, &c);
  wl_display_roundtrip(c.display);
  /* The first round trip binds the globals; the second brings the events of those new objects,
     among them the output mode that gives the width checked below. */
  wl_display_roundtrip(c.display);
  if (!c.keyboard_manager || !c.pointer_manager || !c.seat) die("no virtual keyboard or pointer manager");
  if (c.width == 0) die("no output size");
  /* Only the layout is given; the NULL entries leave rules, model, variant and options to
     xkbcommon's defaults. */
  struct xkb_rule_names names = {NULL, NULL, layout, NULL, NULL};
  struct xkb_keymap *keymap = xkb_keymap_new_from_names(c.xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) die("unknown layout");
  char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  /* The terminating zero is counted and written too, because the receiver maps the file and reads
     the keymap as a C string. */
  size_t size = strlen(text) + 1;
  int fd = memfd_create("glypher-seat-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) die("cannot write the keymap");
  free(text);

  struct input in;
  memset(&in, 0, sizeof in);
  in.c = &c;
  in.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointer_manager, c.seat);
  in.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.keyboard_manager, c.seat);
  /* The keymap has to be sent before the first key event, which the protocol otherwise rejects as
     an error. The state made next uses the same keymap, so its modifier masks mean the same to the
     compositor. */
  zwp_virtual_keyboard_v1_keymap(in.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  in.state = xkb_state_new(keymap);
  /* Waits until both devices exist before the socket is opened, so a client that manages to
     connect finds them ready. */
  wl_display_roundtrip(c.display);

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  memcpy(address.sun_path, seat_socket_path(), 100);
  /* A socket file left by an earlier run would make bind fail, even with no process behind it. */
  unlink(address.sun_path);
  if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 8) != 0)
    die("cannot listen on the seat socket");
  for (;;) {
    while (wl_display_prepare_read(c.display) != 0) wl_display_dispatch_pending(c.display);
    /* Sends what is still buffered before sleeping; otherwise a request could wait here until some
       unrelated event woke the loop. */
    wl_display_flush(c.display);
    struct pollfd fds[2] = {{wl_display_get_fd(c.display), POLLIN, 0}, {listener, POLLIN, 0}};
    /* A signal can interrupt the poll. The read announced by wl_display_prepare_read must be
       either carried out or cancelled, so it is cancelled before the loop starts again. */
    if (poll(fds, 2, -1) < 0) { wl_display_cancel_read(c.display); continue; }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_read_events(c.display) != 0) return 0; /* the compositor is gone */
    } else {
      wl_display_cancel_read(c.display);
    }
    /* Handles the events just read. Since the output listener is still attached, a new current
       mode updates the size that wlr_move uses from then on. */
    if (wl_display_dispatch_pending(c.display) < 0) return 0;
    if (fds[1].revents & POLLIN) {
      int connection = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
      if (connection >= 0) serve_request(&in, connection);
    }
  }
}

/* The test side of it: collects the lines, sends them, waits for "ok". */
static char seat_request[16384];
/* Length of the batch so far. Each new line is written over the previous terminating zero, so the
   buffer holds one continuous text. */
static size_t seat_request_size;
/* Both values travel as doubles so that one helper serves all three line forms; "%.0f" prints them
   as whole numbers, so evdev key 47 pressed becomes "key 47 1", and a position of 10.6 becomes 11.
   A batch that does not fit ends the program before any of it is sent. */
static void seat_line(const char *format, double a, double b) {
  int n = snprintf(seat_request + seat_request_size, sizeof seat_request - seat_request_size, format, a, b);
  if (n < 0 || (size_t)n >= sizeof seat_request - seat_request_size) die("too many keys at once");
  seat_request_size += (size_t)n;
}
static void seat_move(struct input *in, double x, double y) { (void)in; seat_line("move %.0f %.0f\n", x, y); }
static void seat_button(struct input *in, uint32_t button, int pressed) {
  (void)in;
  seat_line("button %.0f %.0f\n", button, pressed);
}
static void seat_key(struct input *in, uint32_t evdev, int pressed) {
  (void)in;
  seat_line("key %.0f %.0f\n", evdev, pressed);
}
/* Sends the whole batch over one connection. Until this call nothing has left the process, so an
   unknown key name in a later combo means that none of the combos is typed. */
static void seat_finish(struct input *in) {
  (void)in;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  memcpy(address.sun_path, seat_socket_path(), 100);
  if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0)
    die("the seat's devices do not answer (is session-probe seat-devices running?)");
  if (write(fd, seat_request, seat_request_size) != (ssize_t)seat_request_size) die("cannot send to the seat");
  /* Marks the end of the request while keeping the reading side open for the answer; serve_request
     reads until this point. */
  shutdown(fd, SHUT_WR);
  char answer[8] = {0};
  if (read(fd, answer, sizeof answer - 1) < 2 || strncmp(answer, "ok", 2) != 0) die("the seat did not confirm");
  close(fd);
}

/* KWin's protocol expects the client to introduce itself before it sends input. Each function of
   this backend calls this first, and the static flag makes it happen once per process. */
static void kde_authenticate(struct input *in) {
  static int done;
  if (!done) org_kde_kwin_fake_input_authenticate(in->c->fake_input, "session-probe", "test input");
  done = 1;
}
static void kde_move(struct input *in, double x, double y) {
  kde_authenticate(in);
  /* Coordinates go out in Wayland's fixed-point form with 8 fractional bits, so 640.5 is sent as
     163968 and keeps its fraction. */
  org_kde_kwin_fake_input_pointer_motion_absolute(in->c->fake_input, wl_fixed_from_double(x), wl_fixed_from_double(y));
}
static void kde_button(struct input *in, uint32_t button, int pressed) {
  kde_authenticate(in);
  org_kde_kwin_fake_input_button(in->c->fake_input, button, pressed);
}
static void kde_key(struct input *in, uint32_t evdev, int pressed) {
  kde_authenticate(in);
  org_kde_kwin_fake_input_keyboard_key(in->c->fake_input, evdev, pressed);
}

/* Addresses the service's main object until a session exists, and the session object afterwards.
   Waits up to 5 seconds; an error is printed with the method's name and ends the program. The
   caller owns the reply and must unref it. */
static GVariant *mutter_call(struct input *in, const char *method, GVariant *args) {
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_sync(in->bus, "org.gnome.Mutter.RemoteDesktop",
                                                in->session ? in->session : "/org/gnome/Mutter/RemoteDesktop",
                                                in->session ? "org.gnome.Mutter.RemoteDesktop.Session"
                                                            : "org.gnome.Mutter.RemoteDesktop",
                                                method, args, NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (!reply) {
    fprintf(stderr, "session-probe: %s: %s\n", method, error->message);
    exit(1);
  }
  return reply;
}
/* Opens the session on first use, so each function of this backend can call it freely. The session
   path is stored before Start is called, because mutter_call uses it to send Start to the session
   rather than to the service. */
static void mutter_open(struct input *in) {
  if (in->session) return;
  GError *error = NULL;
  in->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!in->bus) die("no session bus");
  GVariant *reply = mutter_call(in, "CreateSession", NULL);
  g_variant_get(reply, "(o)", &in->session);
  g_variant_unref(reply);
  g_variant_unref(mutter_call(in, "Start", NULL));
}
static void mutter_move(struct input *in, double x, double y) {
  mutter_open(in);
  /* Absolute motion needs a screencast stream; relative motion from the
   * corner, where the pointer is held, reaches the same spot unaccelerated. */
  g_variant_unref(mutter_call(in, "NotifyPointerMotionRelative", g_variant_new("(dd)", -100000.0, -100000.0)));
  g_variant_unref(mutter_call(in, "NotifyPointerMotionRelative", g_variant_new("(dd)", x, y)));
}
static void mutter_button(struct input *in, uint32_t button, int pressed) {
  mutter_open(in);
  g_variant_unref(mutter_call(in, "NotifyPointerButton", g_variant_new("(ib)", (int32_t)button, pressed)));
}
static void mutter_key(struct input *in, uint32_t evdev, int pressed) {
  mutter_open(in);
  g_variant_unref(mutter_call(in, "NotifyKeyboardKeycode", g_variant_new("(ub)", evdev, pressed)));
}
/* Ends the session, and does nothing if no input opened one. */
static void mutter_finish(struct input *in) {
  if (in->session) g_variant_unref(mutter_call(in, "Stop", NULL));
}

static void open_input(struct input *in, struct client *c) {
  memset(in, 0, sizeof *in);
  in->c = c;
  const char *compositor = getenv("GLYPHER_TEST_COMPOSITOR");
  /* The environment variable is checked first and overrides the protocols found. After that the
     virtual pointer and keyboard managers are preferred to KWin's fake input, and both managers
     are needed together. */
  if (compositor && strcmp(compositor, "mutter") == 0) {
    in->move = mutter_move; in->button = mutter_button; in->key = mutter_key; in->finish = mutter_finish;
  } else if (c->pointer_manager && c->keyboard_manager) {
    in->move = seat_move; in->button = seat_button; in->key = seat_key; in->finish = seat_finish;
  } else if (c->fake_input) {
    in->move = kde_move; in->button = kde_button; in->key = kde_key; in->finish = wayland_finish;
  } else {
    die("this compositor offers no test input to this program");
  }
  if (c->width == 0) die("no output size");
}

static int pointer_command(int argc, char **argv, int click) {
  if (argc < 4) die("usage: move X Y | click X Y [left|right|middle]");
  struct client c;
  connect_wayland(&c);
  struct input in;
  open_input(&in, &c);
  /* Moves before any button event, so that the click lands on the new position. All steps stay
     queued or are sent in this order by each backend. */
  in.move(&in, atof(argv[2]), atof(argv[3]));
  if (click) {
    const char *name = argc > 4 ? argv[4] : "left";
    /* Any name other than right or middle, misspelt ones included, means the left button. */
    uint32_t button = strcmp(name, "right") == 0 ? BTN_RIGHT : strcmp(name, "middle") == 0 ? BTN_MIDDLE : BTN_LEFT;
    in.button(&in, button, 1);
    in.button(&in, button, 0);
  }
  in.finish(&in);
  return 0;
}

/* Combos are typed one after another, each fully released before the next. They are looked up in
   the keymap the seat sent, so "ctrl+v" presses whichever key gives v in that layout. */
static int key_command(int argc, char **argv) {
  struct client c;
  connect_wayland(&c);
  struct input in;
  open_input(&in, &c);
  for (int i = 2; i < argc; ++i) {
    struct stroke s = parse_combo(c.keymap, argv[i]);
    for (int m = 0; m < s.modifier_count; ++m) in.key(&in, s.modifiers[m] - 8, 1);
    in.key(&in, s.key - 8, 1);
    in.key(&in, s.key - 8, 0);
    /* Modifiers are let go in reverse order, after the key itself. "ctrl+v" on a US keymap thus
       sends evdev 29 down, 47 down, 47 up, 29 up. */
    for (int m = s.modifier_count - 1; m >= 0; --m) in.key(&in, s.modifiers[m] - 8, 0);
  }
  in.finish(&in);
  return 0;
}

/* ---- KWin's screenshot: raw pixels through a pipe, saved as PNG. ---- */

static int kwin_screenshot(const char *path) {
  GError *error = NULL;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (!bus) die("no session bus");
  int fds[2];
  if (pipe(fds) != 0) die("no pipe");
  /* The list takes over the pipe's write end, so fds[1] must not be closed separately. The "h"
     argument of the call, 0, is the index of that descriptor in this list. */
  GUnixFDList *fd_list = g_unix_fd_list_new_from_array(&fds[1], 1);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  GVariant *reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
      g_variant_new("(iiuua{sv}h)", 0, 0, 1280u, 800u, &options, 0), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, 10000, fd_list, NULL, NULL, &error);
  /* Drops this process's copy of the write end. While it stayed open, a read on the pipe could not
     report the end of the data, and a short image would make the loop below wait forever. */
  g_object_unref(fd_list);
  if (!reply) {
    fprintf(stderr, "session-probe: CaptureArea: %s\n", error->message);
    return 1;
  }
  /* Zero defaults catch a reply that lacks an entry or has it in another type: without stride or
     height the size comes out as 0, which is refused below. */
  guint32 width = 0, height = 0, stride = 0, format = 0;
  GVariant *results = g_variant_get_child_value(reply, 0);
  g_variant_lookup(results, "width", "u", &width);
  g_variant_lookup(results, "height", "u", &height);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  /* The cast makes the product a size_t instead of a 32-bit one. A stride of 5120 and a height of
     800 give 4096000 bytes. */
  size_t size = (size_t)stride * height;
  unsigned char *pixels = malloc(size ? size : 1);
  size_t got = 0;
  /* A pipe hands over large data in pieces, so reading goes on until the full size is there, or
     until the end or an error, which the next check reports as a short image. */
  while (got < size) {
    ssize_t n = read(fds[0], pixels + got, size - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  if (size == 0 || got < size) die("KWin sent a short image");
  /* QImage's 32-bit formats are laid out as cairo's in memory. */
  cairo_format_t cairo_format = format == 5 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  if (format == 6) cairo_format = CAIRO_FORMAT_ARGB32;
  cairo_surface_t *surface = cairo_image_surface_create_for_data(pixels, cairo_format, (int)width, (int)height,
                                                                 (int)stride);
  if (cairo_surface_write_to_png(surface, path) != CAIRO_STATUS_SUCCESS) die("cannot write the PNG file");
  /* The surface uses the pixel buffer without copying it, so it is destroyed before the buffer is
     freed. */
  cairo_surface_destroy(surface);
  free(pixels);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "layout") == 0) return wayland_layout();
  if (argc >= 2 && strcmp(argv[1], "x11-layout") == 0) return x11_layout();
  if (argc >= 2 && strcmp(argv[1], "move") == 0) return pointer_command(argc, argv, 0);
  if (argc >= 2 && strcmp(argv[1], "click") == 0) return pointer_command(argc, argv, 1);
  if (argc >= 3 && strcmp(argv[1], "key") == 0) return key_command(argc, argv);
  if (argc == 3 && strcmp(argv[1], "kwin-screenshot") == 0) return kwin_screenshot(argv[2]);
  if (argc == 3 && strcmp(argv[1], "seat-devices") == 0) return seat_devices(argv[2]);
  fprintf(stderr, "usage: session-probe layout | x11-layout | move X Y | click X Y [BTN] | key COMBO... | "
                  "kwin-screenshot FILE | seat-devices LAYOUT\n");
  /* Status 2 marks a command line that was not understood, such as "key" with no combo, and sets
     it apart from the 1 given when a command fails. */
  return 2;
}
