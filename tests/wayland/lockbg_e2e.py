#!/usr/bin/env python3
"""snowmere as a lock screen's background program: the lock screen hands it a
ready connection in WAYLAND_SOCKET (WAYLAND_DISPLAY and DISPLAY unset),
offers only what such a program needs (no seat, no xdg-shell), expects a
background surface on every output soon, and ends it by closing the
connection. Here a relay in this script plays the lock screen: one end of a
socketpair goes to snowmere, the other is relayed byte for byte, file
descriptors included, to a private headless sway, hiding the globals a lock
screen would not offer and noting the requests it sees.
Exit status: 0 passed, 1 failed, 77 skipped.

Usage: lockbg_e2e.py --saver PATH --helper PATH --bare PATH CASE
"""
import argparse
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import wayland_e2e as wl  # noqa: E402
from e2e_common import Failure, check  # noqa: E402

# What a lock screen offers its background program.
LOCKER_GLOBALS = {"wl_compositor", "wl_shm", "zwlr_layer_shell_v1", "zxdg_output_manager_v1", "wl_output"}
MAX_FDS = 28  # libwayland's limit per message


def words(msg, at, n):
    return struct.unpack_from("<%dI" % n, msg, at)


def string_at(msg, at):
    """A wire string at offset at: its text and the offset after it."""
    (length,) = words(msg, at, 1)
    text = msg[at + 4:at + 4 + max(length - 1, 0)].decode(errors="replace")
    return text, at + 4 + ((length + 3) & ~3)


class Messages:
    """Cuts one direction's byte stream into whole messages."""

    def __init__(self):
        self.buf = b""

    def feed(self, data):
        self.buf += data
        out = []
        while len(self.buf) >= 8:
            size = words(self.buf, 4, 1)[0] >> 16
            if size < 8 or len(self.buf) < size:
                break
            out.append(self.buf[:size])
            self.buf = self.buf[size:]
        return out


class Relay:
    """Relays a client's connection to the compositor at path, both ways,
    file descriptors included. With only set, registry globals of other
    interfaces are never shown to the client. Notes the layer surfaces the
    client asks for (their output) and when each first gets a buffer."""

    def __init__(self, path, only=None):
        self.only = only
        self.up = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.up.connect(path)
        self.down, self.child = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.child.set_inheritable(True)
        self.c2s, self.s2c = Messages(), Messages()
        self.registries = set()
        self.hidden = set()           # global names not shown
        self.offered = set()          # interfaces shown
        self.interface = {}           # object id -> bound interface
        self.layers = {}              # layer surface id -> (surface id, output id)
        self.destroyed = set()        # layer surfaces destroyed
        self.sizes = {}               # layer surface id -> configured (w, h)
        self.attached = {}            # surface id -> time of its first buffer
        self.pending_fds = []
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            while True:
                r, _, _ = select.select([self.down, self.up, self.stop_r], [], [])
                if self.stop_r in r:
                    return
                if self.down in r and not self.relay(self.down, self.up, self.c2s, self.requests):
                    return
                if self.up in r and not self.relay(self.up, self.down, self.s2c, self.events):
                    return
        except OSError:
            return
        finally:
            for s in (self.down, self.up):
                s.close()
            for fd in self.pending_fds:
                os.close(fd)

    def relay(self, src, dst, stream, filter_messages):
        data, fds, _, _ = socket.recv_fds(src, 65536, MAX_FDS)
        if not data:
            for fd in fds:
                os.close(fd)
            return False
        self.pending_fds += fds
        out = b"".join(filter_messages(m) for m in stream.feed(data))
        if out:
            # A message's descriptors go with its bytes (or before them).
            sent = socket.send_fds(dst, [out], self.pending_fds) if self.pending_fds else 0
            for fd in self.pending_fds:
                os.close(fd)
            self.pending_fds = []
            dst.sendall(out[sent:])
        return True

    def requests(self, m):
        obj, word = words(m, 0, 2)
        op = word & 0xffff
        iface = self.interface.get(obj)
        if obj == 1 and op == 1:  # wl_display.get_registry
            self.registries.add(words(m, 8, 1)[0])
        elif obj in self.registries and op == 0:  # wl_registry.bind
            name_iface, at = string_at(m, 12)
            self.interface[words(m, at + 4, 1)[0]] = name_iface
        elif iface == "zwlr_layer_shell_v1" and op == 0:  # get_layer_surface
            layer, surface, output = words(m, 8, 3)
            self.layers[layer] = (surface, output)
            self.destroyed.discard(layer)
        elif obj in self.layers and op == 7:  # zwlr_layer_surface_v1.destroy
            self.destroyed.add(obj)
        elif op == 1 and obj in {s for s, _ in self.layers.values()}:  # wl_surface.attach
            if words(m, 8, 1)[0] and obj not in self.attached:
                self.attached[obj] = time.monotonic()
        return m

    def events(self, m):
        obj, word = words(m, 0, 2)
        op = word & 0xffff
        if obj in self.registries and op == 0:  # wl_registry.global
            (name,) = words(m, 8, 1)
            iface, _ = string_at(m, 12)
            if self.only is not None and iface not in self.only:
                self.hidden.add(name)
                return b""
            self.offered.add(iface)
        elif obj in self.registries and op == 1 and words(m, 8, 1)[0] in self.hidden:
            return b""
        elif obj in self.layers and obj not in self.destroyed and op == 0:  # zwlr_layer_surface_v1.configure
            # (A destroyed layer surface's id is soon another object's.)
            self.sizes[obj] = words(m, 12, 2)
        return m

    def close(self):
        """Closes the connection, as a lock screen ends its background program."""
        if self.stop_w < 0:
            return
        os.write(self.stop_w, b"x")
        self.thread.join(10)
        os.close(self.stop_r)
        os.close(self.stop_w)
        self.stop_w = -1


def start_relayed(sway, args, only):
    """snowmere args on a connection of its own through a Relay: the
    relay, the process, its stderr file and the start time."""
    relay = Relay(os.path.join(sway.run_dir, sway.env["WAYLAND_DISPLAY"]), only)
    env = dict(sway.env, WAYLAND_SOCKET=str(relay.child.fileno()))
    for k in ("WAYLAND_DISPLAY", "DISPLAY"):
        env.pop(k, None)
    err = tempfile.TemporaryFile()
    t0 = time.monotonic()
    proc = subprocess.Popen([ARGS.saver] + args, env=env, stdout=subprocess.DEVNULL, stderr=err,
                            pass_fds=(relay.child.fileno(),))
    relay.child.close()
    return relay, proc, err, t0


def stderr_of(err):
    err.seek(0)
    return err.read().decode(errors="replace")


def case_lock_background(sway):
    """--wallpaper on a handed-over connection without seat or xdg-shell: a
    background surface on each output, naming it, full size and soon; the
    scene on both; the connection closed: status 0 soon after, nothing
    said. /s on a handed-over connection (with WAYLAND_DISPLAY unset) runs
    on Wayland too, and a closed connection is an error there."""
    outputs = sway.outputs()
    check(len(outputs) == 2, "two outputs expected, got %d" % len(outputs))
    # (arguments, globals shown, status after the close, what stderr says)
    cases = [
        (["--wallpaper"], LOCKER_GLOBALS, 0, None),
        (["/s"], None, 1, "lost the Wayland compositor handed over in WAYLAND_SOCKET"),
    ]
    for args, only, status, said in cases:
        what = " ".join(args)
        relay, proc, err, t0 = start_relayed(sway, args, only)
        try:
            for name in (o["name"] for o in outputs):
                try:
                    wl.drawn(sway, name)
                except Failure:
                    raise Failure("%s: no scene on %s; stderr: %s" % (what, name, stderr_of(err)))
            if only is not None:
                check(not relay.offered - only and relay.hidden,
                      "the relay showed %s and hid nothing" % sorted(relay.offered))
                # Every layer surface names its output; one per output is
                # left once the scene shows.
                named = {o for _, o in relay.layers.values()}
                check(0 not in named and len(named) == 2, "layer surfaces' outputs: %s" % sorted(named))
                live = sorted(o for layer, (_, o) in relay.layers.items() if layer not in relay.destroyed)
                check(live == sorted(named), "layer surfaces left per output: %s" % live)
                sizes = sorted(set(tuple(wh) for wh in relay.sizes.values()))
                full = sorted((o["rect"]["width"], o["rect"]["height"]) for o in outputs)
                check(sizes == full, "layer surfaces configured %s on outputs of %s" % (sizes, full))
                # The first buffer on each output, whichever surface had it.
                firsts = {}
                for surface, output in relay.layers.values():
                    if surface in relay.attached:
                        firsts[output] = min(firsts.get(output, 1e300), relay.attached[surface])
                check(len(firsts) == 2, "buffers on %d of two outputs" % len(firsts))
                ready = max(firsts.values()) - t0
                print("%s: a buffer on every output's background surface %.2f s after the start" % (what, ready))
                # What lock screens wait for before they give up on the program.
                check(ready < 2.5, "background surfaces ready only after %.2f s" % ready)
            check(proc.poll() is None, "%s ended; stderr: %s" % (what, stderr_of(err)))
            relay.close()
            closed = time.monotonic()
            try:
                rc = proc.wait(10)
            except subprocess.TimeoutExpired:
                raise Failure("%s still runs 10 s after its connection was closed" % what)
            took = time.monotonic() - closed
            text = stderr_of(err)
            print("%s: status %d %.2f s after the close" % (what, rc, took))
            check(rc == status, "%s: status %d after the close (expected %d); stderr: %s" % (what, rc, status, text))
            if said is None:
                # About 0.1 s idle and over 1 s on a loaded machine (the
                # process's own end included): the limit is for a saver that
                # waits for something else before it notices.
                check(took < 5.0, "%s ended %.2f s after the close" % (what, took))
                check(text == "", "%s said: %r" % (what, text))
            else:
                check(said in text and len(text.strip().splitlines()) == 1, "%s said: %r" % (what, text))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            relay.close()


def case_lock_socket_errors(_sway):
    """A WAYLAND_SOCKET that is no connection is said in one line."""
    with tempfile.TemporaryFile() as plain:
        rows = [
            ("abc", (), '"abc" is not a file descriptor number'),
            ("987", (), "descriptor 987, which is not open"),
            (str(plain.fileno()), (plain.fileno(),), "which is not a socket"),
        ]
        for value, fds, said in rows:
            env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
            env["WAYLAND_SOCKET"] = value
            r = subprocess.run([ARGS.saver, "--wallpaper"], env=env, capture_output=True, text=True, timeout=30,
                               pass_fds=fds)
            check(r.returncode == 1 and said in r.stderr and len(r.stderr.strip().splitlines()) == 1,
                  "WAYLAND_SOCKET=%s: status %d, stderr %r" % (value, r.returncode, r.stderr))


CASES = {
    "lock_background": (case_lock_background, 2),
    "lock_socket_errors": (case_lock_socket_errors, 0),
}


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--saver", required=True)
    ap.add_argument("--helper", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("case", choices=sorted(CASES))
    ARGS = wl.ARGS = ap.parse_args()
    fn, outputs = CASES[ARGS.case]
    return wl.run_on_sway(fn, outputs)


if __name__ == "__main__":
    sys.exit(main())
