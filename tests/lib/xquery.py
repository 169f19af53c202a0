"""Questions the end-to-end tests ask an X server many times a second (which
windows are shown, their titles, their processes, their pixels), answered
over one connection of this process through libX11 instead of a new
xdotool or ImageMagick process per question: a polling test would
otherwise spend more CPU on its questions than the saver on its frames.

The answers follow xdotool's: a search walks the whole window tree from the
root, matches an extended regular expression without regard to case (WM_CLASS's
class, the title), "visible" is a viewable map state, a title is
_NET_WM_NAME (UTF-8) or else WM_NAME, a process is _NET_WM_PID."""
import ctypes
import ctypes.util
import re

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class _Image(ctypes.Structure):
    # The leading fields of XImage, up to the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = Window
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                          ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_WindowAttributes)]
_x.XGetClassHint.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_ClassHint)]
_x.XInternAtom.restype = Atom
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
                                  ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XGetImage.restype = ctypes.POINTER(_Image)
_x.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                         ctypes.c_ulong, ctypes.c_int]

# A window may vanish between the question that found it and the next one:
# its errors (BadWindow, BadMatch) are answered as "nothing", not fatal.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))

# A lost server (a case may kill it) must not end this process, as Xlib
# does by default: the connection is marked lost and answers nothing.
_IO_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(lambda d: 0)
_x.XSetIOErrorHandler.argtypes = [ctypes.c_void_p]
_x.XSetIOErrorHandler(ctypes.cast(_IO_ERROR_HANDLER, ctypes.c_void_p))
_IO_EXIT = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)
_x.XSetIOErrorExitHandler.argtypes = [ctypes.c_void_p, _IO_EXIT, ctypes.c_void_p]

_IS_VIEWABLE = 2
_ANY_PROPERTY_TYPE = 0
_ZPIXMAP = 2
_LSB_FIRST = 0


class XQuery:
    def __init__(self, display):
        self.dpy = _x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise OSError("cannot open display " + display)
        self.root = _x.XDefaultRootWindow(self.dpy)
        self.atoms = {}
        self.lost = False

        def lost(dpy, data):
            self.lost = True
        self._on_lost = _IO_EXIT(lost)
        _x.XSetIOErrorExitHandler(self.dpy, self._on_lost, None)

    def close(self):
        if self.dpy and not self.lost:
            _x.XCloseDisplay(self.dpy)
        self.dpy = None

    def _atom(self, name):
        if name not in self.atoms:
            self.atoms[name] = _x.XInternAtom(self.dpy, name.encode(), 0)
        return self.atoms[name]

    def _tree(self):
        """Every window below the root, each before its children."""
        out, stack = [], [self.root] if self.dpy and not self.lost else []
        while stack:
            w = stack.pop()
            if w != self.root:
                out.append(w)
            root, parent, children, n = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
            if not _x.XQueryTree(self.dpy, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(n)):
                continue
            kids = [children[i] for i in range(n.value)]
            if children:
                _x.XFree(children)
            stack.extend(reversed(kids))
        return out

    def viewable(self, wid):
        a = _WindowAttributes()
        return (not self.lost and bool(_x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(a)))
                and a.map_state == _IS_VIEWABLE)

    def geometry(self, wid):
        """(width, height) of the window, or None if it is gone."""
        a = _WindowAttributes()
        if self.lost or not _x.XGetWindowAttributes(self.dpy, wid, ctypes.byref(a)):
            return None
        return a.width, a.height

    def wm_class(self, wid):
        h = _ClassHint()
        if self.lost or not _x.XGetClassHint(self.dpy, wid, ctypes.byref(h)):
            return None
        cls = ctypes.string_at(h.res_class).decode("utf-8", "replace") if h.res_class else ""
        for p in (h.res_name, h.res_class):
            if p:
                _x.XFree(p)
        return cls

    def _property(self, wid, name):
        """(type atom, format, bytes) of a property, or None."""
        kind, fmt, n, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.lost or _x.XGetWindowProperty(self.dpy, wid, self._atom(name), 0, 1 << 20, 0, _ANY_PROPERTY_TYPE,
                                 ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                 ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if kind.value == 0:
                return None
            # 32-bit items come as C longs.
            size = {8: 1, 16: ctypes.sizeof(ctypes.c_short), 32: ctypes.sizeof(ctypes.c_long)}.get(fmt.value, 1)
            return kind.value, fmt.value, ctypes.string_at(data.value, n.value * size)
        finally:
            _x.XFree(data)

    def name(self, wid):
        """The window's title, "" if it has none or is gone."""
        p = self._property(wid, "_NET_WM_NAME")
        if p is None:
            p = self._property(wid, "WM_NAME")
            if p is None:
                return ""
            return p[2].decode("latin-1" if p[0] == self._atom("STRING") else "utf-8", "replace")
        return p[2].decode("utf-8", "replace")

    def pid(self, wid):
        p = self._property(wid, "_NET_WM_PID")
        if p is None or p[1] != 32:
            return None
        return ctypes.c_long.from_buffer_copy(p[2][:ctypes.sizeof(ctypes.c_long)]).value

    def search(self, visible=False, wm_class=None, name=None, pid=None):
        """Ids of the windows that answer every given condition."""
        cls_re = re.compile(wm_class, re.I) if wm_class is not None else None
        name_re = re.compile(name, re.I) if name is not None else None
        found = []
        for w in self._tree():
            if visible and not self.viewable(w):
                continue
            if cls_re is not None:
                c = self.wm_class(w)
                if c is None or not cls_re.search(c):
                    continue
            if name_re is not None and not name_re.search(self.name(w)):
                continue
            if pid is not None and self.pid(w) != pid:
                continue
            found.append(w)
        return found

    def pixels(self, wid):
        """(width, height, bytes per row, bytes) of the window's pixels as
        32-bit little-endian BGRX, or None if the window is gone or its
        pixels take another form (the caller then asks another program)."""
        g = self.geometry(wid)
        if not g or g[0] <= 0 or g[1] <= 0:
            return None
        img = None if self.lost else _x.XGetImage(self.dpy, wid, 0, 0, g[0], g[1], ctypes.c_ulong(-1).value, _ZPIXMAP)
        if not img:
            return None
        try:
            i = img.contents
            if (i.bits_per_pixel != 32 or i.byte_order != _LSB_FIRST or i.red_mask != 0xff0000
                    or i.green_mask != 0xff00 or i.blue_mask != 0xff):
                return None
            return i.width, i.height, i.bytes_per_line, ctypes.string_at(i.data, i.bytes_per_line * i.height)
        finally:
            _destroy(img)


def _destroy(img):
    # XDestroyImage is a macro calling the image's own destroy function,
    # which follows the leading fields read above (after obdata).
    class _Funcs(ctypes.Structure):
        _fields_ = [("create_image", ctypes.c_void_p),
                    ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]

    class _Full(ctypes.Structure):
        _fields_ = _Image._fields_ + [("obdata", ctypes.c_void_p), ("f", _Funcs)]

    full = ctypes.cast(img, ctypes.POINTER(_Full)).contents
    full.f.destroy_image(ctypes.cast(img, ctypes.c_void_p))
