#!/usr/bin/env python3
"""Sends Quoril's Hyprland requests to a running Hyprland and records every request, reply and event.

Usage: session.py OUTDIR.  The texts are those of platform/hyprland/HyprlandCommands.cpp (the tests compare
them with the backend's own).  Writes OUTDIR/NN-label.request and NN-label.reply (raw bytes, one connection
each), OUTDIR/index.tsv (n, label, seconds since start, seconds taken), OUTDIR/socket2.raw (the event stream
as read), OUTDIR/socket2.tsv (seconds since start, one event line) and OUTDIR/session.log (with CHECK lines)."""
import json, os, socket, sys, threading, time

from vmguest import FAILED, KEY, check, emit, log, make_keyboard, now, start_log, wait_for_request_socket

OUT = sys.argv[1]
start_log(OUT)


def chord(fd, *names):
    """Presses the keys in order and lets them go in reverse."""
    codes = [KEY[n] for n in names]
    for c in codes:
        emit(fd, c, 1)
        time.sleep(0.03)
    for c in reversed(codes):
        emit(fd, c, 0)
        time.sleep(0.03)


KBD = make_keyboard()
log("uinput keyboard made")

# --- the backend's texts (platform/hyprland/HyprlandCommands.cpp)
BORDER_REQUEST = "j/getoption general:border_size"


def lua_string(text):
    out = '"'
    for byte in text.encode():
        if byte < 0x20 or byte >= 0x7F or byte in (ord('"'), ord("\\")):
            out += "\\%03d" % byte
        else:
            out += chr(byte)
    return out + '"'


def selector(address):
    return "address:0x%x" % address


def dispatch(dispatcher, arguments, address):
    return ("hl.dispatch(hl.dsp.window." + dispatcher + "({" + arguments + (", " if arguments else "") +
            "window = " + lua_string(selector(address)) + "})); ")


def placement(address, box, leave_fullscreen, make_floating, monitor=None):
    x, y, w, h = (round(v) for v in box)
    code = "eval "
    if leave_fullscreen:
        code += dispatch("fullscreen_state", 'internal = 0, client = 0, action = "set"', address)
    if make_floating:
        code += dispatch("float", 'action = "enable"', address)
    if monitor is not None:
        code += dispatch("move", "monitor = " + lua_string(monitor), address)
    code += dispatch("resize", f"x = {w}, y = {h}", address)
    code += dispatch("move", f"x = {x}, y = {y}", address)
    return code[:-1]


TABLE = "qorl_binds"
MARKER = "qorl "


def entry(keys):
    return TABLE + "[" + lua_string(keys) + "]"


def bind(keys):
    return (f"eval {TABLE} = {TABLE} or {{}}; {entry(keys)} = hl.bind({lua_string(keys)}, "
            f"hl.dsp.event({lua_string(MARKER + keys)}))")


def unbind(keys):
    e = entry(keys)
    return f"eval if {TABLE} and {e} then {e}:remove(); {e} = nil end"


def unbind_all():
    return f"eval if {TABLE} then for _, bind in pairs({TABLE}) do bind:remove() end end; {TABLE} = {{}}"


# --- Hyprland's sockets
deadline = time.monotonic() + 600
sock1 = wait_for_request_socket()
sock2 = os.path.join(os.path.dirname(sock1), ".socket2.sock")
while time.monotonic() < deadline:
    try:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(sock1)
        s.close()
        break
    except OSError:
        time.sleep(0.2)
log("Hyprland answers")

SEQ = [0]
INDEX = open(os.path.join(OUT, "index.tsv"), "w", buffering=1)


def request(label, text):
    """One request per connection, read to its end, both recorded byte for byte."""
    data = text.encode()
    SEQ[0] += 1
    base = os.path.join(OUT, f"{SEQ[0]:02d}-{label}")
    with open(base + ".request", "wb") as f:
        f.write(data)
    t = now()
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(120)
    s.connect(sock1)
    s.sendall(data)
    chunks = []
    while True:
        b = s.recv(65536)
        if not b:
            break
        chunks.append(b)
    s.close()
    reply = b"".join(chunks)
    with open(base + ".reply", "wb") as f:
        f.write(reply)
    INDEX.write(f"{SEQ[0]}\t{label}\t{t:.3f}\t{now() - t:.3f}\n")
    log(f"#{SEQ[0]} {label}: {data[:300]!r} -> {reply[:160]!r}")
    return reply


def jrequest(label, text):
    try:
        return json.loads(request(label, text))
    except ValueError:
        return None


EVENTS = []
EVCOND = threading.Condition()


def reader():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sock2)
    raw = open(os.path.join(OUT, "socket2.raw"), "wb", buffering=0)
    tsv = open(os.path.join(OUT, "socket2.tsv"), "w", buffering=1)
    buf = b""
    while True:
        b = s.recv(65536)
        if not b:
            return
        raw.write(b)
        buf += b
        while b"\n" in buf:
            line, buf = buf.split(b"\n", 1)
            tsv.write(f"{now():.3f}\t{line.decode(errors='backslashreplace')}\n")
            with EVCOND:
                EVENTS.append(line)
                EVCOND.notify_all()


threading.Thread(target=reader, daemon=True).start()


def wait_event(line, timeout, start):
    """The first event from index start on that is `line` (bytes, whole) or starts with it when it ends in
    '>>'; None after timeout."""
    end = time.monotonic() + timeout
    with EVCOND:
        while True:
            for i in range(start, len(EVENTS)):
                if EVENTS[i] == line or (line.endswith(b">>") and EVENTS[i].startswith(line)):
                    return i
            left = end - time.monotonic()
            if left <= 0:
                return None
            EVCOND.wait(left)


def shows(aw, box, monitor=None):
    if not isinstance(aw, dict):
        return False
    ok = aw.get("at") == [box[0], box[1]] and aw.get("size") == [box[2], box[3]] and aw.get("floating") is True
    ok = ok and aw.get("fullscreen") == 0
    return ok and (monitor is None or aw.get("monitor") == monitor)


def brief(aw):
    if not isinstance(aw, dict):
        return repr(aw)
    return str({k: aw.get(k) for k in ("at", "size", "floating", "fullscreen", "monitor", "workspace")})


# --- reads, as the backend makes them when it starts and on each press
ver = jrequest("version", "j/version")
check("version", isinstance(ver, dict), ver and ver.get("version"))
opt = jrequest("border-size", BORDER_REQUEST)
border = opt.get("int") if isinstance(opt, dict) else None
check("border size reads as int 2 (set in the config)", border == 2, opt)
border = border or 0
request("activewindow-none", "j/activewindow")
request("clients-none", "j/clients")
request("unbind-all-first", unbind_all())

mark = len(EVENTS)
request("output-create", "output create headless QORL-2")
wait_event(b"monitoraddedv2>>", 30, mark)
mons = jrequest("monitors", "j/monitors")
check("two monitors", isinstance(mons, list) and len(mons) == 2,
      mons and [(m.get("name"), m.get("id"), m.get("x"), m.get("width")) for m in mons])
mons = mons or []
first = next((m for m in mons if m.get("x") == 0), None)
second = next((m for m in mons if m.get("x", 0) > 0), None)

mark = len(EVENTS)
request("exec-foot", 'dispatch hl.dsp.exec_cmd("foot")')
e = wait_event(b"openwindow>>", 180, mark)
check("foot opened", e is not None, EVENTS[e] if e is not None else "")
wait_event(b"activewindowv2>>", 30, mark)
clients = jrequest("clients", "j/clients")
aw = jrequest("activewindow-foot", "j/activewindow")
check("foot is focused and tiled", isinstance(aw, dict) and aw.get("floating") is False, brief(aw))
addr = int(aw["address"], 16)


def inner(frame):
    """The backend's box for a frame: the window itself, its border outside it."""
    x, y, w, h = frame
    return (x + border, y + border, max(1, w - 2 * border), max(1, h - 2 * border))


def place(label, frame, leave_fullscreen, make_floating, monitor=None, on=None):
    box = inner(frame)
    mark = len(EVENTS)
    reply = request("move-" + label, placement(addr, box, leave_fullscreen, make_floating, monitor))
    check(f"move {label} replies ok", reply == b"ok", reply)
    placed = jrequest("activewindow-" + label, "j/activewindow")
    check(f"move {label} shows {box}", shows(placed, box, on), brief(placed))
    return mark


W, H = first["width"], first["height"]
# A tiled window: made floating first.
place("tiled", (0, 0, W // 2, H), False, True)
# A floating one: resized, then moved.
place("floating", (W // 2, 0, W // 2, H // 2), False, False)

# Full screen: left first, then floated (it was tiled again) and placed.
request("tile-again", f'dispatch hl.dsp.window.float({{ action = "disable", window = "{selector(addr)}" }})')
request("fullscreen", f'dispatch hl.dsp.window.fullscreen({{ mode = "fullscreen", window = "{selector(addr)}" }})')
aw = jrequest("activewindow-fullscreen", "j/activewindow")
check("full screen", isinstance(aw, dict) and aw.get("fullscreen") == 2, brief(aw))
place("from-fullscreen", (0, H // 2, W // 2, H // 2), True, aw is None or not aw.get("floating"))

# Maximized while floating: left first.
request("maximize", f'dispatch hl.dsp.window.fullscreen({{ mode = "maximized", window = "{selector(addr)}" }})')
aw = jrequest("activewindow-maximized", "j/activewindow")
check("maximized", isinstance(aw, dict) and aw.get("fullscreen") == 1, brief(aw))
place("from-maximized", (0, 0, W // 2, H // 2), True, aw is None or not aw.get("floating"))

# Onto the other monitor and back: moved there by name first.
if second:
    mark = place("onto-second", (second["x"], second["y"], second["width"] // 2, second["height"]), False, False,
                 second["name"], second["id"])
    e = wait_event(b"movewindowv2>>", 5, mark)
    check("movewindowv2 event for the monitor change", e is not None, EVENTS[e] if e is not None else "")
    request("monitors-window-on-second", "j/monitors")
    request("clients-window-on-second", "j/clients")
    place("back-onto-first", (0, 0, W // 2, H), False, False, first["name"], first["id"])
    # By coordinates alone the window is drawn there but keeps its monitor and workspace.
    frame = (second["x"], second["y"], second["width"] // 2, second["height"])
    request("move-coordinates-only", placement(addr, inner(frame), False, False))
    aw = jrequest("activewindow-coordinates-only", "j/activewindow")
    check("by coordinates alone the window stays on the first monitor", isinstance(aw, dict) and aw.get("monitor") == first["id"], brief(aw))
    place("back-after-coordinates", (0, 0, W // 2, H), False, False)

# A window that is gone: what an eval of dispatches on it answers, and that the focused one stays.
before = jrequest("activewindow-before-missing", "j/activewindow")
reply = request("move-missing-window", placement(0x1, (0, 0, 100, 100), False, False))
log(f"a move of a missing window answers {reply!r}")
after = jrequest("activewindow-after-missing", "j/activewindow")
check("a move of a missing window leaves the focused one alone",
      isinstance(after, dict) and isinstance(before, dict) and after.get("at") == before.get("at") and after.get("size") == before.get("size"), brief(after))

# --- binds
for keys in ("SUPER + CTRL + Left", "SUPER + ALT + comma", "SUPER + CTRL + Right"):
    reply = request("bind-" + keys.replace(" + ", "-"), bind(keys))
    check(f"bind {keys} replies ok", reply == b"ok", reply)
request("binds", "j/binds")
reply = request("bind-unknown-key", bind("SUPER + NoSuchKeyName"))
log(f"a bind of an unknown key answers {reply!r}")
request("unbind-unknown-key", unbind("SUPER + NoSuchKeyName"))


def press(label, keys, expect, refuse=None):
    mark = len(EVENTS)
    chord(KBD, *keys)
    e = wait_event(expect, 10, mark) if expect else None
    if expect:
        check(f"press {label} sends {expect!r}", e is not None)
    if refuse:
        # Bounded wait after a later marker, so that an event the press would send has arrived by then.
        m2 = len(EVENTS)
        request("marker-" + label, f'dispatch hl.dsp.event("marker-{label}")')
        wait_event(b"custom>>marker-" + label.encode(), 10, m2)
        hit = wait_event(refuse, 0, mark)
        check(f"press {label} sends no {refuse!r}", hit is None)


press("left", ("LEFTMETA", "LEFTCTRL", "LEFT"), b"custom>>qorl SUPER + CTRL + Left")
press("comma", ("LEFTMETA", "LEFTALT", "COMMA"), b"custom>>qorl SUPER + ALT + comma")
# The user's own bind of the same keys (in hyprland.lua) fires too, and stays when ours goes.
press("right", ("LEFTMETA", "LEFTCTRL", "RIGHT"), b"custom>>qorl SUPER + CTRL + Right")
check("the user's bind of the same keys fired too", wait_event(b"custom>>user-right", 2, 0) is not None)
reply = request("unbind-right", unbind("SUPER + CTRL + Right"))
check("unbind replies ok", reply == b"ok", reply)
mark = len(EVENTS)
press("right-after-unbind", ("LEFTMETA", "LEFTCTRL", "RIGHT"), b"custom>>user-right", b"custom>>qorl SUPER + CTRL + Right")
request("binds-after-unbind", "j/binds")
reply = request("unbind-all", unbind_all())
check("unbind-all replies ok", reply == b"ok", reply)
press("left-after-unbind-all", ("LEFTMETA", "LEFTCTRL", "LEFT"), None, b"custom>>qorl SUPER + CTRL + Left")
request("binds-after-unbind-all", "j/binds")
request("eval-syntax-error", "eval this is not lua")
request("eval-runtime-error", "eval error('qorl probe')")

mark = len(EVENTS)
request("close", "dispatch hl.dsp.window.close()")
check("closed", wait_event(b"closewindow>>", 30, mark) is not None)
request("exit", "dispatch hl.dsp.exit()")
log(f"session done, {FAILED[0]} checks failed")
