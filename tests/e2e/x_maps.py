"""Watches the X server for windows being mapped: every MapNotify among the root window's children (Wine's
unmanaged top-level windows are its children) is recorded with the WM_CLASS instance name that Wine gives the
window (the program's file name, such as combined.exe), read as the event arrives. Through libX11 with
ctypes, as no Python binding of Xlib is installed."""
import ctypes
import os
import select
import threading

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class MapWatcher:
    """with MapWatcher() as watcher: ... then watcher.mapped: [(window, instance name)] in order."""

    def __enter__(self):
        self.mapped, self.stop = [], threading.Event()
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window gone before its class is read raises an X error, which must not end this process.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(self.handler)
        self.display = self.x.XOpenDisplay(os.environ.get("DISPLAY", "").encode() or None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.display, 0)
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()
        return self

    def watch(self):
        event = ctypes.create_string_buffer(256)  # an XEvent is 192 bytes on 64-bit systems
        fd = self.x.XConnectionNumber(self.display)
        while True:
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, event)
                if ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
                    # XMapEvent: type, serial, send_event, display, event, window (LP64 layout)
                    window = ctypes.c_ulong.from_buffer(event, 40).value
                    hint = XClassHint()
                    name = ""
                    if self.x.XGetClassHint(self.display, window, ctypes.byref(hint)) and hint.res_name:
                        name = hint.res_name.decode(errors="replace")
                    self.mapped.append((window, name))
            if self.stop.is_set():
                return
            select.select([fd], [], [], 0.05)

    def __exit__(self, *exc):
        # One round trip first, so that every event the server sent before now has arrived.
        self.x.XSync(self.display, 0)
        self.stop.set()
        self.thread.join()
        self.x.XCloseDisplay(self.display)
        return False
