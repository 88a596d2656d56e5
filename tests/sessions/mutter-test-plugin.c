/* A mutter plugin for the test desktops. It does what GNOME Shell does and
 * mutter alone does not: applies the keyboard layout ($GLYPHER_MUTTER_LAYOUT,
 * as the shell does from its settings), and answers the tests on the session
 * bus as org.glypher.MutterTest: Screenshot(path) writes the whole stage as
 * PNG, ListWindows() gives the toplevels with their focus and geometry, SetLayout(layout)
 * changes the layout, Close(title) closes the windows of that title. It holds a lasting virtual keyboard and pointer, as if
 * plugged in. It plays no animations and draws no background. */
#include <cairo.h>
#include <clutter/clutter.h>
#include <gio/gio.h>
#include <meta/compositor-mutter.h>
#include <meta/display.h>
#include <meta/meta-backend.h>
#include <meta/meta-plugin.h>
#include <meta/window.h>

typedef struct _GlypherTestPlugin {
  MetaPlugin parent;
  guint bus_name;
  ClutterVirtualInputDevice *keyboard, *pointer;
} GlypherTestPlugin;
typedef struct _GlypherTestPluginClass {
  MetaPluginClass parent_class;
} GlypherTestPluginClass;

META_PLUGIN_DECLARE(GlypherTestPlugin, glypher_test_plugin);

static const char introspection[] =
    "<node><interface name='org.glypher.MutterTest'>"
    "<method name='Screenshot'><arg type='s' name='path' direction='in'/></method>"
    "<method name='ListWindows'><arg type='s' name='windows' direction='out'/></method>"
    "<method name='SetLayout'><arg type='s' name='layout' direction='in'/></method>"
    "<method name='Close'><arg type='s' name='title' direction='in'/><arg type='u' name='closed' direction='out'/></method>"
    "</interface></node>";

static MetaDisplay *plugin_display;

static gboolean write_screenshot(const char *path, GError **error) {
  ClutterActor *stage = meta_get_stage_for_display(plugin_display);
  float width, height;
  clutter_actor_get_size(stage, &width, &height);
  cairo_rectangle_int_t rect = {0, 0, (int)width, (int)height};
  /* Opaque, as a screen is: where no window is, the stage is black. */
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.width, rect.height);
  gboolean ok = clutter_stage_paint_to_buffer(CLUTTER_STAGE(stage), &rect, 1.0f, cairo_image_surface_get_data(surface),
                                              cairo_image_surface_get_stride(surface),
                                              COGL_PIXEL_FORMAT_BGRA_8888_PRE /* cairo's ARGB32 here */, CLUTTER_PAINT_FLAG_NO_CURSORS,
                                              error);
  if (ok) {
    cairo_surface_mark_dirty(surface);
    if (cairo_surface_write_to_png(surface, path) != CAIRO_STATUS_SUCCESS) {
      g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "cannot write %s", path);
      ok = FALSE;
    }
  }
  cairo_surface_destroy(surface);
  return ok;
}

static char *list_windows(void) {
  GString *out = g_string_new(NULL);
  GList *windows = meta_display_list_all_windows(plugin_display);
  for (GList *l = windows; l; l = l->next) {
    MetaWindow *window = l->data;
    MetaWindowType type = meta_window_get_window_type(window);
    if (type != META_WINDOW_NORMAL && type != META_WINDOW_DIALOG && type != META_WINDOW_MODAL_DIALOG &&
        type != META_WINDOW_SPLASHSCREEN && type != META_WINDOW_UTILITY)
      continue;
    /* Only what is on the screen: a minimised window cannot be clicked. */
    if (meta_window_is_hidden(window))
      continue;
    MetaRectangle frame, client;
    meta_window_get_frame_rect(window, &frame);
    meta_window_frame_rect_to_client_rect(window, &frame, &client);
    const char *kind = meta_window_get_client_type(window) == META_WINDOW_CLIENT_TYPE_WAYLAND ? "native" : "xwayland";
    const char *app = meta_window_get_wm_class(window);
    const char *title = meta_window_get_title(window);
    gboolean focused = window == meta_display_get_focus_window(plugin_display);
    g_string_append_printf(out, "%d\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\t%s\n", focused ? 1 : 0, kind, client.x, client.y,
                           client.width, client.height, frame.x, frame.y, frame.width, frame.height, app ? app : "",
                           title ? title : "");
  }
  g_list_free(windows);
  return g_string_free(out, FALSE);
}

/* Asks every toplevel with this exact title to close, as its close button
 * would; returns how many were asked. */
static guint close_windows(const char *title) {
  guint closed = 0;
  GList *windows = meta_display_list_all_windows(plugin_display);
  for (GList *l = windows; l; l = l->next) {
    MetaWindow *window = l->data;
    if (g_strcmp0(meta_window_get_title(window), title) == 0) {
      meta_window_delete(window, meta_display_get_current_time_roundtrip(plugin_display));
      closed++;
    }
  }
  g_list_free(windows);
  return closed;
}

static void set_layout(const char *layout) {
  meta_backend_set_keymap(meta_get_backend(), layout, "", "");
}

static void handle_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                        const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                        gpointer data) {
  (void)connection; (void)sender; (void)path; (void)interface; (void)data;
  if (g_strcmp0(method, "Screenshot") == 0) {
    const char *file;
    g_variant_get(parameters, "(&s)", &file);
    GError *error = NULL;
    if (write_screenshot(file, &error))
      g_dbus_method_invocation_return_value(invocation, NULL);
    else
      g_dbus_method_invocation_take_error(invocation, error);
  } else if (g_strcmp0(method, "ListWindows") == 0) {
    char *list = list_windows();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", list));
    g_free(list);
  } else if (g_strcmp0(method, "SetLayout") == 0) {
    const char *layout;
    g_variant_get(parameters, "(&s)", &layout);
    set_layout(layout);
    g_dbus_method_invocation_return_value(invocation, NULL);
  } else if (g_strcmp0(method, "Close") == 0) {
    const char *title;
    g_variant_get(parameters, "(&s)", &title);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", close_windows(title)));
  }
}

static const GDBusInterfaceVTable vtable = {handle_call, NULL, NULL, {0}};

static void bus_acquired(GDBusConnection *connection, const char *name, gpointer data) {
  (void)name; (void)data;
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_dbus_connection_register_object(connection, "/org/glypher/MutterTest", info->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
  g_dbus_node_info_unref(info);
}

static void start(MetaPlugin *plugin) {
  GlypherTestPlugin *self = (GlypherTestPlugin *)plugin;
  plugin_display = meta_plugin_get_display(plugin);
  const char *layout = g_getenv("GLYPHER_MUTTER_LAYOUT");
  set_layout(layout && *layout ? layout : "us");
  self->bus_name = g_bus_own_name(G_BUS_TYPE_SESSION, "org.glypher.MutterTest", G_BUS_NAME_OWNER_FLAGS_NONE,
                                  bus_acquired, NULL, NULL, NULL, NULL);
  /* The keyboard and mouse a person would have: a headless mutter has none,
   * so Wayland clients (XWayland too) would get no wl_keyboard, hence no
   * keymap, and a test's RemoteDesktop devices would come and go with it. */
  ClutterSeat *seat = clutter_backend_get_default_seat(clutter_get_default_backend());
  self->keyboard = clutter_seat_create_virtual_device(seat, CLUTTER_KEYBOARD_DEVICE);
  self->pointer = clutter_seat_create_virtual_device(seat, CLUTTER_POINTER_DEVICE);
  clutter_actor_show(meta_get_stage_for_display(plugin_display));
}

/* Effects end at once: the compositor waits for these before going on. */
static void map(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_map_completed(plugin, actor); }
static void destroy(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_destroy_completed(plugin, actor); }
static void minimize(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_minimize_completed(plugin, actor); }
static void unminimize(MetaPlugin *plugin, MetaWindowActor *actor) { meta_plugin_unminimize_completed(plugin, actor); }
static void size_change(MetaPlugin *plugin, MetaWindowActor *actor, MetaSizeChange change, MetaRectangle *old_frame,
                        MetaRectangle *old_buffer) {
  (void)change; (void)old_frame; (void)old_buffer;
  meta_plugin_size_change_completed(plugin, actor);
}
static void switch_workspace(MetaPlugin *plugin, gint from, gint to, MetaMotionDirection direction) {
  (void)from; (void)to; (void)direction;
  meta_plugin_switch_workspace_completed(plugin);
}
static void confirm_display_change(MetaPlugin *plugin) { meta_plugin_complete_display_change(plugin, TRUE); }

static void glypher_test_plugin_class_init(GlypherTestPluginClass *klass) {
  MetaPluginClass *plugin_class = META_PLUGIN_CLASS(klass);
  plugin_class->start = start;
  plugin_class->map = map;
  plugin_class->destroy = destroy;
  plugin_class->minimize = minimize;
  plugin_class->unminimize = unminimize;
  plugin_class->size_change = size_change;
  plugin_class->switch_workspace = switch_workspace;
  plugin_class->confirm_display_change = confirm_display_change;
}

static void glypher_test_plugin_init(GlypherTestPlugin *self) { (void)self; }
