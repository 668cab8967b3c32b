// The tests' own GNOME Shell extension (qorl-test@quoril.org), after windows.js and before the wrapper for
// the kind of Shell; only the tests and the benchmark install it, never a user. It gives key presses where no
// client may type, the windows and monitors as the Shell has them, activating a window, whether keys are
// free, shortcuts of its own that move the focused window with no program asked (the floor the program is
// measured against), the time from a key press to a window on a frame, on the Shell's clock, and the
// program's indicator in the top bar read and its items chosen as a click would.

const QUORIL_TEST_PATH = '/org/quoril/Qorl/GnomeTest';

const QUORIL_TEST_INTERFACE = `<node><interface name="org.quoril.Qorl.GnomeTest1">
  <method name="Press"><arg type="au" name="keyvals" direction="in"/></method>
  <method name="Windows"><arg type="s" direction="out"/></method>
  <method name="Context"><arg type="s" direction="out"/></method>
  <method name="ShellState"><arg type="s" direction="out"/></method>
  <method name="Activate"><arg type="s" name="title" direction="in"/></method>
  <method name="CanGrab"><arg type="s" name="accelerator" direction="in"/><arg type="b" direction="out"/></method>
  <method name="GrabFloor">
    <arg type="as" name="accelerators" direction="in"/><arg type="s" name="frames" direction="in"/>
    <arg type="b" direction="out"/>
  </method>
  <method name="Indicator"><arg type="s" direction="out"/></method>
  <method name="OpenIndicator"><arg type="s" direction="out"/></method>
  <method name="ChooseItem"><arg type="s" name="label" direction="in"/><arg type="b" direction="out"/></method>
  <method name="TimeMove">
    <arg type="au" name="keyvals" direction="in"/><arg type="s" name="title" direction="in"/>
    <arg type="s" name="frame" direction="in"/><arg type="x" direction="out"/>
  </method>
</interface></node>`;

// Mutter 51 reaches the backend through the stage's context only.
function quorilClutterBackend() {
    return typeof Clutter.get_default_backend === 'function' ? Clutter.get_default_backend()
        : global.stage.context.get_backend();
}

// The program's indicator in the top bar, or null.
function quorilTestIndicator() {
    return Main.panel.statusArea['qorl@quoril.org'] ?? null;
}

// The items of a menu as the user sees them: label, keys, whether it can be chosen, its check mark, its submenu.
function quorilTestMenuItems(menu) {
    return menu._getMenuItems().map(item => {
        if (item instanceof PopupMenu.PopupSeparatorMenuItem) return {separator: true};
        // Not the check mark, which GNOME 43 draws as a label.
        const labels = item.get_children().filter(child => child instanceof St.Label && child !== item.label &&
            !child.has_style_class_name('popup-menu-ornament'));
        const entry = {label: item.label.text, enabled: item.reactive};
        if (labels.length) entry.keys = labels[labels.length - 1].text;
        if (item._ornament === PopupMenu.Ornament.CHECK) entry.checked = true;
        if (item instanceof PopupMenu.PopupSubMenuMenuItem) entry.submenu = quorilTestMenuItems(item.menu);
        return entry;
    });
}

// The first item labelled `label`, depth first.
function quorilTestFindItem(menu, label) {
    for (const item of menu._getMenuItems()) {
        if (item instanceof PopupMenu.PopupSubMenuMenuItem) {
            const inside = quorilTestFindItem(item.menu, label);
            if (inside) return inside;
        } else if (item.label?.text === label) {
            return item;
        }
    }
    return null;
}

class QuorilTestService {
    enable() {
        this._floor = new Map();  // action → frame
        this._floorActivated = null;
        this._moves = new Map();  // window → the end of the watch of the floor's move
        this._object = Gio.DBusExportedObject.wrapJSObject(QUORIL_TEST_INTERFACE, this);
        this._object.export(Gio.DBus.session, QUORIL_TEST_PATH);
    }

    disable() {
        this._object.unexport();
        this._object = null;
        for (const end of [...this._moves.values()]) end();
        this._keyboard?.run_dispose();
        this._keyboard = null;
        for (const action of this._floor.keys()) global.display.ungrab_accelerator(action);
        if (this._floorActivated) global.display.disconnect(this._floorActivated);
    }

    // Presses the keys in order and lets them go in reverse, as a person would, through the Shell's own
    // key handling.
    Press(keyvals) {
        if (!this._keyboard) {
            const seat = quorilClutterBackend().get_default_seat();
            this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        }
        for (const keyval of keyvals) this._keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.PRESSED);
        for (const keyval of [...keyvals].reverse()) this._keyboard.notify_keyval(GLib.get_monotonic_time(), keyval, Clutter.KeyState.RELEASED);
    }

    Windows() {
        return JSON.stringify(global.display.list_all_windows().map(w => ({
            title: w.get_title(), id: String(w.get_id()), frame: quorilRect(w.get_frame_rect()),
            focused: w === global.display.focus_window,
            // Window shortcuts work only once the Shell has started up and is in its normal mode: not while
            // the overview shows, which it may do at the end of start-up, after the window took the focus.
            shortcutsReachIt: w === global.display.focus_window && !Main.layoutManager._startingUp &&
                Main.actionMode === Shell.ActionMode.NORMAL,
        })));
    }

    Context() {
        return quorilContext();
    }

    // What may keep shortcuts from a window, for a test's message when they never reach it.
    ShellState() {
        const modes = Object.entries(Shell.ActionMode).filter(([, bit]) => Main.actionMode === bit);
        return JSON.stringify({
            startingUp: Main.layoutManager._startingUp,
            actionMode: modes.length ? modes[0][0] : String(Main.actionMode),
            overview: Main.overview.visible,
            modalCount: Main.modalCount,
            focus: global.display.focus_window?.get_title() ?? null,
        });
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
            if (target && w) quorilMoveResize(w, target, this._moves, () => {});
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

    // The indicator's items as JSON; "null" without the indicator.
    Indicator() {
        const indicator = quorilTestIndicator();
        return JSON.stringify(indicator ? quorilTestMenuItems(indicator.menu) : null);
    }

    // Opens the indicator's menu, as a click on its icon does, and answers, once it is drawn, with where it
    // is and the primary monitor's work area, in JSON ({"top", "bottom", "workArea", "scrolls"}), leaving it
    // open; "null" without the indicator.
    OpenIndicatorAsync(parameters, invocation) {
        const indicator = quorilTestIndicator();
        if (!indicator) {
            invocation.return_value(new GLib.Variant('(s)', ['null']));
            return;
        }
        const menu = indicator.menu;
        menu.open(false);
        GLib.timeout_add(GLib.PRIORITY_DEFAULT, 300, () => {
            const [, top] = menu.actor.get_transformed_position();
            const scroll = menu.box.get_parent();
            const adjustment = scroll instanceof St.ScrollView ? scroll.get_vscroll_bar?.()?.get_adjustment?.() ??
                scroll.vadjustment : null;
            const workArea = Main.layoutManager.getWorkAreaForMonitor(Main.layoutManager.primaryIndex);
            const answer = {
                top, bottom: top + menu.actor.height, workArea: quorilRect(workArea),
                scrolls: adjustment ? adjustment.upper > adjustment.page_size : false,
            };
            invocation.return_value(new GLib.Variant('(s)', [JSON.stringify(answer)]));
            return GLib.SOURCE_REMOVE;
        });
    }

    // Chooses the item labelled `label` as a click does; false when there is none that can be chosen.
    ChooseItem(label) {
        const indicator = quorilTestIndicator();
        const item = indicator ? quorilTestFindItem(indicator.menu, label) : null;
        if (!item || !item.reactive) return false;
        item.activate(Clutter.get_current_event());
        return true;
    }

    // As a user would pick it: the Shell starts in the overview, where no window shortcut works. The
    // overview is left alone until start-up is over: hidden before its first allocation, it never gets
    // one, and the Shell's start-up, which waits for that, never ends.
    Activate(title) {
        const w = global.display.list_all_windows().find(candidate => candidate.get_title() === title);
        if (!w) return;
        if (Main.overview.visible && !Main.layoutManager._startingUp) Main.overview.hide();
        w.activate(global.get_current_time());
    }
}
