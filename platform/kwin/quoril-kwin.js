// Quoril inside KWin. KWin runs this script; Quoril writes its values in when it loads it.
// On a shortcut the script hands Quoril the active window, every screen and every window; Quoril answers
// with the frames to give windows, and the script sets them and reports the frames the windows took. A new
// window is handed over the same way once it has its first size, and the list of windows is kept current
// (windows closed, focused, renamed). It carries no geometry of its own. Written for the scripting API of Plasma 5.27 and of Plasma 6: it uses what
// this KWin has.
var quoril = {
    service: QORL_SERVICE,
    path: "/org/quoril/Qorl/KWin",
    iface: "org.quoril.Qorl.KWin1",
    shortcuts: QORL_SHORTCUTS,
    oneShot: QORL_ONE_SHOT
};

function quorilActiveWindow() {
    return workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
}

function quorilRect(r) {
    return {x: r.x, y: r.y, width: r.width, height: r.height};
}

// Plasma 6 lists outputs in workspace.screens; 5.27 numbers them up to workspace.numScreens.
function quorilScreens() {
    var outputs = [];
    if (workspace.screens !== undefined) {
        outputs = workspace.screens;
    } else {
        for (var n = 0; n < workspace.numScreens; ++n) outputs.push(n);
    }
    var screens = [];
    for (var i = 0; i < outputs.length; ++i) {
        screens.push({
            frame: quorilRect(workspace.clientArea(KWin.ScreenArea, outputs[i], workspace.currentDesktop)),
            workArea: quorilRect(workspace.clientArea(KWin.MaximizeArea, outputs[i], workspace.currentDesktop))
        });
    }
    return screens;
}

// Desktops, panels and other special windows are no window to place.
function quorilWindowInfo(w) {
    if (!w || w.specialWindow || w.desktopWindow || w.dock || !(w.normalWindow || w.dialog)) return null;
    var minimum = w.minSize ? {width: w.minSize.width, height: w.minSize.height} : null;
    return {id: String(w.internalId), frame: quorilRect(w.frameGeometry), minimum: minimum,
            fullScreen: !!w.fullScreen};
}

// Plasma 6 calls them windows, 5.27 clients.
function quorilAllWindows() {
    return workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();
}

// What app rules see of a window: the app by its desktop file where the client names one, else by its X11
// class; dialogs, transient, fixed-size and special windows are left where they are.
function quorilAppWindow(w) {
    var info = quorilWindowInfo(w);
    if (!info) return null;
    var desktopFile = w.desktopFileName ? String(w.desktopFileName) : "";
    info.appId = desktopFile !== "" ? desktopFile : String(w.resourceClass || "");
    info.title = String(w.caption || "");
    info.placeable = !!w.normalWindow && !w.dialog && !w.transient && !!w.resizeable;
    return info;
}

// The ids of the windows, the most recently focused first. Neither KWin gives that order, so the script
// keeps it from activations, starting from the active window and then the newest.
var quorilFocusOrder = [];

function quorilFocused(w) {
    if (!w) return;
    var id = String(w.internalId);
    var at = quorilFocusOrder.indexOf(id);
    if (at >= 0) quorilFocusOrder.splice(at, 1);
    quorilFocusOrder.unshift(id);
}

function quorilWindowList() {
    var byId = {};
    var list = quorilAllWindows();
    var listed = [];
    for (var i = list.length - 1; i >= 0; --i) {
        var info = quorilAppWindow(list[i]);
        if (info) {
            byId[info.id] = info;
            listed.push(info.id);
        }
    }
    var ordered = [];
    var seen = {};
    quorilFocusOrder.concat(listed).forEach(function (id) {
        if (byId[id] && !seen[id]) {
            seen[id] = true;
            ordered.push(byId[id]);
        }
    });
    return ordered;
}

function quorilWindowById(id) {
    var list = quorilAllWindows();
    for (var i = 0; i < list.length; ++i) {
        if (String(list[i].internalId) === id) return list[i];
    }
    return null;
}

// The latest move of each window is reported at once and at every change of its frame until it is where
// it was asked to be: KWin moves a Wayland window at once but resizes it only once the client has drawn the
// new size, and a window held to a minimum size never gets there.
var quorilWatching = {};

function quorilPlace(w, target) {
    var id = String(w.internalId);
    if (quorilWatching[id]) w.frameGeometryChanged.disconnect(quorilWatching[id]);
    var report = function () {
        var g = quorilRect(w.frameGeometry);
        callDBus(quoril.service, quoril.path, quoril.iface, "Placed", String(target.token), JSON.stringify(g));
        if (g.x === target.x && g.y === target.y && g.width === target.width && g.height === target.height) {
            w.frameGeometryChanged.disconnect(report);
            delete quorilWatching[id];
        }
    };
    quorilWatching[id] = report;
    w.frameGeometryChanged.connect(report);
    if (w.fullScreen) w.fullScreen = false;
    if (typeof w.setMaximize === "function") w.setMaximize(false, false);
    w.frameGeometry = {x: target.x, y: target.y, width: target.width, height: target.height};
    report();
}

// The program's answer: the moves it asks, each of a window by its id.
function quorilCarryOut(answer) {
    if (typeof answer !== "string" || answer === "") return;
    var moves;
    try {
        moves = JSON.parse(answer);
    } catch (error) {
        print("Quoril: an answer that is not JSON: " + answer);
        return;
    }
    if (!Array.isArray(moves)) return;
    moves.forEach(function (target) {
        var w = quorilWindowById(String(target.id));
        if (w) quorilPlace(w, target);
    });
}

// The window the report is about, the screens and every window the program may place.
function quorilContext(w) {
    return JSON.stringify({window: quorilWindowInfo(w), screens: quorilScreens(), windows: quorilWindowList()});
}

function quorilPressed(name) {
    callDBus(quoril.service, quoril.path, quoril.iface, "Pressed", name, quorilContext(quorilActiveWindow()),
             quorilCarryOut);
}

// A new window is reported once it has its first size; a Wayland client may have none yet when it is added.
function quorilWindowAdded(w) {
    if (!quorilWindowInfo(w)) return;
    var report = function () {
        var g = w.frameGeometry;
        if (g.width <= 0 || g.height <= 0) return false;
        callDBus(quoril.service, quoril.path, quoril.iface, "Appeared", quorilContext(w), quorilCarryOut);
        return true;
    };
    if (report()) return;
    var firstSize = function () {
        if (report()) w.frameGeometryChanged.disconnect(firstSize);
    };
    w.frameGeometryChanged.connect(firstSize);
}

function quorilWindowGone(w) {
    if (!w) return;
    var id = String(w.internalId);
    var at = quorilFocusOrder.indexOf(id);
    if (at >= 0) quorilFocusOrder.splice(at, 1);
    callDBus(quoril.service, quoril.path, quoril.iface, "Gone", id);
}

function quorilActivated(w) {
    if (!w || !quorilAppWindow(w)) return;
    quorilFocused(w);
    callDBus(quoril.service, quoril.path, quoril.iface, "Focused", String(w.internalId));
}

function quorilRenamed(w) {
    var info = quorilAppWindow(w);
    if (info) callDBus(quoril.service, quoril.path, quoril.iface, "Changed", JSON.stringify(info));
}

quoril.shortcuts.forEach(function (shortcut) {
    registerShortcut(shortcut.name, shortcut.text, shortcut.keys, function () { quorilPressed(shortcut.name); });
});

// A one-shot script reports the active window once, for an action that came from the menu or a command.
if (quoril.oneShot !== "") {
    quorilPressed(quoril.oneShot);
} else {
    var plasma6 = workspace.windowAdded !== undefined;
    var watchTitle = function (w) {
        w.captionChanged.connect(function () { quorilRenamed(w); });
        if (w.desktopFileNameChanged) w.desktopFileNameChanged.connect(function () { quorilRenamed(w); });
    };
    (plasma6 ? workspace.windowRemoved : workspace.clientRemoved).connect(quorilWindowGone);
    (plasma6 ? workspace.windowAdded : workspace.clientAdded).connect(function (w) {
        watchTitle(w);
        quorilWindowAdded(w);
    });
    (plasma6 ? workspace.windowActivated : workspace.clientActivated).connect(quorilActivated);
    var all = quorilAllWindows();
    for (var i = 0; i < all.length; ++i) {
        watchTitle(all[i]);
        quorilFocused(all[i]);
    }
    quorilFocused(quorilActiveWindow());
    callDBus(quoril.service, quoril.path, quoril.iface, "Ready", JSON.stringify(quorilWindowList()));
}
