#!/usr/bin/env python3
"""Runs the built qorl-tray against the machine's Hyprland: a foot window, shortcut presses from a uinput
keyboard, and the window read back from j/clients after each.

Usage: program-session.py OUTDIR.  Writes OUTDIR/session.log (with CHECK lines and timings) and
OUTDIR/qorl.log (the program's own output)."""
import json, os, signal, socket, subprocess, sys, time

from vmguest import FAILED, KEY, check, emit, log, make_keyboard, start_log, wait_for_request_socket

OUT = sys.argv[1]
start_log(OUT)


def press(fd, *names):
    """Presses the keys in order; when the last one went down."""
    for i, name in enumerate(names):
        if i:
            time.sleep(0.03)
        emit(fd, KEY[name], 1)
    return time.monotonic()


def release(fd, *names):
    for name in reversed(names):
        emit(fd, KEY[name], 0)
        time.sleep(0.03)


KBD = make_keyboard()
sock1 = wait_for_request_socket()
signature = os.path.basename(os.path.dirname(sock1))


def request(text):
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.settimeout(60)
            s.connect(sock1)
            break
        except OSError:
            time.sleep(0.2)
    s.sendall(text.encode())
    chunks = []
    while True:
        b = s.recv(65536)
        if not b:
            break
        chunks.append(b)
    s.close()
    return b"".join(chunks)


def jrequest(text):
    try:
        return json.loads(request(text))
    except ValueError:
        return None


def wait_for(what, test, timeout, step=0.05):
    """Seconds until test() gives something true, or None after timeout."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        got = test()
        if got:
            return time.monotonic() - start, got
        time.sleep(step)
    log(f"gave up waiting for {what} after {timeout} s")
    return None, None


log(f"Hyprland answers, instance {signature}")
request('dispatch hl.dsp.exec_cmd("foot")')
took, foot = wait_for("foot", lambda: next((c for c in (jrequest("j/clients") or []) if c.get("class") == "foot"), None), 180)
check("foot opened", foot is not None, f"after {took} s")

home = os.environ["HOME"]
os.makedirs(os.path.join(home, ".config", "qorl"), exist_ok=True)
with open(os.path.join(home, ".config", "qorl", "config.json"), "w") as f:
    json.dump({"shortcuts": [{"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
                             {"keys": "ctrl+cmd+right", "action": {"type": "half", "side": "right"}}]}, f)

env = dict(os.environ, HYPRLAND_INSTANCE_SIGNATURE=signature, WAYLAND_DISPLAY="wayland-1",
           XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="offscreen")
def bind_count():
    return len(jrequest("j/binds") or [])


users_binds = bind_count()
bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address"], capture_output=True, text=True)
env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.strip()
log(f"session bus {env['DBUS_SESSION_BUS_ADDRESS']!r}")
qlog = open(os.path.join(OUT, "qorl.log"), "wb")
started = time.monotonic()
program = subprocess.Popen(["/usr/local/bin/qorl-tray"], env=env, stdout=qlog, stderr=subprocess.STDOUT)


# j/binds names no bind's event, so the program's binds are counted beside the user's.
took, _ = wait_for("the program's binds", lambda: bind_count() == users_binds + 2, 120, 0.02)
check("the program bound its two shortcuts", took is not None, f"{took} s after start")


def foot_box():
    c = next((c for c in (jrequest("j/clients") or []) if c.get("class") == "foot"), None)
    return c and (c.get("at"), c.get("size"), c.get("floating"))


mons = jrequest("j/monitors") or []
m = mons[0]
opt = jrequest("j/getoption general:border_size") or {}
b = opt.get("int", 0)
half_w = m["width"] // 2
for keys, x in ((("LEFTMETA", "LEFTCTRL", "LEFT"), m["x"]), (("LEFTMETA", "LEFTCTRL", "RIGHT"), m["x"] + half_w)):
    want = ([x + b, m["y"] + b], [half_w - 2 * b, m["height"] - 2 * b], True)
    log(f"before {'+'.join(keys)}: {foot_box()}")
    down = press(KBD, *keys)
    took, got = wait_for(f"foot at {want}", lambda: foot_box() == want and foot_box(), 30, 0.005)
    seen = time.monotonic() - down
    release(KBD, *keys)
    check(f"{'+'.join(keys)} puts foot at {want}", took is not None,
          took is not None and f"read there {seen:.3f} s after the last key went down")

program.send_signal(signal.SIGTERM)
try:
    program.wait(30)
except subprocess.TimeoutExpired:
    program.kill()
log(f"program ended with {program.returncode} after {time.monotonic() - started:.1f} s")
took, _ = wait_for("the binds gone", lambda: bind_count() == users_binds, 10, 0.1)
check("the program's binds are gone after it quits", took is not None)
request("dispatch hl.dsp.exit()")
log(f"session done, {FAILED[0]} checks failed")
