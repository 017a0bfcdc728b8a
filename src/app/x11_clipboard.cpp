// The CLIPBOARD selection read over an X connection of our own, transfers in pieces (INCR) included.
#include "app/x11_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <memory>

namespace penwright::app {
namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The next event for `window` of the given type, or nothing once `idle` passed without one.
bool wait_for(Display* d, Window window, int type, XEvent& event, std::chrono::milliseconds idle) {
  const Clock::time_point until = Clock::now() + idle;
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, &event);
      if (event.type == type && event.xany.window == window) return true;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
}

// Appends the property's bytes and deletes it; false when it cannot be read.
bool take_property(Display* d, Window window, Atom property, Atom& type, std::string& out, std::size_t& taken) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  taken = format == 8 ? count : 0;
  if (data && taken) out.append(reinterpret_cast<const char*>(data), taken);
  if (data) XFree(data);
  return true;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_x11_clipboard(unsigned long own_window,
                                                                          std::chrono::milliseconds idle) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return std::unexpected(std::string("cannot connect to the X display"));
  Display* d = display.get();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const Atom property = XInternAtom(d, "PENWRIGHT_PASTE", False);
  const Window owner = XGetSelectionOwner(d, clipboard);
  if (owner == None) return std::string();
  // Our own window answers through SDL on the UI thread, which waits here.
  // A client's windows share the id bits above the server's resource mask (Xlib's private4).
  const XID mask = reinterpret_cast<_XPrivDisplay>(d)->private4;
  if ((owner & ~mask) == (own_window & ~mask)) return std::nullopt;

  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, window, PropertyChangeMask);
  XConvertSelection(d, clipboard, utf8, property, window, CurrentTime);
  XFlush(d);
  XEvent event;
  if (!wait_for(d, window, SelectionNotify, event, idle))
    return std::unexpected(std::string("the program holding the clipboard did not answer"));
  if (event.xselection.property == None)
    return std::unexpected(std::string("the program holding the clipboard offers no text"));

  std::string text;
  Atom type = None;
  std::size_t taken = 0;
  if (!take_property(d, window, property, type, text, taken))
    return std::unexpected(std::string("the clipboard's text could not be read"));
  if (type != incr) return text;
  // Deleting the INCR property asked for the first piece; each piece comes as a new value and an
  // empty one ends the transfer.
  text.clear();
  for (;;) {
    do {
      if (!wait_for(d, window, PropertyNotify, event, idle))
        return std::unexpected(std::string("the clipboard's text stopped arriving part-way"));
    } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
    if (!take_property(d, window, property, type, text, taken))
      return std::unexpected(std::string("the clipboard's text could not be read"));
    if (taken == 0) return text;
  }
}

}  // namespace penwright::app
