// Quoril inside GNOME Shell: the body shared by both wrappers (extension-legacy.js for GNOME 43 and 44,
// extension-module.js for 45 and later), which give it Clutter, Gio, GLib, Meta, Shell and Main.
// It reports the focused window and the monitors, moves a window where the program says, and grabs the
// program's shortcuts; the geometry is all the program's. Only the owner of the program's bus name may call
// it, and its presses go to that owner alone.

const QUORIL_VERSION = 1;
const QUORIL_PROGRAM = 'org.quoril.Qorl';
const QUORIL_PATH = '/org/quoril/Qorl/Gnome';
const QUORIL_TEST_PATH = '/org/quoril/Qorl/GnomeTest';
// Long enough for a Wayland client to draw the size it was given, short of the program's bound of 1 s.
const QUORIL_MOVE_BOUND_MS = 300;

const QUORIL_INTERFACE = `<node><interface name="org.quoril.Qorl.Gnome1">
  <method name="Version"><arg type="u" direction="out"/></method>
  <method name="Context"><arg type="s" direction="out"/></method>
  <method name="MoveResize">
    <arg type="s" name="id" direction="in"/>
    <arg type="i" name="x" direction="in"/><arg type="i" name="y" direction="in"/>
    <arg type="i" name="width" direction="in"/><arg type="i" name="height" direction="in"/>
    <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
  </method>
  <method name="SetShortcuts">
    <arg type="as" name="accelerators" direction="in"/><arg type="as" name="refused" direction="out"/>
  </method>
  <signal name="Pressed"><arg type="s" name="accelerator"/><arg type="s" name="context"/></signal>
  <signal name="Started"/>
  <signal name="Stopped"/>
</interface></node>`;

// Only for the tests and the benchmark (GNOME Shell started with QORL_GNOME_TEST=1): key presses where no
// client may type, the windows and monitors as the Shell has them, activating a window, whether keys are
// free, shortcuts of the extension's own that move the focused window with no program asked (the floor the
// program is measured against), and the time from a key press to a window on a frame, on the Shell's clock.
const QUORIL_TEST_INTERFACE = `<node><interface name="org.quoril.Qorl.GnomeTest1">
  <method name="Press"><arg type="au" name="keyvals" direction="in"/></method>
  <method name="Windows"><arg type="s" direction="out"/></method>
  <method name="Context"><arg type="s" direction="out"/></method>
  <method name="Activate"><arg type="s" name="title" direction="in"/></method>
  <method name="CanGrab"><arg type="s" name="accelerator" direction="in"/><arg type="b" direction="out"/></method>
  <method name="GrabFloor">
    <arg type="as" name="accelerators" direction="in"/><arg type="s" name="frames" direction="in"/>
    <arg type="b" direction="out"/>
  </method>
  <method name="TimeMove">
    <arg type="au" name="keyvals" direction="in"/><arg type="s" name="title" direction="in"/>
    <arg type="s" name="frame" direction="in"/><arg type="x" direction="out"/>
  </method>
</interface></node>`;

function quorilRect(r) {
    return {x: r.x, y: r.y, width: r.width, height: r.height};
}

// Meta.WindowType's names by value, made on the first press rather than on every one.
let quorilTypeNames = null;

function quorilTypeName(type) {
    quorilTypeNames ??= new Map(Object.entries(Meta.WindowType).map(([name, value]) => [value, name.toLowerCase()]));
    return quorilTypeNames.get(type) ?? 'unknown';
}

function quorilContext() {
    const display = global.display;
    const workspace = global.workspace_manager.get_active_workspace();
    const monitors = [];
    for (let i = 0; i < display.get_n_monitors(); ++i) {
        monitors.push({
            frame: quorilRect(display.get_monitor_geometry(i)),
            workArea: quorilRect(workspace.get_work_area_for_monitor(i)),
            primary: i === display.get_primary_monitor(),
        });
    }
    const w = display.focus_window;
    // Mutter has no public reading of a window's least size: the frame a move answers shows it.
    const window = w ? {
        id: String(w.get_id()),
        frame: quorilRect(w.get_frame_rect()),
        minimum: null,
        fullScreen: w.is_fullscreen(),
        maximized: w.get_maximized() !== 0,
        type: quorilTypeName(w.get_window_type()),
    } : null;
    return JSON.stringify({window, monitors});
}

// The window moved is nearly always the focused one, found without listing every window.
function quorilWindowById(id) {
    const focused = global.display.focus_window;
    if (focused && String(focused.get_id()) === id) return focused;
    return global.display.list_all_windows().find(w => String(w.get_id()) === id) ?? null;
}

class QuorilService {
    constructor() {
        this._grabs = new Map();    // accelerator → action
        this._actions = new Map();  // action → accelerator
        this._owner = null;         // the program's unique bus name
        this._moves = new Set();  // the answers of moves under way
    }

    enable() {
        const bus = Gio.DBus.session;
        this._object = Gio.DBusExportedObject.wrapJSObject(QUORIL_INTERFACE, this);
        this._object.export(bus, QUORIL_PATH);
        this._watch = Gio.bus_watch_name_on_connection(bus, QUORIL_PROGRAM, Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => { this._owner = owner; },
            () => { this._owner = null; this._release(); });
        this._activated = global.display.connect('accelerator-activated', (display, action) => this._pressed(action));
        if (GLib.getenv('QORL_GNOME_TEST') === '1') {
            this._tester = new QuorilTest(this);
            this._test = Gio.DBusExportedObject.wrapJSObject(QUORIL_TEST_INTERFACE, this._tester);
            this._test.export(bus, QUORIL_TEST_PATH);
        }
        this._object.emit_signal('Started', null);
    }

    disable() {
        this._release();
        for (const finish of [...this._moves]) finish();
        global.display.disconnect(this._activated);
        Gio.bus_unwatch_name(this._watch);
        this._object.emit_signal('Stopped', null);
        this._object.unexport();
        this._object = null;
        if (this._test) {
            this._test.unexport();
            this._tester.destroy();
            this._test = null;
            this._tester = null;
        }
        this._owner = null;
    }

    // Runs `act` when the caller is the program; a name owner learnt late (the program has just started)
    // is asked of the bus before the call is refused.
    _fromProgram(invocation, act) {
        const sender = invocation.get_sender();
        if (sender !== null && sender === this._owner) {
            act();
            return;
        }
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetNameOwner', new GLib.Variant('(s)', [QUORIL_PROGRAM]), null, Gio.DBusCallFlags.NONE, 1000, null,
            (connection, result) => {
                try {
                    [this._owner] = connection.call_finish(result).deepUnpack();
                } catch (e) {
                    this._owner = null;
                }
                if (sender !== null && sender === this._owner) {
                    act();
                } else {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        'Only the program that owns org.quoril.Qorl may call this');
                }
            });
    }

    VersionAsync(parameters, invocation) {
        this._fromProgram(invocation, () => invocation.return_value(new GLib.Variant('(u)', [QUORIL_VERSION])));
    }

    ContextAsync(parameters, invocation) {
        this._fromProgram(invocation, () => invocation.return_value(new GLib.Variant('(s)', [quorilContext()])));
    }

    MoveResizeAsync([id, x, y, width, height], invocation) {
        this._fromProgram(invocation, () => {
            const w = quorilWindowById(id);
            if (!w) {
                invocation.return_dbus_error('org.quoril.Qorl.Gnome.Error.NoSuchWindow', `No window has the id ${id}`);
                return;
            }
            this._moveResize(w, {x, y, width, height}, frame => {
                invocation.return_value(new GLib.Variant('(iiii)', [frame.x, frame.y, frame.width, frame.height]));
            });
        });
    }

    // Leaves full screen and maximized first, then sets the frame; `answer` gets the frame once the window
    // has it, or what it has once the bound passes (a client held to a least size never gets there).
    _moveResize(w, target, answer) {
        if (w.is_fullscreen()) w.unmake_fullscreen();
        if (w.get_maximized() !== 0) w.unmaximize(Meta.MaximizeFlags.BOTH);
        const there = () => {
            const f = w.get_frame_rect();
            return f.x === target.x && f.y === target.y && f.width === target.width && f.height === target.height;
        };
        const signals = [];
        let timeout = 0;
        const finish = () => {
            if (!this._moves.delete(finish)) return;
            for (const id of signals) w.disconnect(id);
            if (timeout) GLib.source_remove(timeout);
            answer(quorilRect(w.get_frame_rect()));
        };
        this._moves.add(finish);
        const check = () => { if (there()) finish(); };
        signals.push(w.connect('position-changed', check), w.connect('size-changed', check),
            w.connect('unmanaged', finish));
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, QUORIL_MOVE_BOUND_MS, () => {
            timeout = 0;
            finish();
            return GLib.SOURCE_REMOVE;
        });
        w.move_resize_frame(true, target.x, target.y, target.width, target.height);
        check();
    }

    SetShortcutsAsync([accelerators], invocation) {
        this._fromProgram(invocation, () => {
            const wanted = new Set(accelerators);
            for (const accelerator of [...this._grabs.keys()]) {
                if (!wanted.has(accelerator)) this._ungrab(accelerator);
            }
            const refused = [];
            for (const accelerator of wanted) {
                if (!this._grabs.has(accelerator) && !this._grab(accelerator)) refused.push(accelerator);
            }
            invocation.return_value(new GLib.Variant('(as)', [refused]));
        });
    }

    _grab(accelerator) {
        const flags = Meta.KeyBindingFlags.IGNORE_AUTOREPEAT ?? Meta.KeyBindingFlags.NONE;
        const action = global.display.grab_accelerator(accelerator, flags);
        if (action === Meta.KeyBindingAction.NONE) return false;
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NORMAL);
        this._grabs.set(accelerator, action);
        this._actions.set(action, accelerator);
        return true;
    }

    _ungrab(accelerator) {
        const action = this._grabs.get(accelerator);
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        this._grabs.delete(accelerator);
        this._actions.delete(action);
    }

    _release() {
        for (const accelerator of [...this._grabs.keys()]) this._ungrab(accelerator);
    }

    _pressed(action) {
        const accelerator = this._actions.get(action);
        if (accelerator === undefined) return false;
        if (this._owner) {
            Gio.DBus.session.emit_signal(this._owner, QUORIL_PATH, 'org.quoril.Qorl.Gnome1', 'Pressed',
                new GLib.Variant('(ss)', [accelerator, quorilContext()]));
        }
        return true;
    }
}

class QuorilTest {
    constructor(service) {
        this._service = service;
        this._floor = new Map();  // action → frame
        this._floorActivated = null;
    }

    destroy() {
        this._keyboard?.run_dispose();
        for (const action of this._floor.keys()) global.display.ungrab_accelerator(action);
        if (this._floorActivated) global.display.disconnect(this._floorActivated);
    }

    // Presses the keys in order and lets them go in reverse, as a person would, through the Shell's own
    // key handling.
    Press(keyvals) {
        if (!this._keyboard) {
            const seat = Clutter.get_default_backend().get_default_seat();
            this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        }
        for (const keyval of keyvals) this._keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.PRESSED);
        for (const keyval of [...keyvals].reverse()) this._keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.RELEASED);
    }

    Windows() {
        return JSON.stringify(global.display.list_all_windows().map(w => ({
            title: w.get_title(), id: String(w.get_id()), frame: quorilRect(w.get_frame_rect()),
            focused: w === global.display.focus_window,
        })));
    }

    Context() {
        return quorilContext();
    }

    CanGrab(accelerator) {
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE) return false;
        global.display.ungrab_accelerator(action);
        return true;
    }

    // Each accelerator moves the focused window to its frame (`frames`, a JSON list in the same order)
    // through the same move as the program's; whether GNOME gave every one.
    GrabFloor(accelerators, frames) {
        const targets = JSON.parse(frames);
        let all = true;
        accelerators.forEach((accelerator, i) => {
            const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
            if (action === Meta.KeyBindingAction.NONE) {
                all = false;
                return;
            }
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NORMAL);
            this._floor.set(action, targets[i]);
        });
        this._floorActivated ??= global.display.connect('accelerator-activated', (display, action) => {
            const target = this._floor.get(action);
            const w = global.display.focus_window;
            if (target && w) this._service._moveResize(w, target, () => {});
        });
        return all;
    }

    // Presses the keys and answers with the microseconds until the window titled `title` has the frame
    // (JSON), or -1 when it has not within 2 s.
    TimeMoveAsync([keyvals, title, frame], invocation) {
        const target = JSON.parse(frame);
        const w = global.display.list_all_windows().find(candidate => candidate.get_title() === title);
        if (!w) {
            invocation.return_value(new GLib.Variant('(x)', [-1]));
            return;
        }
        const start = GLib.get_monotonic_time();
        const signals = [];
        let timeout = 0;
        let done = false;
        const finish = elapsed => {
            if (done) return;
            done = true;
            for (const id of signals) w.disconnect(id);
            if (timeout) GLib.source_remove(timeout);
            invocation.return_value(new GLib.Variant('(x)', [elapsed]));
        };
        const check = () => {
            const r = w.get_frame_rect();
            if (r.x === target.x && r.y === target.y && r.width === target.width && r.height === target.height) {
                finish(GLib.get_monotonic_time() - start);
            }
        };
        signals.push(w.connect('position-changed', check), w.connect('size-changed', check));
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 2000, () => {
            timeout = 0;
            finish(-1);
            return GLib.SOURCE_REMOVE;
        });
        this.Press(keyvals);
    }

    // As a user would pick it: the Shell starts in the overview, where no window shortcut works.
    Activate(title) {
        const w = global.display.list_all_windows().find(candidate => candidate.get_title() === title);
        if (!w) return;
        Main.overview.hide();
        w.activate(global.get_current_time());
    }
}
