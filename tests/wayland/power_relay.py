"""A relay between a Wayland client and the compositor that can tell the
client its outputs were switched off or on, as wlr-output-power-management
does (zwlr_output_power_v1.mode). Headless sway 1.7 cannot switch its outputs
off (disabling a headless output fails), so the tests switch them off here,
at the protocol: everything else passes through untouched, file descriptors
included.

    relay = PowerRelay(run_dir, "wayland-1", "relay-0")
    env["WAYLAND_DISPLAY"] = "relay-0"   # the client under test connects here
    relay.powered()                      # how many output powers it asked for
    relay.set_mode(False)                # "off" to each of them
"""
import os
import socket
import struct
import threading

POWER_MANAGER = b"zwlr_output_power_manager_v1"
MAX_FDS = 28


class _Link:
    """One client's connection and its own connection to the compositor."""

    def __init__(self, client, server):
        self.client = client
        self.server = server
        self.lock = threading.Lock()  # whole messages to the client, relayed or made here
        self.registries = set()
        self.managers = set()
        self.powers = []
        for fn in (self._upstream, self._downstream):
            threading.Thread(target=fn, daemon=True).start()

    def _close(self):
        for s in (self.client, self.server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _upstream(self):
        """Client to compositor: passed on as it comes; the requests that
        make output powers are noted."""
        buf = b""
        try:
            while True:
                data, fds, _, _ = socket.recv_fds(self.client, 65536, MAX_FDS)
                if not data:
                    break
                if fds:
                    socket.send_fds(self.server, [data], fds)
                else:
                    self.server.sendall(data)
                for fd in fds:
                    os.close(fd)
                buf += data
                while len(buf) >= 8:
                    obj, word = struct.unpack_from("<II", buf)
                    size = word >> 16
                    if size < 8 or len(buf) < size:
                        break
                    self._request(obj, word & 0xFFFF, buf[8:size])
                    buf = buf[size:]
        except OSError:
            pass
        self._close()

    def _request(self, obj, opcode, args):
        if obj == 1 and opcode == 1:  # wl_display.get_registry
            self.registries.add(struct.unpack_from("<I", args)[0])
        elif obj in self.registries and opcode == 0:  # wl_registry.bind(name, interface, version, id)
            n = struct.unpack_from("<I", args, 4)[0]
            iface = args[8:8 + n].rstrip(b"\0")
            at = 8 + (n + 3) // 4 * 4
            new_id = struct.unpack_from("<I", args, at + 4)[0]
            if iface == POWER_MANAGER:
                self.managers.add(new_id)
        elif obj in self.managers and opcode == 0:  # get_output_power(id, output)
            self.powers.append(struct.unpack_from("<I", args)[0])

    def _downstream(self):
        """Compositor to client: whole messages only, so that one made here
        never lands inside another."""
        buf = b""
        held = []  # descriptors waiting for bytes to go with
        try:
            while True:
                data, fds, _, _ = socket.recv_fds(self.server, 65536, MAX_FDS)
                if not data:
                    break
                buf += data
                held += fds
                end = 0
                while len(buf) - end >= 8:
                    size = struct.unpack_from("<I", buf, end + 4)[0] >> 16
                    if size < 8 or len(buf) - end < size:
                        break
                    end += size
                if end == 0:
                    continue
                with self.lock:
                    if held:
                        socket.send_fds(self.client, [buf[:end]], held)
                    else:
                        self.client.sendall(buf[:end])
                for fd in held:
                    os.close(fd)
                held = []
                buf = buf[end:]
        except OSError:
            pass
        self._close()

    def set_mode(self, on):
        with self.lock:
            for p in self.powers:
                # zwlr_output_power_v1.mode (event 0): 0 off, 1 on.
                self.client.sendall(struct.pack("<III", p, (12 << 16) | 0, 1 if on else 0))


class PowerRelay:
    def __init__(self, run_dir, compositor, name):
        self.target = os.path.join(run_dir, compositor)
        self.path = os.path.join(run_dir, name)
        self.links = []
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(self.path)
        os.chmod(self.path, 0o777)
        self.sock.listen(8)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            self.links.append(_Link(client, server))

    def powered(self):
        return sum(len(link.powers) for link in self.links)

    def set_mode(self, on):
        for link in self.links:
            try:
                link.set_mode(on)
            except OSError:
                pass

    def close(self):
        self.sock.close()
        for link in self.links:
            link._close()
        try:
            os.unlink(self.path)
        except OSError:
            pass
