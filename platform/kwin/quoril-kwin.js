// Quoril inside KWin. KWin runs this script; Quoril writes its values in when it loads it.
// On a shortcut the script hands Quoril the active window and every screen; Quoril answers with the
// frame to give the window, and the script sets it and reports the frame the window took. It carries
// no geometry of its own. Written for the scripting API of Plasma 5.27 and of Plasma 6: it uses what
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

function quorilPressed(name) {
    var w = quorilActiveWindow();
    var info = quorilWindowInfo(w);
    callDBus(quoril.service, quoril.path, quoril.iface, "Pressed", name,
             JSON.stringify({window: info, screens: quorilScreens()}), function (answer) {
        if (!info || typeof answer !== "string" || answer === "") return;
        var target;
        try {
            target = JSON.parse(answer);
        } catch (error) {
            print("Quoril: an answer that is not JSON: " + answer);
            return;
        }
        quorilPlace(w, target);
    });
}

function quorilWindowGone(w) {
    if (w) callDBus(quoril.service, quoril.path, quoril.iface, "Gone", String(w.internalId));
}

quoril.shortcuts.forEach(function (shortcut) {
    registerShortcut(shortcut.name, shortcut.text, shortcut.keys, function () { quorilPressed(shortcut.name); });
});

// A one-shot script reports the active window once, for an action that came from the menu or a command.
if (quoril.oneShot !== "") {
    quorilPressed(quoril.oneShot);
} else {
    (workspace.windowRemoved !== undefined ? workspace.windowRemoved : workspace.clientRemoved).connect(quorilWindowGone);
    callDBus(quoril.service, quoril.path, quoril.iface, "Ready");
}
