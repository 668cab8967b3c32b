-- Hyprland's config in the test machine: one monitor, no animations or gaps, a border of 2 and one bind of
-- the user's on keys that Quoril binds too.
hl.monitor({ output = "", mode = "1280x800@60", position = "auto", scale = "1" })
hl.config({
    animations = { enabled = false },
    misc = { disable_hyprland_logo = true, force_default_wallpaper = 0 },
    general = { gaps_in = 0, gaps_out = 0, border_size = 2 },
    decoration = { blur = { enabled = false }, shadow = { enabled = false } },
})
hl.bind("SUPER + CTRL + Right", hl.dsp.event("user-right"))
