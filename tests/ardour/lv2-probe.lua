-- How Ardour 7 treats an LV2 plug-in's lv2:Parameter properties, shown with the framework-free probe plug-in in
-- tests/ardour/probe (one float property "gain", default 7). The probe prints what it receives and sends on stderr;
-- this script prints what Ardour's control for the property reads at each point.
--
--   PROBE_SPONTANEOUS_RUN=100 ardour7-lua lv2-probe.lua create SESSION_DIR
--   PROBE_SPONTANEOUS_RUN=100 PROBE_ANNOUNCE_ON_RESTORE=1 ardour7-lua lv2-probe.lua reload SESSION_DIR

io.stderr:setvbuf ("line")

local step, dir = arg[1], arg[2]
assert ((step == "create" or step == "reload") and dir, "usage: create|reload SESSION_DIR")

local insert

-- Written to stderr, so that the lines interleave with the probe's own in one log.
local function say (line)
	io.stderr:write (line .. "\n")
end

local function control ()
	local a = insert:to_automatable ()
	for param in a:all_automatable_params ():iter () do
		local ac = a:automation_control (param, false)
		if ac:name ():sub (-5) == "#gain" then return ac end
	end
	say ("ERROR no control for the probe's property")
	os.exit (1)
end

local function show (stage, pluginValue)
	local ac = control ()
	say (string.format ("PROBE %-18s ardour=%-6.2f plugin=%-6.2f descriptor-default=%.2f", stage, ac:get_value (),
	                    pluginValue, ac:desc ().normal))
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if step == "create" then
	if not create_session (dir, "probe", 48000) then say ("ERROR could not create the session") os.exit (1) end
	local route = Session:new_audio_route (1, 1, nil, 1, "Probe", ARDOUR.PresentationInfo.Flag.AudioBus, -1):front ()
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "urn:vivoravi-test:probe", ARDOUR.PluginType.LV2, "")
	if proc:isnil () then say ("ERROR probe plug-in not found") os.exit (1) end
	say ("STEP inserting")
	route:add_processor_by_index (proc, 0, nil, true)
	insert = proc:to_insert ()
	sleep (1)
	show ("inserted", 7)
	say ("STEP host writes 5")
	control ():set_value (5, PBD.GroupControlDisposition.NoGroup)
	sleep (0.5)
	show ("host-written", 5)
	-- The probe sets itself to 3 at run PROBE_SPONTANEOUS_RUN (run 100 comes about 2 s after insertion).
	sleep (3)
	if os.getenv ("PROBE_SPONTANEOUS_RUN") then show ("plugin-changed", 3) end
	Session:save_state ("", false, false, false, false, false)
	close_session ()
else
	say ("STEP reloading")
	if not load_session (dir, "probe") then say ("ERROR could not load the session") os.exit (1) end
	insert = Session:route_by_name ("Probe"):nth_plugin (0):to_insert ()
	sleep (1)
	show ("reloaded", os.getenv ("PROBE_SPONTANEOUS_RUN") and 3 or 5)
	close_session ()
end
