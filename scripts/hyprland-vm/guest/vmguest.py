"""What both guest sessions share: the session's log with its CHECK lines, a uinput keyboard, and Hyprland's
request socket once it is there."""
import fcntl, glob, os, struct, sys, time

T0 = time.monotonic()
LOG = None
FAILED = [0]


def start_log(out):
    """Opens OUT/session.log, made if needed; the times of the log count from the session's start."""
    global LOG
    os.makedirs(out, exist_ok=True)
    LOG = open(os.path.join(out, "session.log"), "w", buffering=1)


def now():
    return time.monotonic() - T0


def log(msg):
    line = f"{now():8.3f} {msg}"
    LOG.write(line + "\n")
    print("QH " + line, flush=True)


def check(name, ok, detail=""):
    if not ok:
        FAILED[0] += 1
    log(f"CHECK {'PASS' if ok else 'FAIL'} {name} {detail}")


# A keyboard of its own through uinput, made before Hyprland looks for devices, as binds fire only for keys
# that come through libinput with the session's keymap.
EV_SYN, EV_KEY = 0, 1
KEY = {"LEFTCTRL": 29, "LEFTALT": 56, "COMMA": 51, "LEFT": 105, "RIGHT": 106, "LEFTMETA": 125}
UI_SET_EVBIT, UI_SET_KEYBIT, UI_DEV_SETUP, UI_DEV_CREATE = 0x40045564, 0x40045565, 0x405C5503, 0x5501


def make_keyboard():
    fd = os.open("/dev/uinput", os.O_WRONLY | os.O_NONBLOCK)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
    for code in range(1, 200):
        fcntl.ioctl(fd, UI_SET_KEYBIT, code)
    fcntl.ioctl(fd, UI_DEV_SETUP, struct.pack("<HHHH80sI", 0x03, 0x1234, 0x5678, 1, b"qorl-test-keyboard", 0))
    fcntl.ioctl(fd, UI_DEV_CREATE)
    return fd


def emit(fd, code, value):
    t = time.time()
    for etype, c, v in ((EV_KEY, code, value), (EV_SYN, 0, 0)):
        os.write(fd, struct.pack("<qqHHi", int(t), int((t % 1) * 1e6), etype, c, v))


def wait_for_request_socket(seconds=600):
    """Hyprland's request socket once it is there, within `seconds`; the session ends with status 2 otherwise."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = glob.glob(os.path.join(os.environ["XDG_RUNTIME_DIR"], "hypr", "*", ".socket.sock"))
        if found:
            return found[0]
        time.sleep(0.2)
    log(f"FAIL no Hyprland socket within {seconds} s")
    sys.exit(2)
