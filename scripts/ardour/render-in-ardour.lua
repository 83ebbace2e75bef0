-- Runs ORLENTA inside Ardour with no GUI and no sound card (ardourN-lua, dummy back end):
-- records a few seconds of the dummy back end's test signal onto a stereo track, exports
-- that track dry, inserts ORLENTA, and exports it again. Driven by compare-with-renderer.sh
-- through these environment variables:
--   ORLENTA_WORK         folder for the session and the exports (dry.wav, wet.wav)
--   ORLENTA_PLUGIN_TYPE  LV2 or VST3
--   ORLENTA_PLUGIN_ID    the LV2 URI, or the VST3 plug-in's name
--   ORLENTA_SECONDS      how long to record (real time)
--   ORLENTA_SIGNAL       the dummy back end's generator (a device name, e.g. "Pink Noise")
--   ORLENTA_PARAMS       optional "Parameter Name=value;..." in the plug-in's own units
--   ORLENTA_EXPORT_PRESET  id of the float WAV export preset

local function env (name, default)
	local value = os.getenv (name)
	if value == nil or value == "" then
		assert (default ~= nil, name .. " is not set")
		return default
	end
	return value
end

local work = env ("ORLENTA_WORK")
local plugin_type = env ("ORLENTA_PLUGIN_TYPE")
local plugin_id = env ("ORLENTA_PLUGIN_ID")
local seconds = tonumber (env ("ORLENTA_SECONDS", "8"))
local signal = env ("ORLENTA_SIGNAL", "Pink Noise")
local params = env ("ORLENTA_PARAMS", "-")
local preset = env ("ORLENTA_EXPORT_PRESET")

-- The dummy back end is hidden unless asked for. Plug-ins are reset whenever the transport
-- stops, so each export starts from a freshly prepared plug-in, as the renderer does.
ARDOUR.config ():set_hide_dummy_backend (false)
ARDOUR.config ():set_plugins_stop_with_transport (true)
do
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no dummy back end")
	backend:set_device_name (signal)
end

assert (create_session (work .. "/session", "orlenta", 48000), "could not create the session")
print ("block size", Session:get_block_size ())

local function wait (s) os.execute ("sleep " .. s) end

-- Every object of Ardour's that the script holds (the tracks, the region, the plug-in, the
-- exporters) is a local of this function, and dies with it, while the session and the audio
-- engine still exist (see the end).
local function record_and_export ()
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Programme", ARDOUR.PresentationInfo.max_order,
	                                        ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()

	-- Record the generator's output, which becomes the track's one region.
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait (seconds)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait (1)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:disable_record (false, false)
	-- From now on the track plays its region only, never the live generator.
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)

	local region
	for r in track:playlist ():region_list ():iter () do region = r end
	assert (region, "nothing was recorded")
	local first = region:position ():samples ()
	local last = first + region:length ():samples () - 1
	print ("recorded", region:length ():samples (), "samples")

	-- Exporters stay referenced until both exports are done: collecting one right after its
	-- export, with the second still to come, has crashed Ardour 7.3.
	local exporters = {}

	-- The preset names the file "export.wav"; each export is renamed right after it.
	local function export_as (name)
		local e = Session:simple_export ()
		table.insert (exporters, e)
		e:set_folder (work)
		e:set_name (name)
		e:set_range (first, last)
		assert (e:set_preset (preset), "export preset " .. preset .. " not found")
		assert (e:check_outputs (), "nothing to export")
		assert (e:run_export (), "export failed")
		assert (os.rename (work .. "/export.wav", work .. "/" .. name .. ".wav"), "the export wrote no file")
	end

	export_as ("dry")

	local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, types[plugin_type], "")
	assert (not plugin:isnil (), "Ardour could not load " .. plugin_type .. " " .. plugin_id)
	assert (track:add_processor_by_index (plugin, 0, nil, true), "could not insert the plug-in")

	-- Parameters by name, counted among the plug-in's control inputs as Ardour numbers them.
	local insert = plugin:to_insert ()
	local p = insert:plugin (0)
	if params ~= "-" then
		for pair in string.gmatch (params, "[^;]+") do
			local name, value = string.match (pair, "^(.-)=(.*)$")
			local found = false
			local control = 0
			for i = 0, p:parameter_count () - 1 do
				if p:parameter_is_control (i) and p:parameter_is_input (i) then
					if p:parameter_label (i) == name then
						assert (ARDOUR.LuaAPI.set_processor_param (plugin, control, tonumber (value)))
						found = true
					end
					control = control + 1
				end
			end
			assert (found, "no parameter named " .. name)
		end
	end

	wait (1)
	print ("plugin", p:name (), "latency", plugin:signal_latency ())
	export_as ("wet")
end

record_and_export ()
Session:save_state ("", false, false, false, false, false)
-- Collected now, the script's references to Ardour's objects are dropped while the session
-- owns what they refer to. Left to the interpreter's own end, they were the last ones: the
-- track was destroyed after close_session had stopped the audio engine, and unregistering its
-- ports went through the engine's freed port list (a segmentation fault at exit). Exporters
-- dropped here are past their exports, and the session they write into still exists.
collectgarbage ()
collectgarbage ()
close_session ()
print ("done")
