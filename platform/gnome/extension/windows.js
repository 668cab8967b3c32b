// The windows and monitors as GNOME Shell has them, and the move of a window to a frame: shared by Quoril's
// extension and the tests' one, each given Clutter, Gio, GLib, Meta, Shell and Main by its wrapper.
// Mutter's API changes are met by looking for what is there, never by the Shell's version.

// How long a window may stay elsewhere after a change before the frame is asked again: long enough for a
// Wayland client to draw the size it was given.
const QUORIL_MOVE_BOUND_MS = 300;
// How long a request may go unanswered by any change before it is made again: a client leaving maximized
// may take longer to draw its first frame.
const QUORIL_SILENT_MS = 600;
// How many times a frame is asked again, each after a nudge, when the window stays elsewhere.
const QUORIL_MOVE_TRIES = 3;
// How long a window that took its frame is watched for its client going back to its old size.
const QUORIL_SETTLE_MS = 1000;
// The latest a move is answered, short of the program's bound of 1 s for the call.
const QUORIL_ANSWER_MS = 800;

function quorilRect(r) {
    return {x: r.x, y: r.y, width: r.width, height: r.height};
}

// Mutter 49 replaced get_maximized() (flags for each direction) by is_maximized().
function quorilIsMaximized(w) {
    return typeof w.get_maximized === 'function' ? w.get_maximized() !== 0 : w.is_maximized();
}

// Mutter 49 took unmaximize()'s argument, which said in which directions, away.
function quorilUnmaximize(w) {
    if (w.unmaximize.length > 0) w.unmaximize(Meta.MaximizeFlags.BOTH);
    else w.unmaximize();
}

// Meta.WindowType's names by value, made on the first press rather than on every one.
let quorilTypeNames = null;

function quorilTypeName(type) {
    quorilTypeNames ??= new Map(Object.entries(Meta.WindowType).map(([name, value]) => [value, name.toLowerCase()]));
    return quorilTypeNames.get(type) ?? 'unknown';
}

// What app rules see of a window: the app by its desktop file id (without ".desktop") unless the Shell only
// made one up from the window ("window:…"), else by the GTK application id, else by the X11 class;
// dialogs, transient, fixed-size and other windows than normal ones are left where they are.
function quorilAppWindow(w) {
    const app = Shell.WindowTracker.get_default().get_window_app(w);
    const desktopId = app ? app.get_id() ?? '' : '';
    let appId = desktopId.startsWith('window:') ? '' : desktopId.replace(/\.desktop$/, '');
    if (appId === '') appId = w.get_gtk_application_id() ?? '';
    if (appId === '') appId = w.get_wm_class() ?? '';
    const resizable = typeof w.allows_resize === 'function' ? w.allows_resize() : true;
    return {
        id: String(w.get_id()),
        frame: quorilRect(w.get_frame_rect()),
        appId,
        title: w.get_title() ?? '',
        placeable: w.get_window_type() === Meta.WindowType.NORMAL && !w.get_transient_for() && resizable,
    };
}

// Every window of every workspace, the most recently used first.
function quorilWindowList() {
    return JSON.stringify(global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null).map(quorilAppWindow));
}

// The window concerned (the focused one, unless another is given) and the monitors; with `app`, what the app
// rules see of the window as well.
function quorilContext(w = global.display.focus_window, app = false) {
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
    // Mutter has no public reading of a window's least size: the frame a move answers shows it.
    const window = w ? {
        id: String(w.get_id()),
        frame: quorilRect(w.get_frame_rect()),
        minimum: null,
        fullScreen: w.is_fullscreen(),
        maximized: quorilIsMaximized(w),
        type: quorilTypeName(w.get_window_type()),
        ...(app ? quorilAppWindow(w) : {}),
    } : null;
    return JSON.stringify({window, monitors});
}

// Leaves full screen and maximized first, then sets the frame and watches the window until it has stayed
// there a while. A Wayland client resizes only once it has drawn the new size, and one still settling its
// first size may commit its old one after the move, even once it has drawn the new one, or (Qt, on a window
// just shown) take the new size without ever drawing it; asking the same frame again then changes nothing
// for it, so each new request goes by a smaller frame first, one the window does not have. `answer` gets
// the frame once the window has it, or what it has when the requests are spent or the answer is due (a
// client held to a least size never gets there); the watch goes on after the answer. `moves` maps each
// window watched to the end of its watch: a newer move of the window ends the older one, and whoever
// disables the extension ends them all.
function quorilMoveResize(w, target, moves, answer) {
    moves.get(w)?.();
    if (w.is_fullscreen()) w.unmake_fullscreen();
    if (quorilIsMaximized(w)) quorilUnmaximize(w);
    const there = () => {
        const f = w.get_frame_rect();
        return f.x === target.x && f.y === target.y && f.width === target.width && f.height === target.height;
    };
    const signals = [];
    let step = 0;      // the timeout of the watch's next step
    let due = 0;       // the timeout of the answer
    let tries = 0;
    let nudging = false;
    let answered = false;
    let grab = 0;
    const reply = () => {
        if (answered) return;
        answered = true;
        if (due) GLib.source_remove(due);
        due = 0;
        answer(quorilRect(w.get_frame_rect()));
    };
    const end = () => {
        if (moves.get(w) !== end) return;
        moves.delete(w);
        for (const id of signals) w.disconnect(id);
        if (grab) global.display.disconnect(grab);
        if (step) GLib.source_remove(step);
        step = 0;
        reply();
    };
    const after = (ms, then) => {
        if (step) GLib.source_remove(step);
        step = GLib.timeout_add(GLib.PRIORITY_DEFAULT, ms, () => {
            step = 0;
            then();
            return GLib.SOURCE_REMOVE;
        });
    };
    const request = frame => w.move_resize_frame(true, frame.x, frame.y, frame.width, frame.height);
    const ask = () => {
        nudging = false;
        request(target);
        after(QUORIL_SILENT_MS, judge);
    };
    // The window has been still since the last request or change.
    const judge = () => {
        if (there()) {
            reply();
            after(QUORIL_SETTLE_MS, end);
        } else if (tries < QUORIL_MOVE_TRIES) {
            ++tries;
            nudging = true;
            // One pixel smaller than asked, or two when the window has that size already.
            const f = w.get_frame_rect();
            const less = f.width === target.width - 1 && f.height === target.height - 1 ? 2 : 1;
            request({...target, width: Math.max(1, target.width - less), height: Math.max(1, target.height - less)});
            after(QUORIL_MOVE_BOUND_MS, ask);
        } else {
            end();
        }
    };
    // A window made maximized or full screen since, or, once it has been there, given another size than the
    // one it had before the move, is someone else's doing (the user, the Shell), which the watch leaves alone.
    const before = w.get_frame_rect();
    let reached = false;
    const changed = () => {
        const f = w.get_frame_rect();
        if (w.is_fullscreen() || quorilIsMaximized(w)) {
            end();
        } else if (nudging) {
            ask();
        } else if (there()) {
            reached = true;
            reply();
            after(QUORIL_SETTLE_MS, end);
        } else if (!reached || (f.width === before.width && f.height === before.height)) {
            after(QUORIL_MOVE_BOUND_MS, judge);
        } else {
            end();
        }
    };
    signals.push(w.connect('position-changed', changed), w.connect('size-changed', changed), w.connect('unmanaged', end));
    // Whoever then moves or resizes the window by hand has the last word (where the Shell still signals it).
    try {
        grab = global.display.connect('grab-op-begin', (display, grabbed) => {
            if (grabbed === w) end();
        });
    } catch (e) {
        grab = 0;
    }
    moves.set(w, end);
    due = GLib.timeout_add(GLib.PRIORITY_DEFAULT, QUORIL_ANSWER_MS, () => {
        due = 0;
        reply();
        return GLib.SOURCE_REMOVE;
    });
    ask();
    if (there()) changed();
}
