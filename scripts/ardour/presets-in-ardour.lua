-- Lists the presets Ardour offers for ORLENTA's LV2 and applies one, headless (ardourN-lua,
-- dummy back end), then saves the session so that the plug-in's state, as the plug-in itself
-- stores it, can be compared with the preset; or opens such a session again, with whichever
-- build of the plug-in is installed now, and saves it once more. Driven by check-presets.sh and
-- check-session-upgrade.sh through:
--   ORLENTA_WORK    folder for the session
--   ORLENTA_PRESET  label of the preset to apply
--   ORLENTA_LABELS  labels Ardour must list, separated by ";"
--   ORLENTA_REOPEN  1: open the session in ORLENTA_WORK instead, and apply nothing

local work = assert (os.getenv ("ORLENTA_WORK"), "ORLENTA_WORK is not set")
local uri = "https://varnekaudio.com/plugins/orlenta"

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy back end")

-- Every object of Ardour's that the script holds (the tracks, the plug-in) is a local of a
-- function, so that it can be dropped while the session and the audio engine still exist.
local function create_and_apply ()
	local wanted = assert (os.getenv ("ORLENTA_PRESET"), "ORLENTA_PRESET is not set")
	assert (create_session (work .. "/session", "orlenta", 48000), "could not create the session")

	local tracks = Session:new_audio_track (2, 2, nil, 1, "Programme", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	assert (not plugin:isnil (), "Ardour could not load " .. uri)
	assert (track:add_processor_by_index (plugin, 0, nil, true), "could not insert the plug-in")
	local p = plugin:to_insert ():plugin (0)

	-- Ardour's Lua interface looks presets up by label in the list its preset menu shows.
	local function listed (label)
		local preset = p:preset_by_label (label)
		if preset == nil or (preset.isnil and preset:isnil ()) or not preset.valid then return nil end
		return preset
	end
	for label in string.gmatch (os.getenv ("ORLENTA_LABELS") or wanted, "[^;]+") do
		local preset = listed (label)
		print ("preset", label, preset and preset.uri or "NOT LISTED")
	end
	local chosen = listed (wanted)
	assert (chosen, "Ardour lists no preset " .. wanted)
	assert (p:load_preset (chosen), "Ardour could not apply " .. wanted)
	print ("applied", chosen.label, "current preset", p:last_preset ().label)
end

local function reopen ()
	assert (load_session (work .. "/session", "orlenta"), "could not open the session")
	for route in Session:get_routes ():iter () do
		local i = 0
		while not route:nth_plugin (i):isnil () do
			local plugin = route:nth_plugin (i):to_insert ():plugin (0)
			if plugin:unique_id () == uri then print ("restored", route:name (), plugin:name ()) end
			i = i + 1
		end
	end
end

if os.getenv ("ORLENTA_REOPEN") == "1" then reopen () else create_and_apply () end

-- Let the plug-in run a little, as in a session, before its state is saved.
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
os.execute ("sleep 1")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
os.execute ("sleep 1")
Session:save_state ("", false, false, false, false, false)
-- Left to the interpreter's end, the track list was the track's last owner, destroyed after
-- close_session had stopped the audio engine: unregistering its ports went through the
-- engine's freed port list (a segmentation fault at exit). Collected here, the session owns
-- the track when it goes.
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
