// The windows and monitors as GNOME Shell has them, and the move of a window to a frame: shared by Quoril's
// extension and the tests' one, each given Clutter, Gio, GLib, Meta, Shell and Main by its wrapper.
// Mutter's API changes are met by looking for what is there, never by the Shell's version.

// Long enough for a Wayland client to draw the size it was given, short of the program's bound of 1 s.
const QUORIL_MOVE_BOUND_MS = 300;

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

// Leaves full screen and maximized first, then sets the frame; `answer` gets the frame once the window
// has it, or what it has once the bound passes (a client held to a least size never gets there). `moves`
// holds the ends of the moves under way, for whoever disables the extension to end them.
// `again`: how many times the request is made once more when the bound passes with the window elsewhere; a
// window just shown may still be settling its first size with its client, which then drops the request.
function quorilMoveResize(w, target, moves, answer, again = 0) {
    if (w.is_fullscreen()) w.unmake_fullscreen();
    if (quorilIsMaximized(w)) quorilUnmaximize(w);
    const there = () => {
        const f = w.get_frame_rect();
        return f.x === target.x && f.y === target.y && f.width === target.width && f.height === target.height;
    };
    const signals = [];
    let timeout = 0;
    const finish = () => {
        if (!moves.delete(finish)) return;
        for (const id of signals) w.disconnect(id);
        if (timeout) GLib.source_remove(timeout);
        answer(quorilRect(w.get_frame_rect()));
    };
    moves.add(finish);
    const check = () => { if (there()) finish(); };
    signals.push(w.connect('position-changed', check), w.connect('size-changed', check),
        w.connect('unmanaged', finish));
    timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, QUORIL_MOVE_BOUND_MS, () => {
        if (again-- > 0 && !there()) {
            w.move_resize_frame(true, target.x, target.y, target.width, target.height);
            return GLib.SOURCE_CONTINUE;
        }
        timeout = 0;
        finish();
        return GLib.SOURCE_REMOVE;
    });
    w.move_resize_frame(true, target.x, target.y, target.width, target.height);
    check();
}
