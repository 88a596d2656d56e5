/* LD_PRELOAD shim for Wayland clients on KWin's virtual output, which reports
 * a physical size of -1 mm: clients that work out the DPI from it (foot)
 * divide by it and crash. This shim hands them the size of a 96 dpi screen
 * instead; it changes nothing else, and nothing on outputs with a real size. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <wayland-client.h>

enum { MAX_OUTPUTS = 8, LISTENER_FIELDS = 6 };
struct wrapped {
  struct wl_proxy *proxy;
  const struct wl_output_listener *original;
  void (*functions[LISTENER_FIELDS])(void);
};
static struct wrapped outputs[MAX_OUTPUTS];

static void geometry(void *data, struct wl_output *output, int32_t x, int32_t y, int32_t width_mm,
                     int32_t height_mm, int32_t subpixel, const char *make, const char *model, int32_t transform) {
  for (int i = 0; i < MAX_OUTPUTS; ++i) {
    if (outputs[i].proxy == (struct wl_proxy *)output) {
      /* 1280x800 at 96 dpi; a mode event with the real size follows anyway. */
      if (width_mm <= 0 || height_mm <= 0) { width_mm = 339; height_mm = 212; }
      outputs[i].original->geometry(data, output, x, y, width_mm, height_mm, subpixel, make, model, transform);
      return;
    }
  }
}

int wl_proxy_add_listener(struct wl_proxy *proxy, void (**implementation)(void), void *data) {
  static int (*real)(struct wl_proxy *, void (**)(void), void *);
  if (!real) real = (int (*)(struct wl_proxy *, void (**)(void), void *))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "wl_output") == 0) {
    for (int i = 0; i < MAX_OUTPUTS; ++i) {
      if (outputs[i].proxy) continue;
      uint32_t version = wl_proxy_get_version(proxy);
      int fields = version >= 4 ? 6 : version >= 2 ? 4 : 2; /* name and description came in 4 */
      outputs[i].proxy = proxy;
      outputs[i].original = (const struct wl_output_listener *)implementation;
      memcpy(outputs[i].functions, implementation, sizeof(void (*)(void)) * (size_t)fields);
      outputs[i].functions[0] = (void (*)(void))geometry;
      return real(proxy, outputs[i].functions, data);
    }
  }
  return real(proxy, implementation, data);
}
