-- Drives Ardour 7 headless (ardour7-lua, dummy backend) with the plug-in on a bus fed by a 1 kHz sine, and prints
-- what Ardour's own controls read next to the values the plug-in really holds, plus the bus's output level.
--
--   ardour7-lua vivoravi-session.lua create|reload|stateload LV2|VST3 SESSION_DIR PLUGIN_ID
--
-- "create" makes the session, reads the controls at insertion, writes two parameters through Ardour's controls
-- and saves. "reload" opens the saved session in a fresh process and reads everything again. "stateload" opens it
-- and changes the parameters inside the plug-in through a state load (an Ardour preset). Lines of interest start
-- with LOADED, SUMMARY, DESCRIPTOR, CONTROL, METER or PRESET; scripts/ardour-check.sh evaluates them.

io.stdout:setvbuf ("line")

local step, format, dir, pluginId = arg[1], arg[2], arg[3], arg[4]
assert (step == "create" or step == "reload" or step == "stateload", "first argument: create, reload or stateload")
assert (format == "LV2" or format == "VST3", "second argument: LV2 or VST3")
assert (dir and pluginId, "usage: create|reload|stateload LV2|VST3 SESSION_DIR PLUGIN_ID")

local sessionName = "vivoravi-" .. string.lower (format)
local routeName = "VIVORAVI check"

-- The parameters followed in detail: identifier, name, range (all linear), default.
local watched = {
	{ id = "output", name = "Output Gain", lo = -24, hi = 24, default = 0 },
	{ id = "width", name = "Stereo Expander", lo = 0, hi = 100, default = 12 },
	{ id = "basscomp", name = "Bass Comp", lo = 0, hi = 100, default = 8 },
	{ id = "mix", name = "Dry / Wet", lo = 0, hi = 100, default = 100 },
}

local function fail (message)
	print ("ERROR " .. message)
	os.exit (1)
end

local route, insert

local function automatable () return insert:to_automatable () end

-- The control Ardour shows for a parameter: an LV2 control port's and a VST3 parameter's control are named after the
-- parameter's name.
local function control (p)
	local a = automatable ()
	for param in a:all_automatable_params ():iter () do
		local ac = a:automation_control (param, false)
		if ac:name () == p.name then
			return ac
		end
	end
	fail ("no control for " .. p.id)
end

-- VST3 controls work on the normalised 0..1 value, LV2 port controls on the real value.
local function toReal (p, v) if format == "VST3" then return p.lo + v * (p.hi - p.lo) end return v end
local function fromReal (p, x) if format == "VST3" then return (x - p.lo) / (p.hi - p.lo) end return x end

local function setControl (p, x)
	control (p):set_value (fromReal (p, x), PBD.GroupControlDisposition.NoGroup)
end

local function near (a, b, tolerance) return math.abs (a - b) <= (tolerance or 0.01) end

-- stage: where in the scenario; expected: the real values the plug-in holds at that point (by identifier).
local function report (stage, expected)
	for _, p in ipairs (watched) do
		local shown = toReal (p, control (p):get_value ())
		print (string.format ("CONTROL %-14s %-9s ardour=%-9.3f plugin=%-9.3f %s", stage, p.id, shown, expected[p.id],
		                      near (shown, expected[p.id]) and "same" or "DIFFERENT"))
	end
end

-- At insertion every parameter holds its default. Counts the plug-in's parameter controls that show it, and
-- prints the range and default Ardour took from the plug-in's description for the followed ones.
local function reportAllAtDefault (stage)
	local a = automatable ()
	local total, same, zero, zeroDefaults = 0, 0, 0, 0
	for param in a:all_automatable_params ():iter () do
		local ac = a:automation_control (param, false)
		local name = ac:name ()
		-- Besides the parameters, Ardour lists the LV2's host-bypass port ("Enabled") and a hidden VST3 control.
		local isParameter = (format == "LV2" and name ~= "Enabled") or (format == "VST3" and name ~= "hidden")
		if isParameter then
			total = total + 1
			if near (ac:get_value (), ac:desc ().normal, 1.0e-4) then same = same + 1 end
			if ac:get_value () == 0 then zero = zero + 1 end
			if ac:desc ().normal == 0 then zeroDefaults = zeroDefaults + 1 end
		end
	end
	print (string.format ("SUMMARY %s %d parameter controls: %d show the plug-in's default, %d read 0.0 (%d defaults are 0)",
	                      stage, total, same, zero, zeroDefaults))
	for _, p in ipairs (watched) do
		local d = control (p):desc ()
		print (string.format ("DESCRIPTOR %-9s lower=%-9.3f upper=%-9.3f default=%.3f", p.id, toReal (p, d.lower),
		                      toReal (p, d.upper), toReal (p, d.normal)))
	end
end

-- Output peak of the bus in dBFS over half a second, after the plug-in has settled.
local function meter (stage)
	local m = route:peak_meter ()
	sleep (0.3)
	m:reset_max ()
	sleep (0.5)
	local level = m:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
	print (string.format ("METER %-14s %.2f", stage, level))
	return level
end

local pluginType = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local defaults, hostWritten = {}, { output = -12, width = 40 }
for _, p in ipairs (watched) do defaults[p.id] = p.default end
local afterHost = {}
for _, p in ipairs (watched) do afterHost[p.id] = hostWritten[p.id] or p.default end

AudioEngine:set_backend ("None (Dummy)", "", "")

local function openSaved ()
	if not load_session (dir, sessionName) then fail ("could not load the session") end
	route = Session:route_by_name (routeName)
	if route:isnil () then fail ("route missing after reload") end
	local proc = route:nth_plugin (1)
	if proc:isnil () then fail ("plug-in missing after reload") end
	insert = proc:to_insert ()
	print ("LOADED " .. format .. " " .. insert:plugin (0):name ())
	sleep (0.5)
end

if step == "create" then
	if not create_session (dir, sessionName, 48000) then fail ("could not create the session") end
	local routes = Session:new_audio_route (2, 2, nil, 1, routeName, ARDOUR.PresentationInfo.Flag.AudioBus, -1)
	route = routes:front ()
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen") -- 1 kHz at -18 dBFS
	route:add_processor_by_index (generator, 0, nil, true)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginId, pluginType, "")
	if proc:isnil () then fail (format .. " plug-in " .. pluginId .. " not found by Ardour") end
	route:add_processor_by_index (proc, 1, nil, true)
	insert = proc:to_insert ()
	print ("LOADED " .. format .. " " .. insert:plugin (0):name ())
	sleep (0.5)

	reportAllAtDefault ("inserted")
	report ("inserted", defaults)
	meter ("defaults")

	-- A change made through Ardour's own controls.
	for _, p in ipairs (watched) do if hostWritten[p.id] then setControl (p, hostWritten[p.id]) end end
	report ("host-written", afterHost)
	meter ("host-written")

	Session:save_state ("", false, false, false, false, false)
	close_session ()
elseif step == "reload" then
	openSaved ()
	report ("reloaded", afterHost)
	meter ("reloaded")
	close_session ()
else
	-- A change made inside the plug-in, the way its own editor or a project load makes one: the plug-in's state
	-- (holding the host-written values) is saved as an Ardour preset, Ardour's controls go back to the defaults,
	-- and loading the preset restores the plug-in's state. The session is not saved afterwards.
	openSaved ()
	local plugin = insert:plugin (0)
	plugin:save_preset ("ardour-check")
	for _, p in ipairs (watched) do setControl (p, p.default) end
	report ("controls-reset", defaults)
	meter ("controls-reset")
	local preset = plugin:preset_by_label ("ardour-check")
	if not preset or not preset.valid then fail ("preset not saved") end
	print ("PRESET loading")
	plugin:load_preset (preset)
	print ("PRESET loaded")
	sleep (0.5)
	report ("state-loaded", afterHost)
	meter ("state-loaded")
	close_session ()
end
