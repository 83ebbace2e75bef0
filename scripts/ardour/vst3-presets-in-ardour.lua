-- Loads ORLENTA's VST3 presets through Ardour's own preset call, headless (ardourN-lua, dummy
-- back end), as a user does from Ardour's preset menu. Driven by check-vst3-presets.sh through:
--   ORLENTA_WORK     folder for the session
--   ORLENTA_LABELS   labels of the presets to load, separated by ";"
--
-- One instance, on its own track, loads every preset in turn, each time from its parameters'
-- far ends, and a session snapshot named after the preset keeps the state the plug-in then
-- saves. A fresh instance loads the same preset next to it; Ardour's values of the two must
-- agree. Prints, for the driver, one line each, in tab-separated fields:
--   loading LABEL                      just before the call (the last one names a freeze)
--   loaded LABEL CURRENT               the call returned true; Ardour's current preset
--   value LABEL used|fresh NAME VALUE  Ardour's value of each parameter after the load

local work = assert (os.getenv ("ORLENTA_WORK"), "ORLENTA_WORK is not set")
local labels = assert (os.getenv ("ORLENTA_LABELS"), "ORLENTA_LABELS is not set")

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy back end")
assert (create_session (work .. "/session", "orlenta", 48000), "could not create the session")

-- One line a call, its fields separated by tabs (labels hold spaces).
local function say (...)
	local fields = {}
	for _, field in ipairs ({ ... }) do table.insert (fields, tostring (field)) end
	print (table.concat (fields, "\t"))
	io.stdout:flush ()
end

-- Parameter changes reach the plug-in in the next process cycles.
local function settle () os.execute ("sleep 0.2") end

local function insert_orlenta (track_name)
	local tracks = Session:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, "ORLENTA", ARDOUR.PluginType.VST3, "")
	assert (not plugin:isnil (), "Ardour could not load ORLENTA's VST3")
	assert (tracks:front ():add_processor_by_index (plugin, 0, nil, true), "could not insert the plug-in")
	return tracks:front (), plugin
end

-- Ardour's control inputs of the plug-in, numbered as set_processor_param counts them.
local function controls (plugin)
	local p = plugin:to_insert ():plugin (0)
	local list = {}
	for i = 0, p:parameter_count () - 1 do
		if p:parameter_is_control (i) and p:parameter_is_input (i) then
			table.insert (list, p:parameter_label (i))
		end
	end
	return list
end

local function value_of (plugin, control)
	local value = ARDOUR.LuaAPI.get_processor_param (plugin, control, true)
	return value
end

-- Every parameter at the far end of its range from where it is, so that a value the preset
-- fails to set shows. The host's bypass is no part of a preset.
local function push_to_far_ends (plugin)
	for control, name in ipairs (controls (plugin)) do
		if name ~= "Bypass" then
			local far = value_of (plugin, control - 1) < 0.5 and 1 or 0
			assert (ARDOUR.LuaAPI.set_processor_param (plugin, control - 1, far), "could not set " .. name)
		end
	end
	settle ()
end

local function load (plugin, label)
	local p = plugin:to_insert ():plugin (0)
	local preset = p:preset_by_label (label)
	assert (preset ~= nil and preset.valid, "Ardour lists no preset " .. label)
	say ("loading", label)
	assert (p:load_preset (preset), "Ardour could not apply " .. label)
	say ("loaded", label, p:last_preset ().label)
	settle ()
end

local function report (plugin, label, instance)
	for control, name in ipairs (controls (plugin)) do
		say ("value", label, instance, name, value_of (plugin, control - 1))
	end
end

local _, used = insert_orlenta ("Used")
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

for label in string.gmatch (labels, "[^;]+") do
	push_to_far_ends (used)
	load (used, label)
	report (used, label, "used")

	local track, fresh = insert_orlenta ("Fresh")
	load (fresh, label)
	report (fresh, label, "fresh")
	-- The snapshot keeps the used instance's state alone.
	assert (track:remove_processor (fresh, nil, true) == 0, "could not remove the fresh instance")

	Session:save_state (label, false, false, false, false, false)
end

Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session ()
say ("done")
