-- Opens a saved session with ORLENTA's LV2 on a track, headless (ardour7-lua, dummy back end),
-- lets it play a second and saves it again, so that the plug-in stores its state anew as the
-- installed build restored it. Driven by check-session-upgrade.sh through:
--   ORLENTA_WORK    folder holding the session folder "session" (named "orlenta")

local work = assert (os.getenv ("ORLENTA_WORK"), "ORLENTA_WORK is not set")

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy back end")
assert (load_session (work .. "/session", "orlenta"), "could not open the session")

local found = false
for route in Session:get_routes ():iter () do
	local i = 0
	while true do
		local processor = route:nth_plugin (i)
		if processor:isnil () then break end
		local plugin = processor:to_insert ():plugin (0)
		if plugin:unique_id () == "https://varnekaudio.com/plugins/orlenta" then
			found = true
			print ("restored", route:name (), plugin:name ())
		end
		i = i + 1
	end
end
assert (found, "the session holds no ORLENTA")

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
os.execute ("sleep 1")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
os.execute ("sleep 1")
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("done")
